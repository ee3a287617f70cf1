// The control interface: HTTP JSON routes under /control/ with which a test or a demo makes every
// server-side event happen (see docs/sim.md for the routes and their bodies).
#pragma once

#include <functional>

#include "Model.h"

namespace sim {

class GamePadSource;
class HttpFront;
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
    void install();

private:
    World& world_;
    HttpFront& front_;
    GameCommandSink* gameSink_ = nullptr;  // set before serving, read-only afterwards
    const GamePadSource* padSource_ = nullptr;  // set before serving, read-only afterwards
    std::function<int(int)> dropLive_;     // set before serving, read-only afterwards
};

}  // namespace sim
