#include "gs/FrameOrder.h"

namespace Ostrel::gs {

VideoOrder::Verdict VideoOrder::Offer(uint32_t id, bool key, bool restart) {
    Verdict v;
    if (restart) haveId_ = false;
    if (haveId_) {
        switch (StepFrom(lastId_, id)) {
            case IdStep::Ahead:
                break;
            case IdStep::Repeat:
                return v;
            case IdStep::Late:
                // A key frame decodes whatever came before it: it ends a late run, and what follows
                // it continues from it.
                if (key) {
                    haveId_ = false;
                    break;
                }
                // A straggler is dropped; a long run of them is a numbering that went back a
                // little, and the frames of it cannot be decoded without a key frame.
                if (!late_.Add(id)) return v;
                haveId_ = false;
                waitingKey_ = true;
                break;
            case IdStep::Renumbered:
                // The count starts over here; only a key frame is sure to be decodable.
                haveId_ = false;
                if (!key) waitingKey_ = true;
                break;
        }
    } else if (restart && !key) {
        waitingKey_ = true;
    }
    late_.Clear();
    if (haveId_ && id - lastId_ > 1) {
        v.lost = id - lastId_ - 1;
        waitingKey_ = true;
    }
    haveId_ = true;
    lastId_ = id;
    v.counted = true;
    if (waitingKey_ && !key) {
        ++v.lost;
        v.askKey = true;
        return v;
    }
    waitingKey_ = false;
    v.take = true;
    return v;
}

AudioOrder::Verdict AudioOrder::Offer(uint32_t id, bool restart) {
    Verdict v;
    if (restart) haveId_ = false;
    if (haveId_) {
        switch (StepFrom(lastId_, id)) {
            case IdStep::Ahead:
                break;
            case IdStep::Repeat:
                return v;
            case IdStep::Late:
                if (!late_.Add(id)) return v;  // a straggler
                haveId_ = false;               // a long run: the count went back a little
                break;
            case IdStep::Renumbered:
                haveId_ = false;  // the count starts over
                break;
        }
    }
    late_.Clear();
    if (haveId_ && id - lastId_ > 1) v.lost = id - lastId_ - 1;
    haveId_ = true;
    lastId_ = id;
    v.take = true;
    return v;
}

}  // namespace Ostrel::gs
