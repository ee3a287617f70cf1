// The device identifier, kept so that it is never lost and never silently replaced. It lives in
// the key-value store under "deviceuuid" and in a side copy beside the store (kSideCopyName, one
// line, written atomically), so a store that is found corrupt and started over, or one that cannot
// be written, does not take the player's account with it.
//
// Which one is used at a start, in this order: the one the host gives (--device-id); the store's;
// the side copy's; else the fresh one the host made. When the store and the side copy disagree,
// the store wins and the side copy is rewritten: every hand-over writes the store first, so a side
// copy that differs is one whose own write failed after the store's had succeeded. A fresh
// identifier is handed over only once it is stored in at least one of the two places; until then
// the outcome says why, for the welcome screen to tell the user instead of logging in as a
// stranger.
// Main thread (the host before the engine starts, then the welcome screen).
#pragma once

#include <string>

namespace shell {

constexpr const char* kSideCopyName = "deviceuuid";
// Longest identifier kept (the device-fact buffer's size less its terminator).
constexpr size_t kMaxDeviceIdLength = 259;

enum class IdentitySource { Given, Store, SideCopy, Fresh };

struct IdentityOutcome {
    IdentitySource source = IdentitySource::Fresh;
    std::string id;          // the identifier handed over; "" while a fresh one is not stored
    std::string pendingId;   // a fresh identifier that could not be stored yet (never handed over)
    bool inStore = false;    // the store holds `id` on disk
    bool inSideCopy = false; // the side copy holds it
    bool storeReset = false;     // the store was found corrupt at open and started over
    std::string keptAside;       // where the damaged store was set aside
    bool sideCopyReplaced = false;  // the side copy held another identifier (now rewritten)
    std::string folder;          // the data folder
    std::string storeError;      // why the store could not keep it ("" when it did)
    std::string sideCopyError;   // why the side copy could not be written ("" when it was)

    bool Saved() const { return inStore || inSideCopy; }
    // A fresh identifier is waiting to be stored: the app must not log in.
    bool Unsaved() const { return !pendingId.empty(); }
};

// A side copy's content is used only when it is one line of visible ASCII, 1..kMaxDeviceIdLength
// characters (a trailing newline allowed); anything else is treated as no copy.
bool ParseSideCopy(const std::string& content, std::string* id);

// Settles the identifier for this start against the store (already pointed at the data folder)
// and its side copy, stores it where it is missing, and hands it over (g_deviceuuid). `given` is
// the host's identifier ("" for none); `fresh` the one to use when neither place holds one.
// The outcome is also kept for CurrentIdentity().
IdentityOutcome KeepDeviceIdentity(const std::string& given, const std::string& fresh);
// Tries again to store the pending fresh identifier (the user freed space or fixed the folder);
// reopens a store that could only live in memory. The new outcome, also kept.
IdentityOutcome RetryKeepDeviceIdentity();
// The outcome of the last of the two calls above.
const IdentityOutcome& CurrentIdentity();
// The reason in words for a user, from the two errors of an outcome.
std::string IdentityFailureReason(const IdentityOutcome& outcome);

}  // namespace shell
