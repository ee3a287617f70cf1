#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"

namespace sim {

namespace {

constexpr size_t kRecentCollects = 32;
constexpr size_t kRecentComments = 32;
constexpr size_t kMaxAccounts = 100000;  // a hostile client cannot grow the table without bound
const char* const kNickNames[] = {"Tiger", "Crane", "Mantis", "Viper", "Dragon", "Monkey", "Panda", "Falcon"};

}  // namespace

struct World::Outbox {
    std::vector<int> changed;
    std::vector<std::pair<int, LiveMessage>> broadcasts;
    std::vector<std::pair<int, Battle>> started;
    std::vector<std::pair<int, int>> ended;
    void change(int arenaId) {
        if (std::find(changed.begin(), changed.end(), arenaId) == changed.end()) changed.push_back(arenaId);
    }
};

World::World() : rng_(std::random_device{}()) {
    games_ = {{1, 1, "Street Brawl"}, {2, 2, "Kart Rush"}, {3, 0, "Puzzle Tower"}};
    struct Seed { int id; int region; const char* regionName; const char* name; int status; int hot; int coin; };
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
const Arena* World::findArena(int arenaId) const { return const_cast<World*>(this)->findArena(arenaId); }

Account* World::findAccount(int accountId) {
    if (accountId <= 0) return nullptr;
    for (Account& a : accounts_)
        if (a.id == accountId) return &a;
    return nullptr;
}
const Account* World::findAccount(int accountId) const { return const_cast<World*>(this)->findAccount(accountId); }

std::string World::newToken() {
    char buf[33];
    uint64_t a = rng_(), b = rng_();
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buf;
}

std::string World::makeNickname() {
    char buf[32];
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

std::string World::pictureUrlLocked(const std::string& path) const {
    return "http://" + endpoints_.host + ":" + std::to_string(endpoints_.web) + "/pic/" + path;
}

std::string World::liveUrlLocked(int arenaId) const {
    return "rtmp://" + endpoints_.host + ":" + std::to_string(endpoints_.rtmp) + "/live/arena" + std::to_string(arenaId);
}

// ---------------------------------------------------------------- web side

bool World::login(const std::string& deviceId, bool autoNew, LoginReply* out) {
    std::lock_guard<std::mutex> lock(mu_);
    Account* acc = nullptr;
    for (Account& a : accounts_)
        if (!a.bot && a.deviceId == deviceId) acc = &a;
    out->created = false;
    if (!acc) {
        if (!autoNew || accounts_.size() >= kMaxAccounts) return false;
        Account a;
        a.id = nextAccountId_++;
        a.deviceId = deviceId;
        a.nickname = makeNickname();
        a.avatar = pictureUrlLocked("avatar/" + std::to_string(a.id % 8) + ".png");
        accounts_.push_back(a);
        acc = &accounts_.back();
        out->created = true;
    }
    acc->token = newToken();
    out->account = *acc;
    return true;
}

bool World::checkToken(const std::string& deviceId, const std::string& token, Account* out) const {
    if (deviceId.empty() || token.empty()) return false;
    std::lock_guard<std::mutex> lock(mu_);
    for (const Account& a : accounts_) {
        if (!a.bot && a.deviceId == deviceId) {
            if (a.token != token) return false;
            if (out) *out = a;
            return true;
        }
    }
    return false;
}

bool utf8Length(const std::string& text, size_t* length) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += len;
        ++n;
    }
    *length = n;
    return true;
}

bool World::setNickname(int accountId, const std::string& nickname, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (Account* acc = findAccount(accountId)) {
            ++acc->nickRequests;
            acc->lastNickRequest = nickname.substr(0, 4 * kMaxNicknameBytes);
        }
    }
    size_t chars = 0;
    bool blank = std::all_of(nickname.begin(), nickname.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (nickname.empty() || blank) {
        *error = "The nickname must not be empty.";
        return false;
    }
    if (!utf8Length(nickname, &chars)) {
        *error = "The nickname is not valid text.";
        return false;
    }
    if (chars > kMaxNicknameChars || nickname.size() > kMaxNicknameBytes) {
        *error = "The nickname is too long (at most 16 characters).";
        return false;
    }
    if (std::any_of(nickname.begin(), nickname.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        *error = "The nickname holds characters that are not allowed.";
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    Account* acc = findAccount(accountId);
    if (!acc) {
        *error = "Unknown account.";
        return false;
    }
    acc->nickname = nickname;
    return true;
}

std::vector<Game> World::games() const {
    std::lock_guard<std::mutex> lock(mu_);
    return games_;
}

std::vector<Arena> World::arenas(int gameId) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Arena> out;
    for (const Arena& a : arenas_)
        if (a.gameId == gameId) out.push_back(a);
    return out;
}

bool World::arena(int arenaId, Arena* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Arena* a = findArena(arenaId);
    if (!a) return false;
    *out = *a;
    return true;
}

bool World::account(int accountId, Account* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Account* a = findAccount(accountId);
    if (!a) return false;
    *out = *a;
    return true;
}

int World::accountOfDevice(const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Account& a : accounts_)
        if (!a.bot && !deviceId.empty() && a.deviceId == deviceId) return a.id;
    return 0;
}

std::vector<Account> World::ranking(int /*gameId*/, bool byCombo, size_t limit) const {
    // One fighting game holds every account's record.
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Account> all = accounts_;
    std::stable_sort(all.begin(), all.end(), [byCombo](const Account& x, const Account& y) {
        return byCombo ? x.maxCombo > y.maxCombo : x.totalWins > y.totalWins;
    });
    if (all.size() > limit) all.resize(limit);
    return all;
}

WebFailure World::takeWebFailure(WebOp op) {
    std::lock_guard<std::mutex> lock(mu_);
    WebFailure& f = webFailures_[static_cast<size_t>(op)];
    WebFailure copy = f;
    if (f.mode != WebFailure::Mode::None && f.remaining > 0 && --f.remaining == 0) f = WebFailure();
    return copy;
}

void World::setWebFailure(WebOp op, const WebFailure& failure) {
    std::lock_guard<std::mutex> lock(mu_);
    webFailures_[static_cast<size_t>(op)] = failure;
}

UpdateOffer World::updateOffer() const {
    std::lock_guard<std::mutex> lock(mu_);
    return update_;
}

void World::setUpdateOffer(const UpdateOffer& offer) {
    std::lock_guard<std::mutex> lock(mu_);
    update_ = offer;
}

void World::countCollect(const std::string& body) {
    std::lock_guard<std::mutex> lock(mu_);
    ++collectCount_;
    recentCollects_.push_back(body.substr(0, 2048));
    if (recentCollects_.size() > kRecentCollects) recentCollects_.erase(recentCollects_.begin());
}

void World::countPackageDownload() {
    std::lock_guard<std::mutex> lock(mu_);
    ++packageDownloads_;
}

int World::collectCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return collectCount_;
}

std::vector<std::string> World::recentCollects() const {
    std::lock_guard<std::mutex> lock(mu_);
    return recentCollects_;
}

// ---------------------------------------------------------------- live side

bool World::inBattle(const Arena& arena, int accountId) const {
    return arena.hasBattle && (arena.battle.fighters[0].accountId == accountId ||
                               arena.battle.fighters[1].accountId == accountId);
}

void World::advance(Arena& arena, Outbox& out) {
    if (arena.status != 1 || arena.queue.empty()) return;
    if (!arena.hasBattle) {
        arena.hasBattle = true;
        arena.battle = Battle();
        arena.battle.id = nextBattleId_++;
    } else if (arena.battle.phase != 0) {
        return;  // a fight runs: the queue waits for its end
    }
    Battle& b = arena.battle;
    bool filled = false;
    for (Fighter& f : b.fighters) {
        if (f.accountId > 0 || arena.queue.empty()) continue;
        f = Fighter();
        f.accountId = arena.queue.front();
        arena.queue.erase(arena.queue.begin());
        if (const Account* acc = findAccount(f.accountId)) f.totalWins = acc->totalWins;
        filled = true;
    }
    if (!filled) return;
    // Fighters called (phase 0); a second fighter joining a called battle keeps its id.
    out.started.emplace_back(arena.id, b);
    out.change(arena.id);
}

template <class Body>
int World::liveRequest(LiveOp op, std::string* msg, Body&& body) {
    Outbox out;
    int code = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const Refusal& r = refusals_[static_cast<size_t>(op)];
        if (r.on) {
            *msg = r.msg;
            code = r.code;
        } else {
            code = body(out);
        }
    }
    flush(out);
    return code;
}

int World::switchArena(int accountId, int arenaId, std::string* msg) {
    return liveRequest(LiveOp::Switch, msg, [&](Outbox&) {
        if (!findArena(arenaId) || !findAccount(accountId)) {
            *msg = "no such arena";
            return 404;
        }
        return 0;
    });
}

int World::joinQueue(int accountId, int arenaId, std::string* msg) {
    return liveRequest(LiveOp::Join, msg, [&](Outbox& out) {
        Arena* a = findArena(arenaId);
        if (!a || !findAccount(accountId)) {
            *msg = "no such arena";
            return 404;
        }
        if (a->status != 1) {
            *msg = "the arena is not open";
            return 2;
        }
        if (inBattle(*a, accountId) || std::find(a->queue.begin(), a->queue.end(), accountId) != a->queue.end()) {
            *msg = "already signed up";
            return 3;
        }
        if (a->queue.size() >= kMaxQueue) {
            *msg = "the queue is full";
            return 4;
        }
        a->queue.push_back(accountId);
        out.change(arenaId);
        advance(*a, out);
        return 0;
    });
}

int World::leaveQueue(int accountId, int arenaId, std::string* msg) {
    return liveRequest(LiveOp::Leave, msg, [&](Outbox& out) {
        Arena* a = findArena(arenaId);
        if (!a) {
            *msg = "no such arena";
            return 404;
        }
        auto it = std::find(a->queue.begin(), a->queue.end(), accountId);
        if (it == a->queue.end()) {
            *msg = "not in the queue";
            return 5;
        }
        a->queue.erase(it);
        out.change(arenaId);
        return 0;
    });
}

int World::support(int accountId, int arenaId, int slot, std::string* msg) {
    return liveRequest(LiveOp::Support, msg, [&](Outbox& out) {
        Arena* a = findArena(arenaId);
        if (!a || !findAccount(accountId)) {
            *msg = "no such arena";
            return 404;
        }
        if (slot < 0 || slot > 1 || !a->hasBattle || a->battle.fighters[slot].accountId <= 0) {
            *msg = "no such fighter";
            return 6;
        }
        Fighter& f = a->battle.fighters[slot];
        ++f.support;
        LiveMessage m;
        m.type = 11;
        m.a = slot + 1;  // the player as the protocol numbers it: 1 P1, 2 P2
        m.text = findAccount(accountId)->nickname;  // the supporter
        m.b = f.support;
        out.broadcasts.emplace_back(arenaId, m);
        out.change(arenaId);
        *msg = "ok";
        return 0;
    });
}

void World::comment(int accountId, int arenaId, int value, const std::string& text, int type) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const Account* acc = findAccount(accountId);
        if (!acc || !findArena(arenaId)) return;
        ReceivedComment r;
        r.accountId = accountId;
        r.arenaId = arenaId;
        r.value = value;
        r.type = type;
        r.text = text.substr(0, kMaxCommentBytes);
        received_.push_back(r);
        if (received_.size() > kRecentComments) received_.erase(received_.begin());
        LiveMessage m;
        m.type = 12;
        Comment c;
        c.kind = 2;
        c.value = value;
        c.colour = 0xffffff;
        c.text = acc->nickname + ": " + text.substr(0, kMaxCommentBytes);
        m.comments.push_back(c);
        m.a = accountId;  // the live server gives the sender its own copy as kind 1
        out.broadcasts.emplace_back(arenaId, m);
    }
    flush(out);
}

void World::viewerGone(int accountId, int arenaId) {
    std::string ignored;
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a) return;
        auto it = std::find(a->queue.begin(), a->queue.end(), accountId);
        if (it == a->queue.end()) return;
        a->queue.erase(it);
        out.change(arenaId);
    }
    flush(out);
}

int World::rankOf(int totalWins) const {
    // 1 + the accounts with more wins: ties share a rank.
    int better = 0;
    for (const Account& a : accounts_)
        if (a.totalWins > totalWins) ++better;
    return better + 1;
}

std::string World::arenaJson(int arenaId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Arena* a = findArena(arenaId);
    if (!a) return "{}";
    rapidjson::StringBuffer sb;
    JsonWriter w(sb);
    std::string live = liveUrlLocked(a->id);
    w.StartObject();
    w.Key("arena");
    w.StartObject();
    w.Key("arena");
    w.StartObject();
    jsonKeyInt(w, "status", a->status);
    jsonKeyStr(w, "fluent_live_url", live);
    jsonKeyStr(w, "live_url", live);
    jsonKeyStr(w, "hd_live_url", live);
    jsonKeyStr(w, "gs_ip", endpoints_.host);
    jsonKeyInt(w, "bitrate", a->bitrate);
    jsonKeyInt(w, "game_id", a->gameId);
    jsonKeyInt(w, "gs_port", endpoints_.gsTcp);
    w.EndObject();
    w.Key("queue");
    w.StartArray();
    for (int id : a->queue) {
        const Account* acc = findAccount(id);
        w.StartObject();
        jsonKeyInt(w, "account_id", id);
        jsonKeyStr(w, "account_name", acc ? acc->nickname : std::string());
        jsonKeyStr(w, "avatar", acc ? acc->avatar : std::string());
        w.EndObject();
    }
    w.EndArray();
    // Always sent, so that every snapshot refreshes the screens; no battle reads as id 0, no fighters.
    w.Key("battle");
    w.StartObject();
    jsonKeyInt(w, "id", a->hasBattle ? a->battle.id : 0);
    jsonKeyInt(w, "phase", a->hasBattle ? a->battle.phase : 0);
    w.Key("player");
    w.StartArray();
    if (a->hasBattle) {
        for (const Fighter& f : a->battle.fighters) {
            const Account* acc = findAccount(f.accountId);
            w.StartObject();
            jsonKeyInt(w, "status", f.accountId > 0 ? f.state : -1);
            jsonKeyInt(w, "account_id", f.accountId);
            jsonKeyStr(w, "account_name", acc ? acc->nickname : std::string());
            jsonKeyStr(w, "avatar", acc ? acc->avatar : std::string());
            jsonKeyInt(w, "rank", f.rank > 0 || f.accountId <= 0 ? f.rank : rankOf(f.totalWins));
            jsonKeyInt(w, "total_wins", f.totalWins);
            jsonKeyInt(w, "support", f.support);
            jsonKeyInt(w, "cur_combo_num", f.curCombo);
            w.EndObject();
        }
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return sb.GetString();
}

void World::setRefusal(LiveOp op, const Refusal& refusal) {
    std::lock_guard<std::mutex> lock(mu_);
    refusals_[static_cast<size_t>(op)] = refusal;
}

// ---------------------------------------------------------------- game side

int World::fighterSlot(int arenaId, int battleId, int accountId, const std::string& token) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Arena* a = findArena(arenaId);
    const Account* acc = findAccount(accountId);
    if (!a || !acc || acc->token.empty() || acc->token != token) return -1;
    if (!a->hasBattle || a->battle.id != battleId) return -1;
    for (int i = 0; i < 2; ++i)
        if (a->battle.fighters[i].accountId == accountId) return i;
    return -1;
}

int World::arenaOfBattle(int battleId) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Arena& a : arenas_)
        if (a.hasBattle && a.battle.id == battleId) return a.id;
    return 0;
}

void World::setPhase(int arenaId, int battleId, int phase) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a || !a->hasBattle || a->battle.id != battleId || a->battle.phase == phase) return;
        a->battle.phase = phase;
        out.change(arenaId);
    }
    flush(out);
}

void World::endBattle(int arenaId, int battleId, int winnerSlot, const std::string& resultText) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a || !a->hasBattle || a->battle.id != battleId) return;
        Battle& b = a->battle;
        for (int i = 0; i < 2; ++i) {
            Fighter& f = b.fighters[i];
            Account* acc = findAccount(f.accountId);
            if (i == winnerSlot && f.accountId > 0) {
                ++f.curCombo;
                if (acc) {
                    // The account's own count: the fighter's copy may be stale (a win elsewhere meanwhile).
                    f.totalWins = ++acc->totalWins;
                    acc->maxCombo = std::max(acc->maxCombo, f.curCombo);
                    acc->todayCombo = std::max(acc->todayCombo, f.curCombo);
                } else {
                    ++f.totalWins;
                }
            } else {
                f = Fighter();
            }
        }
        out.ended.emplace_back(arenaId, battleId);
        LiveMessage m;
        m.type = 10;
        m.text = resultText;
        out.broadcasts.emplace_back(arenaId, m);
        // The winner stays only to meet a challenger, in a new fight; with nobody waiting the
        // battle is over for all.
        if (a->queue.empty() || a->status != 1 || (b.fighters[0].accountId <= 0 && b.fighters[1].accountId <= 0)) {
            a->hasBattle = false;
            a->battle = Battle();
        } else {
            b.id = nextBattleId_++;
            b.phase = 0;
            for (Fighter& f : b.fighters) f.support = 0;
        }
        out.change(arenaId);
        advance(*a, out);
    }
    flush(out);
}

// ---------------------------------------------------------------- control

bool World::setArenaFields(int arenaId, const std::function<void(Arena&)>& edit) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a) return false;
        edit(*a);
        if (a->queue.size() > kMaxQueue) a->queue.resize(kMaxQueue);
        out.change(arenaId);
    }
    flush(out);
    return true;
}

bool World::setBattle(int arenaId, const Battle* battle) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a) return false;
        int oldId = a->hasBattle ? a->battle.id : 0;
        if (battle) {
            Battle b = *battle;
            if (b.id <= 0) b.id = nextBattleId_++;
            nextBattleId_ = std::max(nextBattleId_, b.id + 1);
            // A fighter is no longer in the queue.
            for (const Fighter& f : b.fighters) {
                auto it = std::find(a->queue.begin(), a->queue.end(), f.accountId);
                if (f.accountId > 0 && it != a->queue.end()) a->queue.erase(it);
            }
            a->hasBattle = true;
            a->battle = b;
            if (oldId && oldId != b.id) out.ended.emplace_back(arenaId, oldId);
            if (oldId != b.id) out.started.emplace_back(arenaId, b);
        } else {
            a->hasBattle = false;
            a->battle = Battle();
            if (oldId) out.ended.emplace_back(arenaId, oldId);
        }
        out.change(arenaId);
    }
    flush(out);
    return true;
}

bool World::setQueue(int arenaId, const std::vector<int>& accountIds) {
    return setArenaFields(arenaId, [&](Arena& a) { a.queue = accountIds; });
}

void World::broadcast(int arenaId, const LiveMessage& message) {
    Outbox out;
    out.broadcasts.emplace_back(arenaId, message);
    flush(out);
}

int World::createAccount(const std::string& nickname, bool bot) {
    std::lock_guard<std::mutex> lock(mu_);
    if (accounts_.size() >= kMaxAccounts) return 0;
    Account a;
    a.id = nextAccountId_++;
    a.nickname = nickname.empty() ? makeNickname() : nickname.substr(0, kMaxNicknameBytes);
    a.avatar = pictureUrlLocked("avatar/" + std::to_string(a.id % 8) + ".png");
    a.bot = bot;
    if (!bot) {
        // A test's stand-in viewer: it can log in to the live and game servers with this token.
        a.deviceId = "sim-account-" + std::to_string(a.id);
        a.token = newToken();
    }
    accounts_.push_back(a);
    return a.id;
}

bool World::editAccount(int accountId, const std::function<void(Account&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    Account* acc = findAccount(accountId);
    if (!acc) return false;
    edit(*acc);
    return true;
}

std::vector<int> World::botAccounts() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<int> ids;
    for (const Account& a : accounts_)
        if (a.bot) ids.push_back(a.id);
    return ids;
}

std::string World::stateJson() const {
    std::lock_guard<std::mutex> lock(mu_);
    rapidjson::StringBuffer sb;
    JsonWriter w(sb);
    w.StartObject();
    w.Key("accounts");
    w.StartArray();
    for (const Account& a : accounts_) {
        w.StartObject();
        jsonKeyInt(w, "id", a.id);
        jsonKeyStr(w, "device_id", a.deviceId);
        jsonKeyStr(w, "nickname", a.nickname);
        jsonKeyStr(w, "token", a.token);
        jsonKeyInt(w, "total_wins", a.totalWins);
        jsonKeyInt(w, "max_combo", a.maxCombo);
        jsonKeyInt(w, "nick_requests", a.nickRequests);
        jsonKeyStr(w, "last_nick_request", a.lastNickRequest);
        w.Key("bot");
        w.Bool(a.bot);
        w.EndObject();
    }
    w.EndArray();
    w.Key("arenas");
    w.StartArray();
    for (const Arena& a : arenas_) {
        w.StartObject();
        jsonKeyInt(w, "id", a.id);
        jsonKeyInt(w, "status", a.status);
        w.Key("queue");
        w.StartArray();
        for (int id : a.queue) w.Int(id);
        w.EndArray();
        if (a.hasBattle) {
            w.Key("battle");
            w.StartObject();
            jsonKeyInt(w, "id", a.battle.id);
            jsonKeyInt(w, "phase", a.battle.phase);
            w.Key("fighters");
            w.StartArray();
            for (const Fighter& f : a.battle.fighters) {
                w.StartObject();
                jsonKeyInt(w, "account_id", f.accountId);
                jsonKeyInt(w, "state", f.state);
                jsonKeyInt(w, "support", f.support);
                jsonKeyInt(w, "cur_combo_num", f.curCombo);
                jsonKeyInt(w, "total_wins", f.totalWins);
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndArray();
    w.Key("comments");
    w.StartArray();
    for (const ReceivedComment& c : received_) {
        w.StartObject();
        jsonKeyInt(w, "account_id", c.accountId);
        jsonKeyInt(w, "arena_id", c.arenaId);
        jsonKeyInt(w, "value", c.value);
        jsonKeyInt(w, "type", c.type);
        jsonKeyStr(w, "text", c.text);
        w.EndObject();
    }
    w.EndArray();
    jsonKeyInt(w, "collect_count", collectCount_);
    jsonKeyInt(w, "client_package_downloads", packageDownloads_);
    w.EndObject();
    return sb.GetString();
}

// ---------------------------------------------------------------- names

namespace {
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

bool liveOpFromName(const std::string& name, LiveOp* op) {
    for (size_t i = 0; i < static_cast<size_t>(LiveOp::Count); ++i)
        if (name == kLiveOpNames[i]) {
            *op = static_cast<LiveOp>(i);
            return true;
        }
    return false;
}

}  // namespace sim
