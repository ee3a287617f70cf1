/*
 * Keeps a map from arena id to room under one mutex and builds rooms on demand. A room comes into
 * being in room(), which start() and battleStarted() call; the other per-arena calls look one up
 * with findRoom() and have no effect without it. Before start() and after stop() no room can be
 * created.
 */
#include "GameHost.h"

namespace sim {

GameHost::GameHost(World& world, const RoomSettings& settings)
    : world_(world), settings_(settings), syncCheck_(settings.syncCheck) {}

GameHost::~GameHost() { stop(); }

void GameHost::start() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Cleared before the loop below, since room() returns null while it is set; the lock ends
        // here because room() takes it again.
        stopped_ = false;
    }
    for (const Game& g : world_.games())
        for (const Arena& a : world_.arenas(g.id))
            if (a.status == 1) room(a.id);
}

void GameHost::stop() {
    std::map<int, std::shared_ptr<ArenaRoom>> rooms;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
        // The rooms are taken out under the lock but stopped outside it, so lookups need not wait;
        // a second stop() finds an empty map.
        rooms.swap(rooms_);
    }
    for (auto& r : rooms) r.second->stop();
}

std::shared_ptr<ArenaRoom> GameHost::room(int arenaId) {
    std::shared_ptr<ArenaRoom> r;
    {
        // Lookup and insertion share one lock, so two callers asking for the same new arena get
        // the same room.
        std::lock_guard<std::mutex> lock(mu_);
        if (stopped_) return nullptr;
        auto it = rooms_.find(arenaId);
        if (it != rooms_.end()) return it->second;
        Arena a;
        if (!world_.arena(arenaId, &a)) return nullptr;
        RoomSettings s = settings_;
        // setSyncCheck() takes the same lock, so a new room either starts with the new value or is
        // already in the map it walks.
        s.syncCheck = syncCheck_;
        s.rtmpUrl = rtmpBase_.empty() ? std::string() : rtmpBase_ + "/arena" + std::to_string(arenaId);
        r = std::make_shared<ArenaRoom>(world_, arenaId, s);
        rooms_[arenaId] = r;
    }
    if (settings_.realTime) r->start();
    return r;
}

void GameHost::setSyncCheck(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    syncCheck_ = on;
    for (auto& r : rooms_) r.second->setSyncCheck(on);
}

bool GameHost::syncCheck() const {
    std::lock_guard<std::mutex> lock(mu_);
    return syncCheck_;
}

std::shared_ptr<ArenaRoom> GameHost::findRoom(int arenaId) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = rooms_.find(arenaId);
    return it == rooms_.end() ? nullptr : it->second;
}

bool GameHost::pausePublishing(int arenaId, int ms) {
    auto r = findRoom(arenaId);
    if (!r) return false;
    r->pausePublishing(ms);
    return true;
}

bool GameHost::resizePublishing(int arenaId, int width, int height) {
    auto r = findRoom(arenaId);
    if (!r) return false;
    r->resizePublishing(width, height);
    return true;
}

bool GameHost::requestLiveKeyFrame(int arenaId) {
    auto r = findRoom(arenaId);
    if (!r) return false;
    r->requestLiveKeyFrame();
    return true;
}

void GameHost::battleStarted(int arenaId, const Battle& battle) {
    if (auto r = room(arenaId)) r->battleStarted(battle);
}

void GameHost::battleEnded(int arenaId, int battleId) {
    if (auto r = findRoom(arenaId)) r->battleEnded(battleId);
}

int GameHost::injectGameCommand(int arenaId, int slot, const GameCommand& command) {
    auto r = findRoom(arenaId);
    return r ? r->inject(slot, command) : 0;
}

bool GameHost::battlePads(int arenaId, BattlePads* out) const {
    auto r = findRoom(arenaId);
    return r && r->padReport(out);
}

}  // namespace sim
