// What the account model's live-server announcements carry beyond their declarations (the events
// and their payload types are declared in ArenaEvents.h).
#pragma once

namespace account {

constexpr const char* kJoinQueueDisconnected = "als is disconnected.";

}  // namespace account
