// Payload records of the arena live-server notifications (I_AlsNotify::OnPostMessage).
// Each is valid only during the call that hands it over; copy what you keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel {

// Notification types as the library numbers them, with the form of their data pointer.
enum ALS_NOTIFY_TYPE {
    ALS_NOTIFY_ARENA_SNAPSHOT = 1,   // const als_result_t*  (text: arena JSON)
    ALS_NOTIFY_SWITCH_FAILED = 2,    // const als_result_t*
    ALS_NOTIFY_JOIN_OK = 3,          // null
    ALS_NOTIFY_JOIN_FAILED = 4,      // const als_result_t*
    ALS_NOTIFY_LEAVE_OK = 5,         // null
    ALS_NOTIFY_LEAVE_FAILED = 6,     // const als_result_t*
    ALS_NOTIFY_SUPPORT_OK = 7,       // const als_result_t*
    ALS_NOTIFY_SUPPORT_FAILED = 8,   // const als_result_t*
    ALS_NOTIFY_ARENA_UPDATE = 9,     // const std::string*  (arena JSON)
    ALS_NOTIFY_BATTLE_RESULT = 10,   // const std::string*
    ALS_NOTIFY_SUPPORT_UPDATE = 11,  // const als_support_t*
    ALS_NOTIFY_COMMENTS = 12,        // const std::vector<als_comment_t>*  (in sequence order)
};

// Result record: the server's code (meaning is the server's) and a text for display.
struct als_result_t {
    int32_t code = 0;
    std::string text;
};

// Support update record: an int, a text and a second int, passed on as the server sends them
// (our server: the player index, the supporter's nickname, the player's new support count).
struct als_support_t {
    int32_t player = 0;
    std::string text;
    int32_t count = 0;
};

// Comment record: kind, a second value (the server's), colour 0xRRGGBB, text.
struct als_comment_t {
    int32_t kind = 0;
    int32_t value = 0;
    int32_t colour = 0;
    std::string text;
};

// How a comment was made (Comment's last argument).
enum ENUM_ALS_COMMENT_TYPE {
    ALS_COMMENT_QUICK = 0,  // picked from the quick-comment list
    ALS_COMMENT_TEXT = 1,   // typed by the user
};

}  // namespace Ostrel
