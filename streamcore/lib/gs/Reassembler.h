// Rebuilds media frames from UDP fragments (docs/protocols/gs.md, "Reassembly"). Frames come out
// whole and in frame-id order; incomplete ones are dropped when a newer frame completes, when they
// are older than kMaxAgeUs, or when more than kMaxPending are in progress. A fragment further
// behind the last frame handed out than a late one can be (FrameOrder.h) starts the order over.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gs/GsCodec.h"

namespace Ostrel::gs {

struct CompleteFrame {
    uint32_t frameId = 0;
    bool key = false;
    uint64_t captureUs = 0;
    std::vector<uint8_t> data;
};

class Reassembler {
public:
    static constexpr uint64_t kMaxAgeUs = 250000;
    static constexpr size_t kMaxPending = 8;
    // Frame ids in progress and the last one handed out stay this close to one another, so that
    // serial-number order is a consistent order for them. A fragment further away means the
    // numbering jumped: what is in progress is dropped and reassembly starts over from it.
    static constexpr int32_t kMaxIdJump = 1 << 24;

    // A fragment (already checked by ParseFragment) received at nowUs. A completed frame is
    // appended to out. Returns the number of frames dropped by this call.
    uint32_t Add(const Fragment& f, uint64_t nowUs, std::vector<CompleteFrame>* out);
    // Drops frames in progress for longer than kMaxAgeUs; returns how many.
    uint32_t Expire(uint64_t nowUs);
    // The newest frame id handed out (valid when HasDelivered()).
    uint32_t LastDelivered() const { return last_; }
    bool HasDelivered() const { return haveLast_; }
    size_t Pending() const { return pending_.size(); }

private:
    bool Near(uint32_t id) const;

    struct Partial {
        uint16_t count = 0;
        uint16_t received = 0;
        uint8_t flags = 0;
        uint64_t captureUs = 0;
        uint32_t frameSize = 0;
        uint64_t firstUs = 0;
        std::vector<uint8_t> data;
        std::vector<bool> have;
    };
    // Serial-number order, so that ids may wrap.
    struct IdLess {
        bool operator()(uint32_t a, uint32_t b) const { return int32_t(a - b) < 0; }
    };
    std::map<uint32_t, Partial, IdLess> pending_;
    uint32_t last_ = 0;
    bool haveLast_ = false;
};

}  // namespace Ostrel::gs
