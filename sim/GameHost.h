// Owns the arena rooms: one running fight per arena that is open or has a battle. Routes the World's
// battle events to the rooms and the control interface's game messages to the fighters.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "ArenaRoom.h"
#include "Control.h"
#include "PadReport.h"
#include "World.h"

namespace sim {

class GameHost : public WorldListener, public GameCommandSink, public GamePadSource {
public:
    GameHost(World& world, const RoomSettings& settings);
    // "rtmp://host:port/live" (empty: no publishing); room URLs add "/arena<ID>". Before start().
    void setRtmpBase(const std::string& base) { rtmpBase_ = base; }
    ~GameHost() override;
    // Starts the rooms of the arenas open now.
    void start();
    void stop();
    // The room of an arena, created (and started) on first use; null once stopped.
    std::shared_ptr<ArenaRoom> room(int arenaId);
    std::shared_ptr<ArenaRoom> findRoom(int arenaId) const;
    // Control: that arena's publisher leaves the RTMP server for ms; false without its room.
    bool pausePublishing(int arenaId, int ms);
    bool resizePublishing(int arenaId, int width, int height);
    // A new viewer of that arena's live stream: its next frame is a key frame; false without its room.
    bool requestLiveKeyFrame(int arenaId);
    // Control: the sound-and-picture check (SyncCheck.h) in every room, those to come included.
    void setSyncCheck(bool on);
    bool syncCheck() const;

    void arenaChanged(int) override {}
    void arenaBroadcast(int, const LiveMessage&) override {}
    void battleStarted(int arenaId, const Battle& battle) override;
    void battleEnded(int arenaId, int battleId) override;
    int injectGameCommand(int arenaId, int slot, const GameCommand& command) override;
    bool battlePads(int arenaId, BattlePads* out) const override;

private:
    World& world_;
    const RoomSettings settings_;
    std::string rtmpBase_;  // set before start, read-only afterwards
    mutable std::mutex mu_;  // guards rooms_, stopped_ and syncCheck_
    std::map<int, std::shared_ptr<ArenaRoom>> rooms_;
    bool stopped_ = true;
    bool syncCheck_ = false;
};

}  // namespace sim
