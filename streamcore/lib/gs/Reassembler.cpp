#include "gs/Reassembler.h"

#include <cstring>

namespace Ostrel::gs {

Reassembler::Partial Reassembler::Partial::From(const Fragment& f, uint64_t nowUs) {
    Partial p;
    p.count = f.count;
    p.flags = f.flags;
    p.captureUs = f.captureUs;
    p.frameSize = f.frameSize;
    p.firstUs = nowUs;
    p.data.resize(f.frameSize);
    p.have.assign(f.count, false);
    return p;
}

bool Reassembler::Partial::Takes(const Fragment& f) const {
    return count == f.count && flags == f.flags && captureUs == f.captureUs && frameSize == f.frameSize &&
           !have[f.index];
}

void Reassembler::Partial::Put(const Fragment& f) {
    std::memcpy(data.data() + size_t(f.index) * kFragmentPayload, f.data, f.len);
    have[f.index] = true;
    ++received;
}

CompleteFrame Reassembler::Complete(uint32_t id, Partial& p) {
    CompleteFrame c;
    c.frameId = id;
    c.key = (p.flags & 1) != 0;
    c.captureUs = p.captureUs;
    c.data = std::move(p.data);
    return c;
}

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

void Reassembler::StartOver(uint32_t* dropped) {
    *dropped += uint32_t(pending_.size());
    pending_.clear();
    haveLast_ = false;
    haveLateKey_ = false;
    late_.Clear();
    restart_ = true;
}

uint32_t Reassembler::AddLateKey(const Fragment& f, uint64_t nowUs, std::vector<CompleteFrame>* out) {
    if (!haveLateKey_ || lateKeyId_ != f.frameId) {
        haveLateKey_ = true;
        lateKeyId_ = f.frameId;
        lateKey_ = Partial::From(f, nowUs);
    }
    if (!lateKey_.Takes(f)) return 0;
    lateKey_.Put(f);
    if (lateKey_.received < lateKey_.count) return 0;
    // Whole: the sender went back and started over with a key frame.
    uint32_t dropped = 0;
    StartOver(&dropped);
    CompleteFrame c = Complete(f.frameId, lateKey_);
    c.restart = true;
    restart_ = false;
    last_ = c.frameId;
    haveLast_ = true;
    out->push_back(std::move(c));
    return dropped;
}

uint32_t Reassembler::Add(const Fragment& f, uint64_t nowUs, std::vector<CompleteFrame>* out) {
    uint32_t dropped = 0;
    // Ids spread over the whole 32-bit range have no order at all: the map would break.
    if (!Near(f.frameId)) StartOver(&dropped);
    if (haveLast_) {
        switch (StepFrom(last_, f.frameId)) {
            case IdStep::Ahead:
                break;
            case IdStep::Repeat:
                return dropped;
            case IdStep::Late:
                if (f.flags & 1) return dropped + AddLateKey(f, nowUs, out);
                // A straggler, or one of a numbering that went back a little.
                if (!late_.Add(f.frameId)) return dropped;
                StartOver(&dropped);
                break;
            case IdStep::Renumbered:
                // Far behind what was handed out: the sender numbers anew from here.
                StartOver(&dropped);
                break;
        }
    }
    auto it = pending_.find(f.frameId);
    if (it == pending_.end()) {
        if (pending_.size() >= kMaxPending) {
            // Make room by giving up the oldest; a fragment older than all of them is dropped.
            if (IdLess()(f.frameId, pending_.begin()->first)) return dropped;
            pending_.erase(pending_.begin());
            ++dropped;
        }
        it = pending_.emplace(f.frameId, Partial::From(f, nowUs)).first;
    }
    Partial& p = it->second;
    if (!p.Takes(f)) return dropped;  // inconsistent with the first fragment, or a duplicate
    p.Put(f);
    if (p.received < p.count) return dropped;

    // Complete: everything older that is still in progress is lost.
    while (pending_.begin() != it) {
        pending_.erase(pending_.begin());
        ++dropped;
    }
    CompleteFrame c = Complete(f.frameId, p);
    c.restart = restart_;
    pending_.erase(it);
    restart_ = false;
    haveLateKey_ = false;
    late_.Clear();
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
    if (haveLateKey_ && nowUs - lateKey_.firstUs > kMaxAgeUs) haveLateKey_ = false;
    return dropped;
}

}  // namespace Ostrel::gs
