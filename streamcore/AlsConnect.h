// Connection to the arena live server (protocol: docs/protocols/als.md). The server pushes arena
// snapshots, queue and support results, battle results and comments as notifications; the client
// switches arenas, joins and leaves the queue, supports a fighter and comments.
//
// Threading contract:
// - Start, Stop and the destructor may be called from any thread but not from inside a notify
//   call of this connection; Start and Stop of one object are serialised. Stop waits for a notify
//   call in flight: never call it while holding a lock that the notify takes. The request operations
//   (SwitchArena ... Comment) may be called from any thread, also from inside a notify call
//   (SwitchArena then does not wait and returns 4).
// - The notify is called on the connection's network thread, one call at a time, in the order the
//   server sent the messages, never after Stop has returned. The data pointer (form per type in
//   AlsRecords.h) is valid only during the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AlsRecords.h"
#include "Notify.h"

namespace Ostrel {

class AlsConnect {
public:
    struct Description {
        std::string host;  // live-server host name or address
        uint16_t port = 0;
        int32_t userId = 0;
        std::string nickname;
        std::string deviceId;
        std::string loginToken;
        uint32_t clientVersion = 0;  // the client version text converted to a number
    };

    // Results of the operations.
    enum : int {
        ALS_OK = 0,
        ALS_ERR_ARGS = 1,         // bad description or argument
        ALS_ERR_UNREACHABLE = 2,  // no connection within the time-out
        ALS_ERR_LINK_DOWN = 3,    // the connection is down (never started, closed, peer vanished)
        ALS_ERR_TIMEOUT = 4,      // the server did not answer in time
        ALS_ERR_REFUSED = 5,      // the server refused the handshake
        ALS_ERR_VERSION = 6,      // the server speaks another protocol version
    };

    AlsConnect();
    ~AlsConnect();  // stops
    AlsConnect(const AlsConnect&) = delete;
    AlsConnect& operator=(const AlsConnect&) = delete;

    // Connects and says who we are. Blocks until the server accepted the session or timeoutMs
    // (1 ... 60000) passed. Returns 0 on success; otherwise an ALS_ERR_ code and nothing is left
    // running. A running session is stopped first (this is how the caller reconnects).
    int Start(Description desc, I_AlsNotify* notify, int timeoutMs);

    // Asks to watch arena id; waits up to 2000 ms for the server's answer. 0 accepted; 3 link down;
    // 4 no answer in time; otherwise the server's refusal code, which also arrives as
    // notification 2.
    int SwitchArena(int arenaId);
    // Requests without a direct answer: 0 sent, 3 link down. Outcomes arrive as notifications.
    int JoinQueue();
    int LeaveQueue();
    int QuitArena();
    int Support(int playerIndex);
    int Comment(int value, const std::string& text, ENUM_ALS_COMMENT_TYPE type);

    // Ends the session. graceful: say goodbye and let queued requests go out first, waiting at most
    // timeoutMs; otherwise the link is dropped at once. Returns 1 when a session was running.
    int Stop(bool graceful, int timeoutMs);

    // True from a successful Start until the link goes down.
    bool IsConnected() const;

    // Keep-alive tuning (defaults: ping every 5000 ms, link down after 15000 ms of silence). Takes
    // effect at the next Start.
    void SetKeepAlive(int pingIntervalMs, int idleTimeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // guarded inside (see lib/als/AlsConnect.cpp)
};

}  // namespace Ostrel
