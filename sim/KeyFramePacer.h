// Paces the key frames asked of a live encoder for new viewers: a request is served by the next
// frame, unless a key frame was asked for less than minGap frames before; then it waits (it is not
// dropped: its viewer missed the earlier one) until the gap has passed. Requests that come before
// they are served share one key frame. Many viewers joining at once thus cost a few key frames a
// second at most, and none waits longer than the gap. One thread (the publishing one).
#pragma once

#include <cstdint>
#include <limits>

namespace sim {

class KeyFramePacer {
public:
    explicit KeyFramePacer(int64_t minGapFrames) : minGap_(minGapFrames) {}
    // Whether the frame of this index (increasing) is to be a key frame, given whether a request
    // came since the last call.
    bool take(int64_t frameIndex, bool requested) {
        pending_ = pending_ || requested;
        if (!pending_ || frameIndex - last_ < minGap_) return false;
        pending_ = false;
        last_ = frameIndex;
        return true;
    }

private:
    const int64_t minGap_;
    bool pending_ = false;
    int64_t last_ = std::numeric_limits<int64_t>::min() / 2;
};

}  // namespace sim
