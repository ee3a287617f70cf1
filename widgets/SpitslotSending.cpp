/*
 * Gates outgoing comments through one process-wide count-down and passes them to the sender that
 * the screen has set. SetSender must come before Send.
 */
#include "SpitslotSending.h"

#include "ArenaEvents.h"
#include "Tips.h"
#include "XMLParser.h"

int g_timeLimit = 0;

namespace spitslot {

namespace {
Sender& CurrentSender() {
    static Sender sender;  // main thread
    return sender;
}
}  // namespace

void SetSender(Sender sender) { CurrentSender() = std::move(sender); }

std::string CutToLimit(const std::string& text) {
    if (text.size() <= kMaxTextBytes) return text;
    // If a three-byte character starts at byte 1022, end backs off from 1024 to 1022 and the whole
    // character is dropped.
    size_t end = kMaxTextBytes;
    // Back off continuation bytes (10xxxxxx) so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool Send(Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text) {
    if (g_timeLimit >= 1) {
        NoteTip::show(shell::LocalizedString(kTooSoonKey));
        return false;
    }
    // Returning here leaves the count-down untouched, so a missing sender costs no waiting time.
    if (!CurrentSender()) return false;
    CurrentSender()(type, CutToLimit(text));
    g_timeLimit = kSendInterval;
    return true;
}

void DispatchClosed() { events::Dispatch(events::kSaySomethingClosed); }

}  // namespace spitslot
