#include "gs/DelayStats.h"

#include <algorithm>

namespace Ostrel::gs {

void DelayStats::AddFrame(uint64_t captureUs, uint64_t arrivalUs) {
    const int64_t delay = int64_t(arrivalUs - captureUs);  // clock offset included; it cancels
    while (!minWindow_.empty() && minWindow_.back().second >= delay) minWindow_.pop_back();
    minWindow_.emplace_back(arrivalUs, delay);
    while (arrivalUs - minWindow_.front().first > kBaselineWindowUs) minWindow_.pop_front();
    // The capture times are the peer's: two delays may lie the whole 64-bit range apart. The
    // difference is never negative (the front is the smallest), so it is taken unsigned.
    const uint64_t above = uint64_t(delay) - uint64_t(minWindow_.front().second);
    samples_.push_back(static_cast<uint32_t>(std::min<uint64_t>(above / 1000, kLostMs)));
    everHadFrame_ = true;
}

void DelayStats::AddLost(uint32_t frames) {
    lost_ += std::min<uint32_t>(frames, 100000);
}

uint32_t DelayStats::TakePeriod() {
    uint32_t figure = 0;
    const size_t total = samples_.size() + lost_;
    if (total == 0) {
        figure = everHadFrame_ ? kLostMs : 0;  // a stall after video had started
    } else {
        // Index of the 95th percentile among all frames, lost ones being the largest.
        const size_t k = std::min(total - 1, (total * 95 + 99) / 100 - 1);
        if (k >= samples_.size()) {
            figure = kLostMs;
        } else {
            std::nth_element(samples_.begin(), samples_.begin() + k, samples_.end());
            figure = samples_[k];
        }
    }
    samples_.clear();
    lost_ = 0;
    return figure;
}

}  // namespace Ostrel::gs
