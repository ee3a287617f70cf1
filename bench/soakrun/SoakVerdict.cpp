/*
 * Judges growth by dropping the warm-up samples, taking the peaks of the first and last third of
 * the rest, and comparing each rise with its limit. Samples must be in time order, as the thirds
 * are cut by position.
 */
#include "SoakVerdict.h"

#include <algorithm>

namespace soak {

namespace {

struct Peaks {
    long rss = 0;
    int threads = 0, fds = 0;
};

Peaks PeaksOf(std::vector<Sample>::const_iterator from, std::vector<Sample>::const_iterator to) {
    Peaks p;
    for (auto it = from; it != to; ++it) {
        p.rss = std::max(p.rss, it->rssKb);
        p.threads = std::max(p.threads, it->threads);
        p.fds = std::max(p.fds, it->fds);
    }
    return p;
}

}  // namespace

Verdict Judge(const std::vector<Sample>& samples, const Limits& limits) {
    Verdict v;
    std::vector<Sample> after;
    for (const Sample& s : samples)
        if (s.seconds >= limits.warmupSeconds) after.push_back(s);
    if (after.size() < 6) {
        v.reason = "fewer than 6 samples after the warm-up";
        return v;
    }
    v.judged = true;
    // Rounds down: 20 samples give thirds of 6, and the middle 8 are not compared. The minimum of
    // 6 samples leaves at least 2 in each third.
    const size_t third = after.size() / 3;
    const Peaks early = PeaksOf(after.begin(), after.begin() + third);
    const Peaks late = PeaksOf(after.end() - third, after.end());
    v.rssEarlyKb = early.rss;
    v.rssLateKb = late.rss;
    v.threadsEarly = early.threads;
    v.threadsLate = late.threads;
    v.fdsEarly = early.fds;
    v.fdsLate = late.fds;
    // With the default limits, an early peak of 100000 kB allows 16384 kB, and one of 200000 kB
    // allows 20000 kB. A rise equal to the limit still passes.
    const long rssAllowed = std::max(limits.rssGrowthKb, static_cast<long>(early.rss * limits.rssGrowthShare));
    if (late.rss - early.rss > rssAllowed)
        v.reason += "RSS peak " + std::to_string(early.rss) + " -> " + std::to_string(late.rss) + " kB; ";
    if (late.threads - early.threads > limits.threadGrowth)
        v.reason += "threads " + std::to_string(early.threads) + " -> " + std::to_string(late.threads) + "; ";
    if (late.fds - early.fds > limits.fdGrowth)
        v.reason += "descriptors " + std::to_string(early.fds) + " -> " + std::to_string(late.fds) + "; ";
    v.growing = !v.reason.empty();
    return v;
}

}  // namespace soak
