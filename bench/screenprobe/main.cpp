// glass-probe: the glass benchmark's view from outside the programs it measures.
//
//   glass-probe place W H
//       prints "X Y W H": where the frame stamp sits in a W x H picture.
//   glass-probe pipe W H
//       reads raw RGBA pictures of the stamp's rectangle of a W x H frame from stdin (e.g. ffmpeg's
//       crop of it) and prints "arrival_us,capture_us,flash" for each one whose stamp reads.
//   glass-probe screen [--rate HZ] NAME=X,Y,W,H ...
//       grabs, HZ times a second (default 850), the stamp's rectangle of every named window whose
//       picture (W x H) has its top-left corner at X,Y of the root window, and prints a line each
//       time a window shows a stamp it did not show at the grab before:
//         S,NAME,before_us,after_us,capture_us,pad1,pad2,flash
//       the stamp appeared between before_us (the start of the last grab that did not show it) and
//       after_us (the end of the first that did). Commands on stdin:
//         focus WINDOW_ID        gives that window the keyboard focus
//         key KEYSYM down|up     presses or releases a key through XTest; prints K,KEYSYM,1|0,at_us
//       At the end of stdin (or SIGTERM) it prints per window G,NAME,grabs,seconds,p50_us,p99_us
//       (the gap between grabs, which bounds the error of each appearance) and exits.
// Times are the machine's monotonic clock in microseconds, as the stamps and the other programs use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameStamp.h"
#include "ScreenGrabber.h"

namespace {

std::atomic<bool> g_stop{false};
std::mutex g_out;  // stdout's lines, from the grab loop and the command reader

void Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* fmt, ...) {
    std::lock_guard<std::mutex> lock(g_out);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

int PrintPlace(int argc, char** argv) {
    if (argc < 4) return 2;
    const stamp::Rect r = stamp::Place(std::atoi(argv[2]), std::atoi(argv[3]));
    std::printf("%d %d %d %d\n", r.x, r.y, r.w, r.h);
    return 0;
}

int Pipe(int argc, char** argv) {
    if (argc < 4) return 2;
    const stamp::Rect r = stamp::Place(std::atoi(argv[2]), std::atoi(argv[3]));
    if (r.w <= 0 || r.h <= 0) return 2;
    std::vector<uint8_t> px(size_t(r.w) * r.h * 4);
    while (std::fread(px.data(), 1, px.size(), stdin) == px.size()) {
        const int64_t at = stamp::NowUs();
        stamp::FrameStamp st;
        if (stamp::Read(px.data(), r.w * 4, r.w, r.h, false, &st))
            Line("%lld,%lld,%d\n", static_cast<long long>(at), static_cast<long long>(stamp::Unwrap(st.captureUs, at)),
                 st.flash ? 1 : 0);
    }
    return 0;
}

struct Region {
    std::string name;
    stamp::Rect rect;  // on the root window
    probe::ScreenGrabber grabber;
    bool shown = false;        // a stamp was read at the last grab
    stamp::FrameStamp last;    // the last stamp read
    bool seenAny = false;
    int64_t lastGrabStart = 0;
    std::vector<int64_t> gaps;  // between the starts of successive grabs
};

bool SameStamp(const stamp::FrameStamp& a, const stamp::FrameStamp& b) {
    return a.captureUs == b.captureUs && a.padSeq[0] == b.padSeq[0] && a.padSeq[1] == b.padSeq[1];
}

void Commands(const char* displayName) {
    Display* d = XOpenDisplay(displayName);
    char buf[256];
    while (std::fgets(buf, sizeof buf, stdin)) {
        char a[64] = {0}, b[64] = {0};
        if (std::sscanf(buf, "focus %63s", a) == 1 && d) {
            XSetInputFocus(d, static_cast<Window>(std::strtoul(a, nullptr, 0)), RevertToPointerRoot, CurrentTime);
            XSync(d, False);
        } else if (std::sscanf(buf, "key %63s %63s", a, b) == 2 && d) {
            const KeySym sym = XStringToKeysym(a);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            if (!code) {
                std::fprintf(stderr, "glass-probe: no key %s\n", a);
                continue;
            }
            const bool down = std::strcmp(b, "down") == 0;
            XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
            XFlush(d);
            Line("K,%s,%d,%lld\n", a, down ? 1 : 0, static_cast<long long>(stamp::NowUs()));
        }
    }
    if (d) XCloseDisplay(d);
    g_stop = true;
}

int64_t Percentile(std::vector<int64_t> v, int p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = (v.size() * p + 99) / 100;
    return v[std::min(v.size(), std::max<size_t>(1, rank)) - 1];
}

int WatchScreen(int argc, char** argv) {
    double rate = 850;
    std::vector<std::unique_ptr<Region>> regions;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = std::atof(argv[++i]);
            continue;
        }
        const char* eq = std::strchr(argv[i], '=');
        int x, y, w, h;
        if (!eq || std::sscanf(eq + 1, "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
            std::fprintf(stderr, "glass-probe: bad window %s\n", argv[i]);
            return 2;
        }
        auto r = std::make_unique<Region>();
        r->name.assign(argv[i], static_cast<size_t>(eq - argv[i]));
        r->rect = stamp::Place(w, h);
        r->rect.x += x;
        r->rect.y += y;
        regions.push_back(std::move(r));
    }
    if (regions.empty() || rate <= 0) return 2;
    const char* displayName = std::getenv("DISPLAY");
    Display* d = XOpenDisplay(displayName);
    if (!d) {
        std::fprintf(stderr, "glass-probe: cannot open display %s\n", displayName ? displayName : "(none)");
        return 1;
    }
    for (auto& r : regions) {
        const char* why = "";
        if (!r->grabber.init(d, r->rect.w, r->rect.h, &why)) {
            std::fprintf(stderr, "glass-probe: %s\n", why);
            return 1;
        }
    }
    std::thread(Commands, displayName).detach();
    std::signal(SIGTERM, [](int) { g_stop = true; });
    std::signal(SIGINT, [](int) { g_stop = true; });
    const int64_t period = static_cast<int64_t>(1e9 / rate);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t began = stamp::NowUs();
    while (!g_stop) {
        for (auto& r : regions) {
            const int64_t start = stamp::NowUs();
            if (!r->grabber.grab(r->rect.x, r->rect.y)) continue;
            const int64_t end = stamp::NowUs();
            if (r->lastGrabStart) r->gaps.push_back(start - r->lastGrabStart);
            stamp::FrameStamp st;
            const bool read = stamp::Read(r->grabber.pixels(), r->grabber.stride(), r->rect.w, r->rect.h, false, &st);
            if (read && !(r->seenAny && SameStamp(st, r->last)) && r->lastGrabStart) {
                Line("S,%s,%lld,%lld,%lld,%u,%u,%d\n", r->name.c_str(), static_cast<long long>(r->lastGrabStart),
                     static_cast<long long>(end), static_cast<long long>(stamp::Unwrap(st.captureUs, end)),
                     unsigned(st.padSeq[0]), unsigned(st.padSeq[1]), st.flash ? 1 : 0);
            }
            if (read) {
                r->last = st;
                r->seenAny = true;
            }
            r->shown = read;
            r->lastGrabStart = start;
        }
        next.tv_nsec += period;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const double seconds = (stamp::NowUs() - began) / 1e6;
    for (auto& r : regions)
        Line("G,%s,%zu,%.3f,%lld,%lld\n", r->name.c_str(), r->gaps.size() + 1, seconds,
             static_cast<long long>(Percentile(r->gaps, 50)), static_cast<long long>(Percentile(r->gaps, 99)));
    XCloseDisplay(d);
    std::_Exit(0);  // the command reader may still sit in fgets
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "place") status = PrintPlace(argc, argv);
    else if (mode == "pipe") status = Pipe(argc, argv);
    else if (mode == "screen") status = WatchScreen(argc, argv);
    if (status == 2) std::fprintf(stderr, "usage: glass-probe place W H | pipe W H | screen [--rate HZ] NAME=X,Y,W,H ...\n");
    return status;
}
