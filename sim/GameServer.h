// The game servers' transport: the streaming library's GsServer. A fighter's session is accepted
// only for the arena's running battle, with the login token of one of its two fighters; it then
// gets its own H.264 (at the bitrate it asks for) and AAC encoding of the arena's fight, and its
// pad input drives its fighter.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/GsServer.h"

namespace sim {

class GameHost;
class World;

class GameServer : public Ostrel::server::I_GsServerHandler {
public:
    GameServer(World& world, GameHost& host);
    ~GameServer() override;
    bool start(const std::string& host, int port, std::string* error);
    void stop();
    int port() const;
    size_t sessionCount() const;

    // I_GsServerHandler (on the server's network thread)
    int32_t OnAuthorize(const Ostrel::server::GsFighterInfo& who) override;
    void OnSessionReady(Ostrel::server::GsSessionId session) override;
    void OnInput(Ostrel::server::GsSessionId session, const Ostrel::server::GsInputEvent& input) override;
    void OnBitrate(Ostrel::server::GsSessionId session, int32_t kbps) override;
    void OnKeyFrameRequest(Ostrel::server::GsSessionId session) override;
    void OnAvc(Ostrel::server::GsSessionId session, bool audio, bool video, bool cursor) override;
    void OnSessionClosed(Ostrel::server::GsSessionId session) override;

    // Control: drops `percent` of the game stream's datagrams to the clients (and from them when
    // bothWays) for the next `ms` milliseconds; a call replaces the setting before it.
    void setDatagramLoss(int percent, int ms, bool bothWays);
    struct LossReport {
        int percent = 0;
        bool active = false;
        int64_t sent = 0, received = 0, droppedOut = 0, droppedIn = 0;  // since start
        int64_t keyFrameRequests = 0;                                     // since start, all sessions
    };
    LossReport lossReport() const;

    // Refusal reasons of the handshake.
    enum : int32_t { kNoSuchBattle = 1, kNotAFighter = 3 };

private:
    struct Fighter;
    std::shared_ptr<Fighter> find(Ostrel::server::GsSessionId session) const;
    bool passDatagram(bool outgoing);  // the server's datagram filter (network thread)

    World& world_;
    GameHost& host_;
    Ostrel::server::GsServer server_;
    mutable std::mutex mu_;  // guards fighters_
    std::map<Ostrel::server::GsSessionId, std::shared_ptr<Fighter>> fighters_;
    mutable std::mutex lossMu_;  // guards the four below
    LossReport loss_;
    bool lossBothWays_ = false;
    std::chrono::steady_clock::time_point lossUntil_;
    uint64_t lossRandom_ = 0x9e3779b97f4a7c15ull;
};

}  // namespace sim
