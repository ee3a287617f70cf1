// Where a media frame id stands against the last one taken from the same stream. Ids count up in
// serial-number order (they may wrap). A small step back is a late or repeated frame; a larger one
// means the sender renumbered its stream (a restarted session, a counter of another width), and
// holding on to the old last id would drop every frame of the new numbering for as long as it
// stays behind it.
#pragma once

#include <cstdint>

namespace Ostrel::gs {

// At most this many frames back is late: datagrams straggle and are repeated by a few frames, never
// by seconds.
constexpr int32_t kMaxLateFrames = 64;

enum class IdStep {
    Ahead,       // after the last id (a gap when more than one ahead)
    Late,        // the last id itself or at most kMaxLateFrames before it: drop
    Renumbered,  // further back: the numbering starts over at this id
};

inline IdStep StepFrom(uint32_t last, uint32_t id) {
    const int32_t d = int32_t(id - last);
    if (d > 0) return IdStep::Ahead;
    return d >= -kMaxLateFrames ? IdStep::Late : IdStep::Renumbered;
}

}  // namespace Ostrel::gs
