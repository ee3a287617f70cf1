// The whole simulator in one object: the world, the HTTP front (web API, collector, pictures,
// control), and - as they are built - the arena live server, the game server, the RTMP side and
// the bots. Tests run it in process; arena-sim's main wraps it with flags and signals.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model.h"

namespace sim {

struct Options {
    std::string host = "127.0.0.1";
    // Ports; 0 picks a free one (tests). The defaults match the client's built-in settings.
    // The game server's datagrams use the number of its TCP port.
    int webPort = 18080, alsPort = 18081, gsTcpPort = 18082, rtmpPort = 18935;
    int bots = 4;                   // 0 for tests
    bool rtmp = true;               // start nginx and publish each arena's fight
    bool game = true;               // run the fights (render + encode)
    std::string nginx = "nginx";
    std::string rtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
    int kickAfterMs = 30000;        // a fighter without input for this long is kicked
    int countdownSeconds = 5;       // countdown before a round
    int roundSeconds = 60;
    int snapshotDelayMs = 150;      // the switch snapshot follows the acknowledgement by this much
    int busyArena = 0;              // an arena whose fight between two bots runs from the start (0: none)
    bool fastStart = true;          // a new live viewer's play asks the arena's encoder for a key frame
    bool syncCheck = false;         // the rooms' sound-and-picture check (SyncCheck.h) from the start
    // The HTTP front's bounds: a request whole within this from its first byte; a connection with
    // no request closed after webIdleMs; at most this many connections (the longest waiter gives way).
    int webRequestDeadlineMs = 5000, webIdleMs = 5000, webMaxConnections = 4096;
    std::string logFile;
};

class Simulator {
public:
    explicit Simulator(const Options& options);
    ~Simulator();
    bool start(std::string* error);
    void stop();
    // "NAME: URL" pairs of the running services, with the real ports.
    std::vector<std::pair<std::string, std::string>> services() const;
    Endpoints endpoints() const;
    class World& world();
    class LiveHub& liveHub();
    class GameHost& gameHost();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
