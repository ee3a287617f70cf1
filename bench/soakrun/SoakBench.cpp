// soak_bench: the client plays the whole road (browse, watch, comment, queue, play, leave) again
// and again for --minutes against the simulator with bots, sampled every --sample-seconds for its
// RSS, threads and open descriptors (samples.csv). It fails when those keep growing after the
// warm-up, when the client ends or fails before the time is up, or when a sanitizer reported
// anything (a build with -DARENA_SANITIZE=address,undefined reports leaks at the client's exit).
//
//   soak_bench [--minutes 30] [--out soak-out] [--bots 2] [--sample-seconds 5] [--warmup-minutes W]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SimulatorProcess.h"
#include "SoakSampler.h"
#include "SoakVerdict.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Flags {
    double minutes = 30;
    std::string out = "soak-out";
    int bots = 2;
    double sampleSeconds = 5;
    double warmupMinutes = -1;  // default: 3, or a third of a shorter run
};

bool ParseFlags(int argc, char** argv, Flags* f) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--minutes" && hasValue) f->minutes = std::atof(argv[++i]);
        else if (a == "--out" && hasValue) f->out = argv[++i];
        else if (a == "--bots" && hasValue) f->bots = std::atoi(argv[++i]);
        else if (a == "--sample-seconds" && hasValue) f->sampleSeconds = std::atof(argv[++i]);
        else if (a == "--warmup-minutes" && hasValue) f->warmupMinutes = std::atof(argv[++i]);
        else return false;
    }
    if (f->warmupMinutes < 0) f->warmupMinutes = f->minutes >= 9 ? 3 : f->minutes / 3;
    return f->minutes > 0 && f->minutes <= 24 * 60 && f->sampleSeconds >= 0.5 && f->bots >= 0 && f->bots <= 50 &&
           !f->out.empty();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using childproc::BinaryBeside;
using childproc::Stop;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The sanitizers' reports in a log: errors, leaks, undefined behaviour.
std::string SanitizerFindings(const std::string& log) {
    std::string found;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (size_t n = Count(log, mark)) found += std::to_string(n) + " x \"" + mark + "\"; ";
    return found;
}

std::string Tail(const std::string& text, size_t bytes) {
    return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

}  // namespace

int main(int argc, char** argv) {
    Flags flags;
    if (!ParseFlags(argc, argv, &flags)) {
        std::fprintf(stderr,
                     "usage: soak_bench [--minutes 30] [--out DIR] [--bots 2] [--sample-seconds 5] [--warmup-minutes W]\n");
        return 2;
    }
    mkdir(flags.out.c_str(), 0755);
    const std::string out = flags.out + "/";
    const std::string cycle = ReadFile(BinaryBeside("soak-cycle.script"));
    if (cycle.empty()) {
        std::fprintf(stderr, "soak: soak-cycle.script beside the binary is missing\n");
        return 2;
    }
    // The script is the road many times over; the run ends at the deadline, not with the script.
    {
        std::ofstream script(out + "soak.script");
        const int cycles = static_cast<int>(flags.minutes * 60 / 20) + 10;  // a road takes well over 20 s
        for (int i = 0; i < cycles; ++i) script << "# road " << i + 1 << "\n" << cycle << "\n";
        script << "quit\n";
    }
    // Sanitizer builds: leaks reported at exit, every report with its stack. A small quarantine:
    // the default one fills for many minutes and would read as growth.
    setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:quarantine_size_mb=16", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1", 0);

    const int simErr = open((out + "sim-stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const childproc::StartedSimulator simulator = childproc::StartSimulator(
        {"--bots", std::to_string(flags.bots), "--countdown", "3", "--round", "15", "--log", out + "sim.log"}, simErr);
    close(simErr);
    const pid_t sim = simulator.pid;
    const std::string api = simulator.apiUrl;
    if (api.empty()) {
        std::fprintf(stderr, "soak: the simulator did not start (needs nginx with its RTMP module):\n%s\n",
                     Tail(ReadFile(out + "sim-stderr.log"), 2000).c_str());
        return 1;
    }
    const std::string base = api.substr(0, api.rfind('/'));

    const int clientLog = open((out + "client.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto started = Clock::now();
    const pid_t client =
        childproc::Spawn({BinaryBeside("arena-client"), "--api", api, "--analytics", base + "/collect", "--data",
                          out + "data", "--device-id", "soak-" + std::to_string(getpid()), "--headless", "--script",
                          out + "soak.script"},
                         clientLog, clientLog);
    close(clientLog);

    std::FILE* csv = std::fopen((out + "samples.csv").c_str(), "w");
    if (csv) std::fprintf(csv, "seconds,rss_kb,threads,fds,battles\n");
    std::vector<soak::Sample> samples;
    const auto deadline = started + std::chrono::duration<double>(flags.minutes * 60);
    int earlyExit = -1;
    auto nextSample = started;
    while (Clock::now() < deadline) {
        int st = 0;
        if (waitpid(client, &st, WNOHANG) == client) {
            earlyExit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (Clock::now() >= nextSample) {
            soak::Sample s;
            s.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            // The game server's line for each accepted fighter's session; bots play without one.
            const std::string simLog = ReadFile(out + "sim.log");
            s.battles = static_cast<int>(Count(simLog, " kbit/s, tcp)") + Count(simLog, " kbit/s, udp)"));
            if (soak::SampleProcess(client, &s)) {
                samples.push_back(s);
                if (csv) {
                    std::fprintf(csv, "%.1f,%ld,%d,%d,%d\n", s.seconds, s.rssKb, s.threads, s.fds, s.battles);
                    std::fflush(csv);
                }
            }
            nextSample += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(flags.sampleSeconds));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (csv) std::fclose(csv);
    // The client leaves as from a closed window; a sanitizer build checks for leaks on the way out.
    const int clientExit = earlyExit >= 0 ? earlyExit : Stop(client, 120);
    const int simExit = Stop(sim, 30);

    soak::Limits limits;
    limits.warmupSeconds = flags.warmupMinutes * 60;
    const soak::Verdict v = soak::Judge(samples, limits);
    const std::string clientText = ReadFile(out + "client.log");
    const std::string findings = SanitizerFindings(clientText) + SanitizerFindings(ReadFile(out + "sim-stderr.log"));
    auto at = [&](double seconds) -> const soak::Sample* {
        for (const soak::Sample& s : samples)
            if (s.seconds >= seconds) return &s;
        return samples.empty() ? nullptr : &samples.back();
    };
    const soak::Sample* oneMinute = at(60);
    const soak::Sample* last = samples.empty() ? nullptr : &samples.back();

    std::ostringstream summary;
    summary << "ran " << (last ? last->seconds / 60 : 0) << " of " << flags.minutes << " minutes, "
            << samples.size() << " samples, " << (last ? last->battles : 0) << " battles played\n";
    if (oneMinute && last)
        summary << "RSS " << oneMinute->rssKb / 1024 << " MB at " << int(oneMinute->seconds) << " s, " << last->rssKb / 1024
                << " MB at the end; threads " << oneMinute->threads << " / " << last->threads << "; descriptors "
                << oneMinute->fds << " / " << last->fds << "\n";
    if (v.judged)
        summary << "after the warm-up (" << flags.warmupMinutes << " min), first third vs last third peaks: RSS "
                << v.rssEarlyKb / 1024 << " -> " << v.rssLateKb / 1024 << " MB, threads " << v.threadsEarly << " -> "
                << v.threadsLate << ", descriptors " << v.fdsEarly << " -> " << v.fdsLate << "\n";
    summary << "client exit " << clientExit << (earlyExit >= 0 ? " (before the time was up)" : "") << ", simulator exit "
            << simExit << "\n";
    bool ok = true;
    if (earlyExit >= 0) {
        ok = false;
        summary << "FAIL: the client ended early:\n" << Tail(clientText, 2000) << "\n";
    }
    if (!last || last->battles == 0) {
        ok = false;
        summary << "FAIL: the road never reached a fight (see client.log)\n";
    }
    if (!v.judged) {
        ok = false;
        summary << "FAIL: " << v.reason << "\n";
    } else if (v.growing) {
        ok = false;
        summary << "FAIL: still growing: " << v.reason << "\n";
    }
    if (!findings.empty()) {
        ok = false;
        summary << "FAIL: sanitizer reports: " << findings << " (see client.log, sim-stderr.log)\n";
    }
    if (clientExit != 0 && earlyExit < 0 && findings.empty()) summary << "note: the client's exit status was " << clientExit << "\n";
    if (ok) summary << "PASS\n";
    std::ofstream(out + "summary.txt") << summary.str();
    std::fputs(summary.str().c_str(), stdout);
    return ok ? 0 : 1;
}
