/*
 * Builds the starting games and arenas and supplies what the World's other methods lean on:
 * lookups by id, tokens and nicknames, addresses, operation names and the delivery of changes. A
 * change is made under mu_ and collected in an Outbox, which flush hands to the listeners once the
 * lock is released. The find methods, the generators and the methods ending in Locked take no lock
 * themselves and expect the caller to hold it.
 */
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"
#include "WorldInternal.h"

namespace sim {

namespace {
const char* const kNickNames[] = {"Tiger", "Crane", "Mantis", "Viper", "Dragon", "Monkey", "Panda", "Falcon"};
}  // namespace

World::World() : rng_(std::random_device{}()) {
    games_ = {{1, 1, "Street Brawl"}, {2, 2, "Kart Rush"}, {3, 0, "Puzzle Tower"}};
    struct Seed { int id; int region; const char* regionName; const char* name; int status; int hot; int coin; };
    // Between them the rows hold every status from 0 to 5.
    const Seed seeds[] = {
        {101, 1, "East", "Dragon Hall", 1, 120, 0},
        {102, 1, "East", "Tiger Dojo", 1, 85, 10},
        {103, 1, "East", "Night Market", 0, 0, 0},
        {104, 2, "West", "Harbour Ring", 2, 12, 5},
        {105, 2, "West", "Old Temple", 3, 40, 0},
        {106, 2, "West", "Sky Arena", 4, 0, 20},
        {107, 2, "West", "Crowd Pit", 5, 999, 0},
    };
    for (const Seed& s : seeds) {
        Arena a;
        a.id = s.id;
        // All the seeded arenas belong to the first game; the other two start with none.
        a.gameId = 1;
        a.regionId = s.region;
        a.regionName = s.regionName;
        a.name = s.name;
        a.status = s.status;
        a.hot = s.hot;
        a.coin = s.coin;
        a.rule = std::string("Welcome to ") + s.name + ". Two fighters, one round of 60 seconds. "
                 "The winner stays and meets the next challenger from the queue. "
                 "Cheer for your fighter; be kind in the comments.";
        arenas_.push_back(a);
    }
}

void World::addListener(WorldListener* listener) { listeners_.push_back(listener); }

void World::setEndpoints(const Endpoints& endpoints) {
    std::lock_guard<std::mutex> lock(mu_);
    endpoints_ = endpoints;
}

Endpoints World::endpoints() const {
    std::lock_guard<std::mutex> lock(mu_);
    return endpoints_;
}

// Must be called after mu_ is released: std::mutex is not recursive, so a listener calling back
// into the World would deadlock.
void World::flush(Outbox& out) {
    // An old battle's end goes out before its successor's start: a listener that clears the arena
    // on the end would otherwise clear the new battle too.
    for (auto& e : out.ended)
        for (WorldListener* l : listeners_) l->battleEnded(e.first, e.second);
    for (auto& s : out.started)
        for (WorldListener* l : listeners_) l->battleStarted(s.first, s.second);
    for (int id : out.changed)
        for (WorldListener* l : listeners_) l->arenaChanged(id);
    for (auto& b : out.broadcasts)
        for (WorldListener* l : listeners_) l->arenaBroadcast(b.first, b.second);
}

Arena* World::findArena(int arenaId) {
    for (Arena& a : arenas_)
        if (a.id == arenaId) return &a;
    return nullptr;
}
// The cast lets both overloads share one search; it holds as long as the other overload only
// reads.
const Arena* World::findArena(int arenaId) const { return const_cast<World*>(this)->findArena(arenaId); }

// The pointer leads into accounts_, so it is good only while the lock is held and until an account
// is added, which may move the vector. Ids of zero or less mean nobody.
Account* World::findAccount(int accountId) {
    if (accountId <= 0) return nullptr;
    for (Account& a : accounts_)
        if (a.id == accountId) return &a;
    return nullptr;
}
const Account* World::findAccount(int accountId) const { return const_cast<World*>(this)->findAccount(accountId); }

std::string World::newToken() {
    // Two 64-bit numbers of 16 hex digits each make 32 characters, plus the terminator.
    char buf[33];
    uint64_t a = rng_(), b = rng_();
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buf;
}

std::string World::makeNickname() {
    char buf[32];
    // The 8 must match the length of kNickNames. The number is padded to three digits: Tiger and 7
    // give "Tiger007".
    std::snprintf(buf, sizeof buf, "%s%03u", kNickNames[rng_() % 8], static_cast<unsigned>(rng_() % 1000));
    return buf;
}

std::string World::pictureUrl(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    return pictureUrlLocked(path);
}

std::string World::liveUrl(int arenaId) const {
    std::lock_guard<std::mutex> lock(mu_);
    return liveUrlLocked(arenaId);
}

// For callers that already hold mu_, such as createAccount; pictureUrl would lock it a second
// time.
std::string World::pictureUrlLocked(const std::string& path) const {
    return "http://" + endpoints_.host + ":" + std::to_string(endpoints_.web) + "/pic/" + path;
}

std::string World::liveUrlLocked(int arenaId) const {
    return "rtmp://" + endpoints_.host + ":" + std::to_string(endpoints_.rtmp) + "/live/arena" + std::to_string(arenaId);
}

// ---------------------------------------------------------------- names

namespace {
// Indexed by the value of WebOp, so the order must follow the enum. These names differ from the
// "a" values that WebApi matches.
const char* const kWebOpNames[] = {"login", "set_nick_name", "get_game_list", "get_arena_list",
                                   "get_user_info_on_arena", "get_arena_rules", "get_game_rank", "client_ver"};
const char* const kLiveOpNames[] = {"switch", "join", "leave", "support"};
}  // namespace

const char* webOpName(WebOp op) { return kWebOpNames[static_cast<size_t>(op)]; }

bool webOpFromName(const std::string& name, WebOp* op) {
    for (size_t i = 0; i < static_cast<size_t>(WebOp::Count); ++i)
        if (name == kWebOpNames[i]) {
            *op = static_cast<WebOp>(i);
            return true;
        }
    return false;
}

const char* liveOpName(LiveOp op) { return kLiveOpNames[static_cast<size_t>(op)]; }

// An unknown name returns false and leaves *op untouched.
bool liveOpFromName(const std::string& name, LiveOp* op) {
    for (size_t i = 0; i < static_cast<size_t>(LiveOp::Count); ++i)
        if (name == kLiveOpNames[i]) {
            *op = static_cast<LiveOp>(i);
            return true;
        }
    return false;
}

}  // namespace sim
