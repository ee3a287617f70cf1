// soak_bench: the client plays the whole road (browse, watch, comment, queue, play, leave) again
// and again for --minutes against the simulator with bots, sampled every --sample-seconds for its
// RSS, threads and open descriptors (samples.csv). It fails when those keep growing after the
// warm-up, when the client ends or fails before the time is up, or when a sanitizer reported
// anything (a build with -DARENA_SANITIZE=address,undefined reports leaks at the client's exit).
//
// With --chaos the road is one that tolerates being cut (chaos-cycle.script), and at random times
// (--seed) every fault the simulator's control interface can cause is injected, the whole simulator
// restarted among them (Chaos.h). Each fault's line in faults.csv and the summary says how long the
// client's picture was gone after the fault's end, and whether its queue place came back; the
// client's stored values are compared before the first fault and at the end. A road the client
// could not finish (its script failed) is counted and the client started again on the same data.
//
//   soak_bench [--minutes 30] [--out soak-out] [--bots 2] [--sample-seconds 5] [--warmup-minutes W]
//              [--chaos] [--seed N]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Chaos.h"
#include "LatencyLogFile.h"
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
    bool chaos = false;
    uint32_t seed = 1;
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
        else if (a == "--chaos") f->chaos = true;
        else if (a == "--seed" && hasValue) f->seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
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

// The chaos findings: one line a fault (faults.csv too), the roads cut, the stored values; false
// when a fault was not recovered from, a queue place or a stored value was lost, or a road was cut.
bool ChaosReport(const std::string& out, const std::vector<std::string>& latencyLogs, std::vector<soak::Fault>& faults,
                 const std::vector<std::string>& roadBreaks,
                 bool storeBeforeRead, const std::vector<std::pair<std::string, std::string>>& storeBefore,
                 std::ostringstream* summary) {
    constexpr int64_t kBackWithinUs = 2000000;
    std::vector<int64_t> presented, liveLeft, gameStopped;
    for (const std::string& log : latencyLogs) {
        const std::vector<int64_t> t = latencyfile::PresentedTimes(log);
        presented.insert(presented.end(), t.begin(), t.end());
        const std::vector<int64_t> l = latencyfile::MarkTimes(log, "live_leave");
        liveLeft.insert(liveLeft.end(), l.begin(), l.end());
        const std::vector<int64_t> g = latencyfile::MarkTimes(log, "game_stop");
        gameStopped.insert(gameStopped.end(), g.begin(), g.end());
    }
    for (std::vector<int64_t>* v : {&presented, &liveLeft, &gameStopped}) std::sort(v->begin(), v->end());
    soak::JudgePictures(&faults, presented, liveLeft, gameStopped);
    bool ok = true;
    std::ofstream csv(out + "faults.csv");
    csv << "start_s,fault,applied,picture_before,picture_back_after_end_ms,longest_gap_ms,road_left_after_start_ms,"
           "queued_before,queue_back_after_end_ms,note\n";
    const int64_t t0 = faults.empty() ? 0 : faults.front().startUs;
    int recovered = 0, watched = 0, queueKept = 0, queued = 0, roadLeft = 0;
    int64_t worstBackUs = 0;
    *summary << "chaos: " << faults.size() << " faults\n";
    for (const soak::Fault& f : faults) {
        const int64_t backUs = f.pictureBackUs ? std::max<int64_t>(0, f.pictureBackUs - f.endUs) : -1;
        const int64_t queueUs = f.queueFound ? f.queueBackUs - f.endUs : -1;
        const bool left = f.pictureBefore && f.roadLeftUs > 0;
        const std::string picture =
            !f.pictureBefore ? "not shown before"
            : backUs < 0     ? "NEVER BACK"
            : std::to_string(backUs / 1000) + " ms after the end, longest gap " + std::to_string(f.longestGapUs / 1000) +
                  " ms" +
                  (left ? " (not judged: the road left its screen or the fight ended " +
                              std::to_string((f.roadLeftUs - f.startUs) / 1000) + " ms after the start)"
                        : "");
        char line[640];
        std::snprintf(line, sizeof line, "%+8.1f s  %-19s %-3s picture %s  queue %s  (%s)", (f.startUs - t0) / 1e6,
                      soak::FaultName(f.kind), f.applied ? "" : "n/a", picture.c_str(),
                      !f.queuedBefore ? "-" : f.queueFound ? ("back " + std::to_string(queueUs / 1000) + " ms after the end").c_str() : "LOST",
                      f.note.c_str());
        *summary << "  " << line << "\n";
        csv << (f.startUs - t0) / 1e6 << "," << soak::FaultName(f.kind) << "," << f.applied << "," << f.pictureBefore << ","
            << (backUs < 0 ? -1 : backUs / 1000) << "," << f.longestGapUs / 1000 << ","
            << (left ? (f.roadLeftUs - f.startUs) / 1000 : -1) << "," << f.queuedBefore << ","
            << (queueUs < 0 ? -1 : queueUs / 1000) << ",\"" << f.note << "\"\n";
        if (f.applied && left) {
            ++roadLeft;
        } else if (f.applied && f.pictureBefore) {
            ++watched;
            if (backUs >= 0 && backUs <= kBackWithinUs) ++recovered;
            worstBackUs = std::max(worstBackUs, backUs < 0 ? INT64_MAX / 2 : backUs);
        }
        if (f.queuedBefore) {
            ++queued;
            queueKept += f.queueFound;
        }
    }
    *summary << "chaos: picture back within 2 s of the fault's end after " << recovered << " of " << watched
             << " faults met while watching (worst " << (worstBackUs >= INT64_MAX / 4 ? std::string("never") : std::to_string(worstBackUs / 1000) + " ms")
             << "); " << roadLeft << " more fell while the road itself left the screen or the fight ended (not judged)"
             << "; queue place back after " << queueKept << " of " << queued << " faults met while waiting in a queue\n";
    if (recovered < watched) {
        ok = false;
        *summary << "FAIL: the picture did not come back within 2 s after " << watched - recovered << " fault(s)\n";
    }
    if (queueKept < queued) {
        ok = false;
        *summary << "FAIL: a queue place was lost after " << queued - queueKept << " fault(s)\n";
    }
    for (const std::string& b : roadBreaks) *summary << "road cut: " << b << "\n";
    if (!roadBreaks.empty()) {
        ok = false;
        *summary << "FAIL: " << roadBreaks.size() << " road(s) could not be finished (client.log)\n";
    }
    std::vector<std::pair<std::string, std::string>> after;
    const bool afterRead = soak::ReadStore(out + "data/UserDefault.sqlite", &after);
    if (!storeBeforeRead || !afterRead) {
        *summary << "stored values: could not be read (" << (storeBeforeRead ? "at the end" : "before the first fault") << ")\n";
    } else {
        int lost = 0;
        for (const auto& kv : storeBefore) {
            auto it = std::find_if(after.begin(), after.end(), [&](const auto& a) { return a.first == kv.first; });
            if (it == after.end() || it->second != kv.second) {
                ++lost;
                *summary << "stored value " << kv.first << ": \"" << kv.second << "\" became "
                         << (it == after.end() ? std::string("missing") : "\"" + it->second + "\"") << "\n";
            }
        }
        *summary << "stored values: " << storeBefore.size() << " before the first fault, " << lost << " lost or changed, "
                 << after.size() << " at the end\n";
        if (lost) ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Flags flags;
    if (!ParseFlags(argc, argv, &flags)) {
        std::fprintf(stderr,
                     "usage: soak_bench [--minutes 30] [--out DIR] [--bots 2] [--sample-seconds 5] [--warmup-minutes W]\n"
                     "                  [--chaos] [--seed N]\n");
        return 2;
    }
    mkdir(flags.out.c_str(), 0755);
    const std::string out = flags.out + "/";
    const char* const cycleName = flags.chaos ? "soak-chaos-cycle.script" : "soak-cycle.script";
    const std::string cycle = ReadFile(BinaryBeside(cycleName));
    if (cycle.empty()) {
        std::fprintf(stderr, "soak: %s beside the binary is missing\n", cycleName);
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
    const std::vector<std::string> simFlags = {"--bots", std::to_string(flags.bots), "--countdown", "3", "--round", "15"};
    // One log per simulator started (a restarted one goes on in the next).
    std::vector<std::string> simLogs = {out + "sim.log"};
    auto withLog = [&](std::vector<std::string> f) {
        f.push_back("--log");
        f.push_back(simLogs.back());
        return f;
    };
    const childproc::StartedSimulator simulator = childproc::StartSimulator(withLog(simFlags), simErr);
    pid_t sim = simulator.pid;
    const std::string api = simulator.apiUrl;
    if (api.empty()) {
        std::fprintf(stderr, "soak: the simulator did not start (needs nginx with its RTMP module):\n%s\n",
                     Tail(ReadFile(out + "sim-stderr.log"), 2000).c_str());
        return 1;
    }
    const std::string base = api.substr(0, api.rfind('/'));
    const int webPort = std::atoi(base.c_str() + base.rfind(':') + 1);
    const std::string device = "soak-" + std::to_string(getpid());

    const int clientLog = open((out + "client.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // One latency log per client started (a new one would truncate its predecessor's).
    std::vector<std::string> latencyLogs;
    auto startClient = [&] {
        std::vector<std::string> args = {BinaryBeside("arena-client"), "--api", api, "--analytics", base + "/collect",
                                         "--data", out + "data", "--device-id", device, "--headless", "--script",
                                         out + "soak.script"};
        if (flags.chaos) {
            latencyLogs.push_back(out + "latency-" + std::to_string(latencyLogs.size() + 1) + ".csv");
            args.push_back("--latency-log");
            args.push_back(latencyLogs.back());
        }
        return childproc::Spawn(args, clientLog, clientLog);
    };
    const auto started = Clock::now();
    pid_t client = startClient();

    // Chaos: the plan, the faults so far, the roads the client could not finish.
    soak::ChaosPlan plan(flags.seed, 60, 25, 55);
    std::mt19937 faultRng(flags.seed * 7919u + 1u);
    std::vector<soak::Fault> faults;
    std::vector<std::string> roadBreaks;
    std::vector<std::pair<std::string, std::string>> storeBefore, storeAfter;
    bool storeBeforeRead = false;
    auto nextQueuePoll = Clock::now();
    auto secondsNow = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };

    std::FILE* csv = std::fopen((out + "samples.csv").c_str(), "w");
    if (csv) std::fprintf(csv, "seconds,rss_kb,threads,fds,battles,sim_rss_kb,sim_threads,sim_fds,sim_instance\n");
    // The simulator's own figures, per instance (a restart begins a new one): first and last sample.
    std::vector<std::pair<soak::Sample, soak::Sample>> simSpans;
    std::vector<soak::Sample> samples;
    const auto deadline = started + std::chrono::duration<double>(flags.minutes * 60);
    int earlyExit = -1;
    auto nextSample = started;
    while (Clock::now() < deadline) {
        int st = 0;
        if (waitpid(client, &st, WNOHANG) == client) {
            earlyExit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            if (!flags.chaos) break;
            // Under chaos a cut road is a finding, not the end of the run: the same user starts again.
            std::ostringstream line;
            line << "at " << int(secondsNow()) << " s the client ended (status " << earlyExit << ")";
            if (!faults.empty())
                line << ", " << int((soak::NowUs() - faults.back().startUs) / 1000000) << " s after "
                     << soak::FaultName(faults.back().kind);
            roadBreaks.push_back(line.str());
            earlyExit = -1;
            client = startClient();
        }
        if (flags.chaos && secondsNow() >= plan.nextAt()) {
            if (!storeBeforeRead) storeBeforeRead = soak::ReadStore(out + "data/UserDefault.sqlite", &storeBefore);
            soak::Fault f;
            f.kind = plan.take();
            f.queuedBefore = soak::PlaceOf(webPort, device) == soak::Place::Queued;
            if (f.kind == soak::FaultKind::SimulatorRestarted) {
                f.startUs = soak::NowUs();
                Stop(sim, 30);
                simLogs.push_back(out + "sim-" + std::to_string(simLogs.size()) + ".log");
                std::vector<std::string> again = withLog(simFlags);
                again.insert(again.end(), simulator.portFlags.begin(), simulator.portFlags.end());
                const int err = open((out + "sim-stderr.log").c_str(), O_WRONLY | O_APPEND, 0644);
                const childproc::StartedSimulator next = childproc::StartSimulator(again, err);
                if (err >= 0) close(err);
                sim = next.pid;
                f.endUs = soak::NowUs();
                f.applied = next.apiUrl == api;
                f.note = f.applied ? "a new simulator up on the same ports after " +
                                         std::to_string((f.endUs - f.startUs) / 1000) + " ms"
                                   : "the new simulator did not come up on the same ports";
            } else {
                soak::Inject(&f, webPort, simLogs.back(), &faultRng);
            }
            std::printf("soak: %5.0f s  %-19s %s\n", secondsNow(), soak::FaultName(f.kind), f.note.c_str());
            std::fflush(stdout);
            faults.push_back(f);
        }
        // A queue place held when a fault began must come back within a minute of its end.
        if (flags.chaos && Clock::now() >= nextQueuePoll) {
            nextQueuePoll = Clock::now() + std::chrono::milliseconds(500);
            for (soak::Fault& f : faults) {
                const int64_t now = soak::NowUs();
                if (!f.queuedBefore || f.queueFound || now < f.endUs || now > f.endUs + 60000000) continue;
                if (soak::PlaceOf(webPort, device) != soak::Place::None) {
                    f.queueFound = true;
                    f.queueBackUs = now;
                }
            }
        }
        if (Clock::now() >= nextSample) {
            soak::Sample s;
            s.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            // The game server's line for each accepted fighter's session; bots play without one.
            s.battles = 0;
            for (const std::string& log : simLogs) {
                const std::string simLog = ReadFile(log);
                s.battles += static_cast<int>(Count(simLog, " kbit/s, tcp)") + Count(simLog, " kbit/s, udp)"));
            }
            if (soak::SampleProcess(client, &s)) {
                samples.push_back(s);
                if (csv) {
                    soak::Sample simNow;
                    const bool simSampled = soak::SampleProcess(sim, &simNow);
                    if (simSampled) {
                        simNow.seconds = s.seconds;
                        if (simSpans.size() < simLogs.size()) simSpans.emplace_back(simNow, simNow);
                        else simSpans.back().second = simNow;
                    }
                    std::fprintf(csv, "%.1f,%ld,%d,%d,%d,%ld,%d,%d,%zu\n", s.seconds, s.rssKb, s.threads, s.fds, s.battles,
                                 simNow.rssKb, simNow.threads, simNow.fds, simLogs.size());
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
    for (size_t i = 0; i < simSpans.size(); ++i)
        summary << "simulator " << i + 1 << ": " << int(simSpans[i].first.seconds) << "-" << int(simSpans[i].second.seconds)
                << " s, RSS " << simSpans[i].first.rssKb / 1024 << " -> " << simSpans[i].second.rssKb / 1024 << " MB, threads "
                << simSpans[i].first.threads << " -> " << simSpans[i].second.threads << ", descriptors "
                << simSpans[i].first.fds << " -> " << simSpans[i].second.fds << "\n";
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
    if (flags.chaos && !ChaosReport(out, latencyLogs, faults, roadBreaks, storeBeforeRead, storeBefore, &summary)) ok = false;
    if (ok) summary << "PASS\n";
    std::ofstream(out + "summary.txt") << summary.str();
    std::fputs(summary.str().c_str(), stdout);
    return ok ? 0 : 1;
}
