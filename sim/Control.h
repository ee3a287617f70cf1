// The control interface: HTTP JSON routes under /control/ with which a test or a demo makes every
// server-side event happen (see docs/sim.md for the routes and their bodies).
#pragma once

#include <functional>
#include <string>

#include <rapidjson/fwd.h>

#include "Model.h"

namespace sim {

class GamePadSource;
class HttpFront;
struct HttpRequest;
struct HttpResponse;
class World;

// Where game-server messages of the control interface go (the game server).
class GameCommandSink {
public:
    virtual ~GameCommandSink() = default;
    // Sends the message to the fighters of the arena's running game (slot -1: both); returns how many got it.
    virtual int injectGameCommand(int arenaId, int slot, const GameCommand& command) = 0;
};

class Control {
public:
    Control(World& world, HttpFront& front);
    void setGameSink(GameCommandSink* sink) { gameSink_ = sink; }  // before install
    // The state report then gives each running battle's fighters their last pad state (before install).
    void setPadSource(const GamePadSource* source) { padSource_ = source; }
    // Closes an account's live-server sessions; returns how many (before install).
    void setLiveDropper(std::function<int(int accountId)> drop) { dropLive_ = std::move(drop); }
    // The publisher of an arena leaves the RTMP server for a while; false without such a room.
    void setPublisherPause(std::function<bool(int arenaId, int ms)> pause) { pausePublisher_ = std::move(pause); }
    void setPublisherSize(std::function<bool(int arenaId, int width, int height)> size) { sizePublisher_ = std::move(size); }
    // The RTMP server's next unexpected end keeps it down that long before it is started again.
    void setNginxHold(std::function<void(int ms)> hold) { holdNginx_ = std::move(hold); }
    // The game stream's datagram loss: set (percent, ms, both ways) and report (JSON members).
    void setDatagramLoss(std::function<void(int percent, int ms, bool bothWays)> set, std::function<std::string()> report) {
        setLoss_ = std::move(set);
        lossReport_ = std::move(report);
    }
    // Fast start for new live viewers: switch (on) and report (JSON members).
    void setSyncCheck(std::function<void(bool on)> set, std::function<bool()> get) {
        setSyncCheck_ = std::move(set);
        syncCheckOn_ = std::move(get);
    }
    void setFastStart(std::function<void(bool on)> set, std::function<std::string()> report) {
        setFastStart_ = std::move(set);
        fastStartReport_ = std::move(report);
    }
    void install();

private:
    // The routes (Control.cpp names each with its path).
    void GetState(const HttpRequest& req, HttpResponse& res);
    void GetCollect(const HttpRequest& req, HttpResponse& res);
    void PostAccount(const rapidjson::Document& d, HttpResponse& res);
    void PostArena(const rapidjson::Document& d, HttpResponse& res);
    void PostQueue(const rapidjson::Document& d, HttpResponse& res);
    void PostBattle(const rapidjson::Document& d, HttpResponse& res);
    void PostFighter(const rapidjson::Document& d, HttpResponse& res);
    void PostPhase(const rapidjson::Document& d, HttpResponse& res);
    void PostEndBattle(const rapidjson::Document& d, HttpResponse& res);
    void PostComment(const rapidjson::Document& d, HttpResponse& res);
    void PostBattleResult(const rapidjson::Document& d, HttpResponse& res);
    void PostSupportUpdate(const rapidjson::Document& d, HttpResponse& res);
    void PostRefuse(const rapidjson::Document& d, HttpResponse& res);
    void PostWebFailure(const rapidjson::Document& d, HttpResponse& res);
    void PostUpdate(const rapidjson::Document& d, HttpResponse& res);
    void PostLiveDrop(const rapidjson::Document& d, HttpResponse& res);
    void PostGame(const rapidjson::Document& d, HttpResponse& res);
    void PostPublisher(const rapidjson::Document& d, HttpResponse& res);
    void PostNginx(const rapidjson::Document& d, HttpResponse& res);
    void PostGameLoss(const rapidjson::Document& d, HttpResponse& res);
    void GetGameLoss(const HttpRequest& req, HttpResponse& res);
    void PostFastStart(const rapidjson::Document& d, HttpResponse& res);
    void GetFastStart(const HttpRequest& req, HttpResponse& res);
    void PostSyncCheck(const rapidjson::Document& d, HttpResponse& res);
    void GetSyncCheck(const HttpRequest& req, HttpResponse& res);

    World& world_;
    HttpFront& front_;
    GameCommandSink* gameSink_ = nullptr;  // set before serving, read-only afterwards
    const GamePadSource* padSource_ = nullptr;  // set before serving, read-only afterwards
    std::function<int(int)> dropLive_;     // set before serving, read-only afterwards
    std::function<bool(int, int)> pausePublisher_;   // set before serving, read-only afterwards
    std::function<bool(int, int, int)> sizePublisher_;  // the same
    std::function<void(int)> holdNginx_;             // set before serving, read-only afterwards
    std::function<void(int, int, bool)> setLoss_;    // set before serving, read-only afterwards
    std::function<std::string()> lossReport_;        // set before serving, read-only afterwards
    std::function<void(bool)> setFastStart_;         // set before serving, read-only afterwards
    std::function<void(bool)> setSyncCheck_;         // set before serving, read-only afterwards
    std::function<bool()> syncCheckOn_;              // set before serving, read-only afterwards
    std::function<std::string()> fastStartReport_;   // set before serving, read-only afterwards
};

}  // namespace sim
