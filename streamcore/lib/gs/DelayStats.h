// Measures the network-quality figure of the statistics record (docs/protocols/gs.md,
// "Statistics"): the 95th percentile, over a period's video frames, of each frame's delay above
// the best delay of the last 10 s, with a lost frame counting as kLostMs. Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace Ostrel::gs {

class DelayStats {
public:
    static constexpr uint32_t kLostMs = 1000;
    static constexpr uint64_t kBaselineWindowUs = 10000000;

    // A video frame captured at captureUs (peer clock) that arrived at arrivalUs (our clock).
    void AddFrame(uint64_t captureUs, uint64_t arrivalUs);
    void AddLost(uint32_t frames);
    // The figure for the period now ending; starts the next period.
    uint32_t TakePeriod();

private:
    std::deque<std::pair<uint64_t, int64_t>> minWindow_;  // (arrival, delay) increasing delays
    std::vector<uint32_t> samples_;                       // ms above the baseline, this period
    uint32_t lost_ = 0;
    bool everHadFrame_ = false;
};

}  // namespace Ostrel::gs
