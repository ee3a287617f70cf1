// Where a media frame id stands against the last one taken from the same stream. Ids count up in
// serial-number order (they may wrap). A small step back is a late or repeated frame; a larger one
// means the sender renumbered its stream (a restarted session, a counter of another width), and
// holding on to the old last id would drop every frame of the new numbering for as long as it
// stays behind it. A small step back can be a renumbering too: then late frames keep coming, one
// after another, and LateRun says when there have been too many of them to be stragglers.
#pragma once

#include <cstdint>

namespace Ostrel::gs {

// At most this many frames back is late: datagrams straggle and are repeated by a few frames, never
// by seconds.
constexpr int32_t kMaxLateFrames = 64;

// Late frames (distinct ids, nothing taken between them) after which the sender is taken to have
// numbered its frames anew a little behind. Stragglers come one or two at a time; at 30 frames a
// second this is 133 ms of picture before the client asks for a key frame.
constexpr uint32_t kLongLateRun = 4;

enum class IdStep {
    Ahead,       // after the last id (a gap when more than one ahead)
    Repeat,      // the last id itself: drop
    Late,        // at most kMaxLateFrames before the last id: drop, unless the run of them is long
    Renumbered,  // further back: the numbering starts over at this id
};

inline IdStep StepFrom(uint32_t last, uint32_t id) {
    const int32_t d = int32_t(id - last);
    if (d > 0) return IdStep::Ahead;
    if (d == 0) return IdStep::Repeat;
    return d >= -kMaxLateFrames ? IdStep::Late : IdStep::Renumbered;
}

// Counts the late frames since a frame was last taken.
class LateRun {
public:
    // One more late fragment or frame; true once the run is long. Fragments of one frame count once.
    bool Add(uint32_t id) {
        if (count_ == 0 || id != lastId_) {
            ++count_;
            lastId_ = id;
        }
        return count_ >= kLongLateRun;
    }
    void Clear() { count_ = 0; }
    uint32_t Count() const { return count_; }

private:
    uint32_t count_ = 0;
    uint32_t lastId_ = 0;
};

// What the client does with each received video frame, given the ones before it (both transports;
// docs/protocols/gs.md, "Frame ids on the client"): late frames and repeats dropped, gaps counted
// as lost, a renumbered stream followed, and only decodable frames taken: after a loss, nothing
// until a key frame.
class VideoOrder {
public:
    struct Verdict {
        bool counted = false;  // neither late nor a repeat: its bytes count as received
        uint32_t lost = 0;     // frames lost before it, plus itself when it is discarded
        bool take = false;     // hand it to the decoder
        bool askKey = false;   // discarded while waiting for a key frame: ask the server for one
    };
    // restart: the reassembler started its order over at this frame (it may be behind the last).
    Verdict Offer(uint32_t id, bool key, bool restart);
    // A frame was lost elsewhere (reassembly, the decoder's queue, a decoder attached mid-stream).
    void NeedKey() { waitingKey_ = true; }
    bool WaitingKey() const { return waitingKey_; }
    bool Started() const { return haveId_; }
    uint32_t LastId() const { return lastId_; }

private:
    bool haveId_ = false;
    uint32_t lastId_ = 0;
    bool waitingKey_ = true;  // the decoder needs a key frame first
    LateRun late_;
};

// The same for audio, which has no key frames: every frame decodes on its own.
class AudioOrder {
public:
    struct Verdict {
        bool take = false;
        uint32_t lost = 0;  // frames lost before it
    };
    Verdict Offer(uint32_t id, bool restart);

private:
    bool haveId_ = false;
    uint32_t lastId_ = 0;
    LateRun late_;
};

}  // namespace Ostrel::gs
