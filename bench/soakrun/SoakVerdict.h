// Whether a process's resources keep growing once it has warmed up. The road's screens come and go,
// so single samples swing; the peaks of the first and the last third after the warm-up are
// compared instead of single values.
#pragma once

#include <string>
#include <vector>

#include "SoakSampler.h"

namespace soak {

struct Limits {
    double warmupSeconds = 180;
    long rssGrowthKb = 16 * 1024;   // allowed rise of the peak RSS ...
    double rssGrowthShare = 0.10;   // ... or this share of it, whichever is larger
    int threadGrowth = 2;
    int fdGrowth = 4;
};

struct Verdict {
    bool judged = false;     // enough samples after the warm-up to tell
    bool growing = false;
    long rssEarlyKb = 0, rssLateKb = 0;
    int threadsEarly = 0, threadsLate = 0, fdsEarly = 0, fdsLate = 0;
    std::string reason;      // what grew, or why nothing could be judged
};

Verdict Judge(const std::vector<Sample>& samples, const Limits& limits);

}  // namespace soak
