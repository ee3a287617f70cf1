// Notification 12 of the game stream (GsConnect::GS_MSG_COUNTDOWN): the game's start countdown.
// A header of its own so that those who only pass the record on need not see the connection.
#pragma once

#include <cstdint>

namespace Ostrel {

struct gs_countdown_t {
    int32_t start;  // non-zero: a count is to run
    int32_t count;  // seconds
    int32_t redAt;  // the count at and below which it is drawn in red
};

}  // namespace Ostrel
