// The World: what the control interface sets and the state report.
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"
#include "WorldInternal.h"

namespace sim {

// The edit runs under mu_, so it must not call World methods that take the lock. Listeners are
// told afterwards, whether or not the edit altered anything; an unknown arena returns false and
// tells nobody.
bool World::setArenaFields(int arenaId, const std::function<void(Arena&)>& edit) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a) return false;
        edit(*a);
        // The edit may have set a queue of any length; the cut keeps the entries at the head.
        if (a->queue.size() > kMaxQueue) a->queue.resize(kMaxQueue);
        out.change(arenaId);
    }
    flush(out);
    return true;
}

// Works out from the old and the new id what the listeners hear. Replacing battle 4 by a new one
// tells the end of 4 and the start of the new one; giving the same id again swaps the data in
// place and tells only arenaChanged.
bool World::setBattle(int arenaId, const Battle* battle) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Arena* a = findArena(arenaId);
        if (!a) return false;
        // Zero stands for no battle.
        int oldId = a->hasBattle ? a->battle.id : 0;
        if (battle) {
            Battle b = *battle;
            // An id of zero or less asks for the next free number, and the line below keeps the
            // counter above any id given by the caller. With the counter at 5, id 0 becomes 5 and
            // the counter 6; id 9 stays 9 and the counter becomes 10.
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

// Goes through setArenaFields, so the list is cut to kMaxQueue and the viewers are told. This call
// itself moves nobody into a free fighter slot.
bool World::setQueue(int arenaId, const std::vector<int>& accountIds) {
    return setArenaFields(arenaId, [&](Arena& a) { a.queue = accountIds; });
}

// Takes no lock, because it touches only its own Outbox and the listener list.
void World::broadcast(int arenaId, const LiveMessage& message) {
    Outbox out;
    out.broadcasts.emplace_back(arenaId, message);
    flush(out);
}

int World::createAccount(const std::string& nickname, bool bot) {
    std::lock_guard<std::mutex> lock(mu_);
    // Zero reports that the limit is reached; it cannot be mistaken for an account, since ids
    // count up from 1001.
    if (accounts_.size() >= kMaxAccounts) return 0;
    Account a;
    a.id = nextAccountId_++;
    a.nickname = nickname.empty() ? makeNickname() : nickname.substr(0, kMaxNicknameBytes);
    // Spreads the accounts over eight pictures: 1001 % 8 is 1, giving "avatar/1.png". The full
    // address is stored with the account, so it keeps the endpoints in force at this moment.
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

// The edit runs under mu_ and must not call back into the World. No listener is told, so a changed
// record shows when it is next read.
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

// The whole report is written under one lock, so accounts, queues and battles belong to the same
// moment. Public methods that lock mu_ must not be called in here.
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
        // An arena without a battle has no "battle" key at all, so a reader has to test for it.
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

}  // namespace sim
