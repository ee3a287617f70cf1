// Server half of the arena live-server protocol (docs/protocols/als.md), for the simulator and the
// tests: accepts clients, learns who they are from their handshake, hands their requests to a
// handler and pushes notifications to one session or to all.
//
// Threading contract:
// - Every handler call runs on the server's network thread, one at a time; a handler may call any
//   AlsServer operation except Start and Stop (Push, Broadcast, Close do not block).
// - Push, Broadcast, Close and Sessions may be called from any thread.
// - After Stop returns no handler call arrives. Stop and the destructor must not be called from
//   inside a handler call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AlsRecords.h"

namespace Ostrel::server {

using AlsSessionId = uint64_t;

// Who a client said it is in its handshake.
struct AlsClientInfo {
    AlsSessionId session = 0;
    int32_t userId = 0;
    std::string nickname;
    std::string deviceId;
    std::string loginToken;
    uint32_t clientVersion = 0;
    std::string peer;  // "address:port"
};

// One server push; the members used depend on type (see ALS_NOTIFY_TYPE in AlsRecords.h).
struct AlsNotification {
    int type = 0;
    als_result_t result;                  // 1, 2, 4, 6, 7, 8
    std::string text;                     // 9, 10
    als_support_t support;                // 11
    std::vector<als_comment_t> comments;  // 12 (at most 256)

    static AlsNotification Result(int type, int32_t code, std::string text);
    static AlsNotification Empty(int type);                   // 3, 5
    static AlsNotification Text(int type, std::string text);  // 9, 10
    static AlsNotification SupportUpdate(int32_t player, std::string text, int32_t count);
    static AlsNotification Comments(std::vector<als_comment_t> comments);
};

class I_AlsServerHandler {
public:
    virtual ~I_AlsServerHandler() = default;
    // A client's handshake. Return 0 to accept it; any other value refuses it (the client's Start
    // fails) with *refusalText shown to nobody but logs.
    virtual int OnHello(const AlsClientInfo& who, std::string* refusalText) = 0;
    // Return code 0 to accept the switch; a non-zero code refuses it (the client also gets
    // notification 2 with this record).
    virtual als_result_t OnSwitchArena(AlsSessionId session, int32_t arenaId) = 0;
    virtual void OnJoinQueue(AlsSessionId session) = 0;
    virtual void OnLeaveQueue(AlsSessionId session) = 0;
    virtual void OnQuitArena(AlsSessionId session) = 0;
    virtual void OnSupport(AlsSessionId session, int32_t playerIndex) = 0;
    virtual void OnComment(AlsSessionId session, int32_t value, int32_t type,
                           const std::string& text) = 0;
    // The session is gone (the client left, vanished, sent garbage, or Close/Stop). Only for
    // sessions whose OnHello was accepted.
    virtual void OnSessionClosed(AlsSessionId session) = 0;
};

class AlsServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 0;          // 0: an ephemeral port (see Port())
        int idleTimeoutMs = 15000;  // a session silent this long is closed
        size_t maxSessions = 4096;  // accepted sessions; a connection beyond them is closed at once
        // Connections still in their handshake have a bound of their own, so that they never take
        // an accepted session's place: one more closes the oldest of them.
        size_t maxPending = 256;
        int handshakeTimeoutMs = 5000;  // a connection without an accepted HELLO by then is closed
    };

    AlsServer();
    ~AlsServer();  // stops
    AlsServer(const AlsServer&) = delete;
    AlsServer& operator=(const AlsServer&) = delete;

    // Binds and starts the network thread. False when the address cannot be bound.
    bool Start(const Options& options, I_AlsServerHandler* handler);
    void Stop();
    uint16_t Port() const;

    // Queue a notification; false for an unknown session or a notification that cannot be sent.
    bool Push(AlsSessionId session, const AlsNotification& n);
    // To every accepted session; returns how many it was queued for.
    size_t Broadcast(const AlsNotification& n);
    // Says goodbye (BYE with reason) and closes the session.
    bool Close(AlsSessionId session, int32_t reason);
    std::vector<AlsClientInfo> Sessions() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // guarded inside (see lib/als/AlsServer.cpp)
};

}  // namespace Ostrel::server
