// The arena live server's transport: the streaming library's AlsServer, whose sessions become
// viewers of the LiveHub. A handshake is accepted only with the login token the web API issued for
// that device and account.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/AlsServer.h"

namespace sim {

class LiveHub;
class World;

class LiveServer : public Ostrel::server::I_AlsServerHandler {
public:
    LiveServer(World& world, LiveHub& hub);
    ~LiveServer() override;
    bool start(const std::string& host, int port, std::string* error);
    void stop();
    int port() const;
    size_t sessionCount() const;
    // Says goodbye to every session of the account and closes it; returns how many.
    int dropAccount(int accountId);

    // I_AlsServerHandler (on the server's network thread)
    int OnHello(const Ostrel::server::AlsClientInfo& who, std::string* refusalText) override;
    Ostrel::als_result_t OnSwitchArena(Ostrel::server::AlsSessionId session, int32_t arenaId) override;
    void OnJoinQueue(Ostrel::server::AlsSessionId session) override;
    void OnLeaveQueue(Ostrel::server::AlsSessionId session) override;
    void OnQuitArena(Ostrel::server::AlsSessionId session) override;
    void OnSupport(Ostrel::server::AlsSessionId session, int32_t playerIndex) override;
    void OnComment(Ostrel::server::AlsSessionId session, int32_t value, int32_t type, const std::string& text) override;
    void OnSessionClosed(Ostrel::server::AlsSessionId session) override;

private:
    int handle(Ostrel::server::AlsSessionId session) const;

    World& world_;
    LiveHub& hub_;
    Ostrel::server::AlsServer server_;
    mutable std::mutex mu_;  // guards handles_
    std::map<Ostrel::server::AlsSessionId, int> handles_;  // session → hub handle
};

}  // namespace sim
