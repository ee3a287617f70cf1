/*
 * Builds the parts of the simulator around one World, connects them and brings them up and down.
 * The constructor only links them; start() opens the ports, replaces the requested numbers in
 * endpoints with the bound ones, and hands those to the parts that need them. The control routes
 * reach the other parts through callbacks set in start(). stop() acts only after a start() that
 * ran to its end.
 */
#include "Simulator.h"

#include "Bots.h"
#include "Control.h"
#include "FastStart.h"
#include "GameHost.h"
#include "GameServer.h"
#include "HttpFront.h"
#include "LiveHub.h"
#include "LiveServer.h"
#include "Log.h"
#include "NginxRunner.h"
#include "Pictures.h"
#include "WebApi.h"
#include "World.h"

namespace sim {

// Start order: pictures and routes → HTTP bind (nginx's play hook needs its port) → nginx → live
// server → game server → endpoints → serve → fights → bots.
// Stop runs in reverse: bots → game server → fights (publishers) → live server → HTTP → nginx.
struct Simulator::Impl {
    // Members are built in the order they are declared below, not in the order of this list.
    // world, pictures and front therefore stand before the parts that are handed them, and a new
    // member must be declared after whatever it is built from. The callback given to fast captures
    // this, so it reaches the host of this very Impl.
    explicit Impl(const Options& o)
        : options(o), front(frontLimits(o)), web(world, pictures, front), control(world, front), hub(world), live(world, hub),
          host(world, roomSettings(o)), bots(world), gs(world, host),
          fast([this](int arenaId) { return host.requestLiveKeyFrame(arenaId); }) {
        fast.setEnabled(o.fastStart);
    }
    static HttpFrontLimits frontLimits(const Options& o) {
        HttpFrontLimits l;
        l.requestDeadlineMs = o.webRequestDeadlineMs;
        l.idleMs = o.webIdleMs;
        l.maxConnections = o.webMaxConnections;
        return l;
    }
    // The countdown and the round are in seconds, but the kick limit is in milliseconds. syncCheck
    // is just the starting value: the control callback set in start() can switch it while running.
    static RoomSettings roomSettings(const Options& o) {
        RoomSettings s;
        s.countdownSeconds = o.countdownSeconds;
        s.roundSeconds = o.roundSeconds;
        s.kickAfterMs = o.kickAfterMs;
        s.syncCheck = o.syncCheck;
        return s;
    }
    Options options;
    World world;
    PictureStore pictures;
    HttpFront front;
    WebApi web;
    Control control;
    LiveHub hub;
    LiveServer live;
    NginxRunner nginx;
    GameHost host;
    Bots bots;
    GameServer gs;
    FastStart fast;
    // Filled step by step in start(); the ports are the real ones only once it has succeeded.
    Endpoints endpoints;
    // Set as the last step of start() and cleared first in stop(), so a second stop(), such as the
    // destructor's after an explicit one, does nothing.
    bool running = false;
};

Simulator::Simulator(const Options& options) : impl_(new Impl(options)) {
    impl_->world.addListener(&impl_->hub);
    // Without the game the host is still built, but it hears nothing of changes in the world.
    if (options.game) impl_->world.addListener(&impl_->host);
}

// impl_ is released after this body, so the parts are stopped while all of them still exist.
Simulator::~Simulator() { stop(); }

World& Simulator::world() { return impl_->world; }

LiveHub& Simulator::liveHub() { return impl_->hub; }

GameHost& Simulator::gameHost() { return impl_->host; }

// Returns a copy, so ask again after start() to see the bound ports.
Endpoints Simulator::endpoints() const { return impl_->endpoints; }

bool Simulator::start(std::string* error) {
    Impl& m = *impl_;
    const Options& o = m.options;
    if (!o.logFile.empty() && !logOpen(o.logFile)) {
        *error = "cannot open the log file " + o.logFile;
        return false;
    }
    // Just a place for arena() to write to; what counts is whether the arena exists. A busyArena
    // of 0 skips the check.
    Arena known;
    if (o.busyArena > 0 && !m.world.arena(o.busyArena, &known)) {
        *error = "no arena " + std::to_string(o.busyArena) + " to keep busy";
        return false;
    }
    logCaptureFfmpeg();
    m.pictures.generate();
    m.web.install();
    m.fast.install(m.front);
    m.endpoints.host = o.host;
    m.endpoints.rtmp = o.rtmpPort;
    // Binding claims the port, and port() then tells the real number when 0 was asked for. The
    // routes above are installed by now, but serving begins only at serve(), near the end.
    if (!m.front.bind(o.host, o.webPort)) {
        *error = "cannot listen on " + o.host + ":" + std::to_string(o.webPort);
        return false;
    }
    m.endpoints.web = m.front.port();
    // The fights can run without nginx, but nginx is not started without the fights. When it is
    // left out, endpoints.rtmp keeps the number from the options.
    if (o.game && o.rtmp) {
        if (!nginxAvailable(o.nginx, o.rtmpModule)) {
            *error = "nginx or its RTMP module (" + o.rtmpModule + ") is missing; install nginx-light and "
                     "libnginx-mod-rtmp, or run with --no-rtmp";
            return false;
        }
        // Must come before nginx.start(), which writes the hook into the configuration, and after
        // bind(), which settles the port in the URL.
        m.nginx.setPlayHook("http://" + o.host + ":" + std::to_string(m.endpoints.web) + FastStart::kHookPath);
        if (!m.nginx.start(o.nginx, o.rtmpModule, o.host, o.rtmpPort, error)) return false;
        m.endpoints.rtmp = m.nginx.port();
        m.control.setNginxHold([&m](int ms) { m.nginx.holdNextRestart(ms); });
        m.host.setRtmpBase("rtmp://" + o.host + ":" + std::to_string(m.endpoints.rtmp) + "/live");
    }
    // These callbacks keep a reference to the Impl, which lives on the heap until after the
    // destructor has called stop(). They are set before control.install().
    if (o.game) {
        m.control.setGameSink(&m.host);
        m.control.setPadSource(&m.host);
        m.control.setPublisherPause([&m](int arenaId, int ms) { return m.host.pausePublishing(arenaId, ms); });
        m.control.setPublisherSize([&m](int arenaId, int w, int h) { return m.host.resizePublishing(arenaId, w, h); });
        m.control.setSyncCheck([&m](bool on) { m.host.setSyncCheck(on); }, [&m] { return m.host.syncCheck(); });
        m.control.setDatagramLoss([&m](int percent, int ms, bool both) { m.gs.setDatagramLoss(percent, ms, both); },
                                  [&m] {
                                      // The result is a list of JSON members without enclosing
                                      // braces, for example "percent":10,"active":true and so on.
                                      const GameServer::LossReport r = m.gs.lossReport();
                                      return "\"percent\":" + std::to_string(r.percent) + ",\"active\":" +
                                             (r.active ? "true" : "false") + ",\"sent\":" + std::to_string(r.sent) +
                                             ",\"dropped\":" + std::to_string(r.droppedOut) + ",\"received\":" +
                                             std::to_string(r.received) + ",\"dropped_in\":" +
                                             std::to_string(r.droppedIn) + ",\"key_frame_requests\":" +
                                             std::to_string(r.keyFrameRequests);
                                  });
    }
    m.control.setLiveDropper([&m](int accountId) { return m.live.dropAccount(accountId); });
    m.control.setFastStart([&m](bool on) { m.fast.setEnabled(on); },
                           [&m] {
                               // The std::string is needed: two plain character pointers cannot be
                               // joined with +.
                               const FastStart::Report r = m.fast.report();
                               return std::string("\"on\":") + (r.on ? "true" : "false") + ",\"plays\":" +
                                      std::to_string(r.plays) + ",\"key_frames\":" + std::to_string(r.keyFrames);
                           });
    m.control.install();
    m.hub.setSnapshotDelayMs(o.snapshotDelayMs);
    // running is still false here, so stop() would return at once; on failure nginx is ended
    // directly instead.
    if (!m.live.start(o.host, o.alsPort, error)) {
        m.nginx.stop();
        return false;
    }
    m.endpoints.als = m.live.port();
    m.endpoints.gsTcp = o.gsTcpPort;
    if (o.game) {
        if (!m.gs.start(o.host, o.gsTcpPort, error)) {
            m.live.stop();
            m.nginx.stop();
            return false;
        }
        m.endpoints.gsTcp = m.gs.port();
    }
    // The game stream's datagrams use the same port number as its TCP sessions.
    m.endpoints.gsUdp = m.endpoints.gsTcp;
    // The world learns the addresses once all ports are settled and before serve(), so that no web
    // request is answered with a port number still to be replaced.
    m.world.setEndpoints(m.endpoints);
    m.front.serve();
    logLine("web api listening on %s:%d", m.endpoints.host.c_str(), m.endpoints.web);
    if (o.game) m.host.start();
    if (o.busyArena > 0) {
        // As a server that comes back to a running fight: whoever signs up there waits in the queue.
        Battle busy;
        busy.phase = 1;
        const char* const names[2] = {"Left Bot", "Right Bot"};
        for (int i = 0; i < 2; ++i) busy.fighters[i].accountId = m.world.createAccount(names[i], true);
        m.world.setBattle(o.busyArena, &busy);  // the arena exists: checked before anything started
    }
    m.bots.addBots(o.bots);
    m.bots.start();
    m.running = true;
    return true;
}

// nginx goes last, after host.stop() has ended the publishers that write to it.
void Simulator::stop() {
    Impl& m = *impl_;
    if (!m.running) return;
    m.running = false;
    m.bots.stop();
    m.gs.stop();
    m.host.stop();
    m.live.stop();
    m.hub.stop();
    m.front.stop();
    m.nginx.stop();
    logLine("stopped");
}

// The game server's entry holds two addresses in one string, TCP and UDP separated by a space, so
// it cannot be used as a single URL.
std::vector<std::pair<std::string, std::string>> Simulator::services() const {
    const Endpoints& e = impl_->endpoints;
    std::string h = e.host;
    return {
        {"web api", "http://" + h + ":" + std::to_string(e.web) + "/api"},
        {"arena live server", "tcp://" + h + ":" + std::to_string(e.als)},
        {"game server", "tcp://" + h + ":" + std::to_string(e.gsTcp) + " udp://" + h + ":" + std::to_string(e.gsUdp)},
        {"rtmp", "rtmp://" + h + ":" + std::to_string(e.rtmp) + "/live"},
    };
}

}  // namespace sim
