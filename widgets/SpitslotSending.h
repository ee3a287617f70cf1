// Sending a comment from the quick-comment list or the free-text input: one comment per 10 seconds
// per device (a process-wide count-down), a toast when it is too soon, and the text cut to what the
// live server takes. Also the event both comment views dispatch when they close. Main-thread only.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "AlsRecords.h"

// Seconds until the next comment may be sent; 0 at start and whenever a quick-comment list is
// made. Counted down once a second by the quick-comment list.
extern int g_timeLimit;

namespace spitslot {

constexpr int kSendInterval = 10;
// The live server refuses a comment text above 1024 bytes (the connection would drop it); the
// free-text field takes 256 characters, which is at most that in UTF-8.
constexpr size_t kMaxTextBytes = 1024;
constexpr int kMaxTextChars = 256;
constexpr const char* kTooSoonKey = "spitslot_tip";

// Where comments go, set by the screen that shows the comment views (the live screen hands the
// account model's Comment over). Without one a comment has nowhere to go and is not sent.
using Sender = std::function<int(Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text)>;
void SetSender(Sender sender);

// Sends `text` when the limit allows (and starts the 10 s), else shows the "spitslot_tip" toast and
// drops it. True when it was sent; false also when no sender is set.
bool Send(Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text);

// `text` cut to kMaxTextBytes at a character boundary.
std::string CutToLimit(const std::string& text);

// "saysthbutton" (events::kSaySomethingClosed): the list or the input view closed, so the screen
// can give the focus back to its comment button.
void DispatchClosed();

}  // namespace spitslot
