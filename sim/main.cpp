// arena-sim: the arena simulator on loopback. Prints one "NAME: URL" line per service once all are
// up, logs to --log FILE, and stops everything it started on SIGINT or SIGTERM.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Simulator.h"

namespace {

// Turns the command line into options, starts the simulator, prints its services and sleeps until
// a stop signal arrives. Flags are read in order, and numbers pass through toInt before they reach
// the options. The stop signals are blocked before the simulator exists, since new threads inherit
// the mask of the thread that creates them. The exit code is 0 after a normal stop or a help
// request, 1 when the start fails and 2 for a bad command line.
void usage() {
    std::fprintf(stderr,
                 "usage: arena-sim [--host ADDR] [--port-base N] [--web-port N] [--als-port N]\n"
                 "                 [--gs-port N] [--rtmp-port N] [--bots N]\n"
                 "                 [--no-rtmp] [--no-game] [--nginx PATH] [--rtmp-module PATH]\n"
                 "                 [--kick-after-ms N] [--countdown N] [--round N] [--no-fast-start]\n"
                 "                 [--sync-check]\n"
                 "                 [--log FILE] [--busy-arena ID]\n"
                 "--port-base N uses N (web api), N+1 (live server), N+2 (game server, TCP and UDP), N+4 (rtmp).\n"
                 "A port of 0 picks a free one; the lines printed at start give the real ports.\n");
}

// Accepts s only if the text is a number to its end and lies in lo..hi: for 80x, strtol stops at
// the x and the call fails. A number too big for long comes back as the limit of long and falls to
// the range check. out stays untouched on failure.
bool toInt(const char* s, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Every idle or slow web peer holds a descriptor: allow as many as the hard limit does.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        // A refused raise is no error: the run goes on with the old limit.
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    sim::Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument by advancing the loop's own i, so the loop does not read the
        // value as a flag. A missing or bad number ends the program.
        auto value = [&](int lo, int hi, int* out) {
            if (i + 1 >= argc || !toInt(argv[++i], lo, hi, out)) {
                std::fprintf(stderr, "arena-sim: %s needs a number in %d..%d\n", a.c_str(), lo, hi);
                std::exit(2);
            }
        };
        auto text = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "arena-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            *out = argv[++i];
        };
        if (a == "--host") text(&o.host);
        else if (a == "--port-base") {
            int base = 0;
            // 65531 is the highest base because the rtmp port is base + 4 and must not pass 65535.
            value(0, 65531, &base);
            // Base 9000 gives 9000, 9001, 9002 and 9004, while 0 stays 0 for each port instead of
            // becoming 1, 2 and 4. Later flags overwrite earlier ones, so a single port flag has
            // effect only after --port-base.
            o.webPort = base;
            o.alsPort = base ? base + 1 : 0;
            o.gsTcpPort = base ? base + 2 : 0;
            o.rtmpPort = base ? base + 4 : 0;
        } else if (a == "--web-port") value(0, 65535, &o.webPort);
        else if (a == "--als-port") value(0, 65535, &o.alsPort);
        else if (a == "--gs-port") value(0, 65535, &o.gsTcpPort);
        else if (a == "--rtmp-port") value(0, 65535, &o.rtmpPort);
        else if (a == "--bots") value(0, 200, &o.bots);
        else if (a == "--no-rtmp") o.rtmp = false;
        else if (a == "--no-game") o.game = false;
        else if (a == "--no-fast-start") o.fastStart = false;
        else if (a == "--sync-check") o.syncCheck = true;
        else if (a == "--nginx") text(&o.nginx);
        else if (a == "--rtmp-module") text(&o.rtmpModule);
        else if (a == "--kick-after-ms") value(1000, 3600000, &o.kickAfterMs);
        else if (a == "--countdown") value(0, 99, &o.countdownSeconds);
        else if (a == "--round") value(5, 3600, &o.roundSeconds);
        else if (a == "--log") text(&o.logFile);
        else if (a == "--busy-arena") value(1, 1000000, &o.busyArena);
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "arena-sim: unknown flag %s\n", a.c_str());
            usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs these signals blocked; in a thread that left them open, their default action
    // would end the process before stop could run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a peer that has closed then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    sim::Simulator simulator(o);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
        return 1;
    }
    for (const auto& s : simulator.services()) std::printf("%s: %s\n", s.first.c_str(), s.second.c_str());
    // Stdout to a pipe or file is buffered in full, so without the flush a reader could wait for
    // these lines until the process ends.
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Runs as ordinary code on the main thread, not in a signal handler, so it may lock and wait.
    simulator.stop();
    return 0;
}
