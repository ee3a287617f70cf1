// Rebuilds media frames from UDP fragments (docs/protocols/gs.md, "Reassembly"). Frames come out
// whole and in frame-id order; incomplete ones are dropped when a newer frame completes, when they
// are older than kMaxAgeUs, or when more than kMaxPending are in progress. A fragment further
// behind the last frame handed out than a late one can be (FrameOrder.h), or a long run of late
// ones, starts the order over; so does a key frame that completes though it is late (it decodes
// whatever came before it). Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gs/FrameOrder.h"
#include "gs/GsCodec.h"

namespace Ostrel::gs {

struct CompleteFrame {
    uint32_t frameId = 0;
    bool key = false;
    uint64_t captureUs = 0;
    std::vector<uint8_t> data;
    // The order was started over at this frame: it may be behind the last one handed out.
    bool restart = false;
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
    void StartOver(uint32_t* dropped);
    uint32_t AddLateKey(const Fragment& f, uint64_t nowUs, std::vector<CompleteFrame>* out);

    struct Partial {
        uint16_t count = 0;
        uint16_t received = 0;
        uint8_t flags = 0;
        uint64_t captureUs = 0;
        uint32_t frameSize = 0;
        uint64_t firstUs = 0;
        std::vector<uint8_t> data;
        std::vector<bool> have;
        static Partial From(const Fragment& f, uint64_t nowUs);
        bool Takes(const Fragment& f) const;  // consistent with the first fragment, not a duplicate
        void Put(const Fragment& f);          // copies it in and counts it
    };
    static CompleteFrame Complete(uint32_t id, Partial& p);
    // Serial-number order, so that ids may wrap.
    struct IdLess {
        bool operator()(uint32_t a, uint32_t b) const { return int32_t(a - b) < 0; }
    };
    std::map<uint32_t, Partial, IdLess> pending_;
    uint32_t last_ = 0;
    bool haveLast_ = false;
    bool restart_ = false;  // the next frame handed out starts the order over
    LateRun late_;
    // A key frame behind the last one handed out, kept aside until it completes or a newer frame
    // does: a stray repeat of a fragment must not throw away the frames in progress.
    bool haveLateKey_ = false;
    uint32_t lateKeyId_ = 0;
    Partial lateKey_;
};

}  // namespace Ostrel::gs
