#include "gs/Reassembler.h"

#include <cstring>

#include "gs/FrameOrder.h"

namespace Ostrel::gs {

bool Reassembler::Near(uint32_t id) const {
    auto near = [](uint32_t a, uint32_t b) {
        const int32_t d = int32_t(a - b);
        return d > -kMaxIdJump && d < kMaxIdJump;
    };
    // Once a frame was handed out, every id in progress came after it and close to it; before,
    // every id lies between the first and the last of the map.
    if (haveLast_) return near(id, last_);
    return pending_.empty() || (near(id, pending_.begin()->first) && near(id, pending_.rbegin()->first));
}

uint32_t Reassembler::Add(const Fragment& f, uint64_t nowUs, std::vector<CompleteFrame>* out) {
    uint32_t dropped = 0;
    if (!Near(f.frameId)) {
        // Ids spread over the whole 32-bit range have no order at all: the map would break.
        dropped = uint32_t(pending_.size());
        pending_.clear();
        haveLast_ = false;
    }
    if (haveLast_) {
        const IdStep step = StepFrom(last_, f.frameId);
        if (step == IdStep::Late) return dropped;  // late or duplicate
        if (step == IdStep::Renumbered) {
            // Far behind what was handed out: the sender numbers anew from here.
            dropped += uint32_t(pending_.size());
            pending_.clear();
            haveLast_ = false;
        }
    }
    auto it = pending_.find(f.frameId);
    if (it == pending_.end()) {
        if (pending_.size() >= kMaxPending) {
            // Make room by giving up the oldest; a fragment older than all of them is dropped.
            if (IdLess()(f.frameId, pending_.begin()->first)) return 0;
            pending_.erase(pending_.begin());
            ++dropped;
        }
        Partial p;
        p.count = f.count;
        p.flags = f.flags;
        p.captureUs = f.captureUs;
        p.frameSize = f.frameSize;
        p.firstUs = nowUs;
        p.data.resize(f.frameSize);
        p.have.assign(f.count, false);
        it = pending_.emplace(f.frameId, std::move(p)).first;
    }
    Partial& p = it->second;
    if (p.count != f.count || p.flags != f.flags || p.captureUs != f.captureUs ||
        p.frameSize != f.frameSize || p.have[f.index])
        return dropped;  // inconsistent with the first fragment, or a duplicate
    std::memcpy(p.data.data() + size_t(f.index) * kFragmentPayload, f.data, f.len);
    p.have[f.index] = true;
    if (++p.received < p.count) return dropped;

    // Complete: everything older that is still in progress is lost.
    while (pending_.begin() != it) {
        pending_.erase(pending_.begin());
        ++dropped;
    }
    CompleteFrame c;
    c.frameId = f.frameId;
    c.key = (p.flags & 1) != 0;
    c.captureUs = p.captureUs;
    c.data = std::move(p.data);
    pending_.erase(it);
    last_ = c.frameId;
    haveLast_ = true;
    out->push_back(std::move(c));
    return dropped;
}

uint32_t Reassembler::Expire(uint64_t nowUs) {
    uint32_t dropped = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (nowUs - it->second.firstUs > kMaxAgeUs) {
            it = pending_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace Ostrel::gs
