// The World: the live side (switch, queue, support, comments, battles from the queue).
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"
#include "WorldInternal.h"

namespace sim {

// Moves accounts from an arena's queue into its battle, relays support and comments, and writes
// the arena's state as JSON. Switching, joining, leaving and supporting go through liveRequest,
// which holds mu_ while the body edits the arena and fills an Outbox, then flushes it after
// unlocking. joinQueue calls advance to seat whoever is next, and inBattle keeps a seated account
// from signing up again. inBattle, advance and rankOf take no lock themselves: the caller must
// hold mu_.
bool World::inBattle(const Arena& arena, int accountId) const {
    return arena.hasBattle && (arena.battle.fighters[0].accountId == accountId ||
                               arena.battle.fighters[1].accountId == accountId);
}

// Seats waiting accounts, front of the queue first, and announces the battle. With queue [7, 9]
// and no battle, 7 takes seat 0 and 9 takes seat 1 in one call. With [7] alone the battle is
// announced half empty, and a later join of 9 fills seat 1 and announces it again.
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
        // Reset first, so that nothing of the seat's earlier state reaches the newcomer.
        f = Fighter();
        f.accountId = arena.queue.front();
        arena.queue.erase(arena.queue.begin());
        // The seat holds its own copy of the wins; endBattle refreshes it from the account when
        // this fighter wins.
        if (const Account* acc = findAccount(f.accountId)) f.totalWins = acc->totalWins;
        filled = true;
    }
    // Both seats were taken already: without this return each further join would announce the same
    // battle again.
    if (!filled) return;
    // Fighters called (phase 0); a second fighter joining a called battle keeps its id.
    out.started.emplace_back(arena.id, b);
    out.change(arena.id);
}

// Runs a request's body under the lock, unless a refusal is set for this operation: then the arena
// stays untouched and the caller gets the set message and code. The flush must come after the
// unlock, because a listener that calls back into the World would otherwise lock mu_ twice on one
// thread, which std::mutex does not allow.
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

// Checks that both ids exist and changes no state, so its outbox stays empty.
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
        // advance takes an account out of the queue when it seats it, so both places must be
        // searched.
        if (inBattle(*a, accountId) || std::find(a->queue.begin(), a->queue.end(), accountId) != a->queue.end()) {
            *msg = "already signed up";
            return 3;
        }
        if (a->queue.size() >= kMaxQueue) {
            *msg = "the queue is full";
            return 4;
        }
        // Each signup passes through the queue even when a seat is free; advance takes it out
        // again at once if its turn has come.
        a->queue.push_back(accountId);
        out.change(arenaId);
        advance(*a, out);
        return 0;
    });
}

// An account already called to a seat is no longer queued, so it gets 5 and keeps the seat.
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
        // The range test comes first because it guards the array index at the end of the
        // condition.
        if (slot < 0 || slot > 1 || !a->hasBattle || a->battle.fighters[slot].accountId <= 0) {
            *msg = "no such fighter";
            return 6;
        }
        Fighter& f = a->battle.fighters[slot];
        // Counted per seat and fight: endBattle sets it back to 0 when the winner stays on.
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

// Works without liveRequest, so no refusal is consulted and there is no result: a comment from an
// unknown account or to an unknown arena is dropped silently.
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
        // Keeps the newest 32 comments; the 33rd pushes out the oldest.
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

// Drops a departed viewer from the queue. It does not go through liveRequest, so a refusal set for
// leaving cannot keep the viewer waiting there. A fighter's seat is left alone.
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

// With wins of 9, 7, 7 and 3, both sevens get rank 2 and the three gets rank 4. Bots in the table
// count too.
int World::rankOf(int totalWins) const {
    // 1 + the accounts with more wins: ties share a rank.
    int better = 0;
    for (const Account& a : accounts_)
        if (a.totalWins > totalWins) ++better;
    return better + 1;
}

// Builds the whole snapshot under one lock, so queue, seats and names belong to the same moment.
// An unknown arena gives an empty object.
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
        // An id whose account is not found still gets its entry, with empty texts, so the queue
        // positions stay right.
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
        // Both seats are written, an empty one with status -1, so the index in the array is the
        // slot.
        for (const Fighter& f : a->battle.fighters) {
            const Account* acc = findAccount(f.accountId);
            w.StartObject();
            jsonKeyInt(w, "status", f.accountId > 0 ? f.state : -1);
            jsonKeyInt(w, "account_id", f.accountId);
            jsonKeyStr(w, "account_name", acc ? acc->nickname : std::string());
            jsonKeyStr(w, "avatar", acc ? acc->avatar : std::string());
            // A positive rank stored in the seat is used as it is, and an empty seat shows its
            // stored value. Otherwise the rank is worked out: stored rank 0 and 7 wins, with one
            // account above 7, gives 2.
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

// Applies to each later request of this kind until another call replaces it.
void World::setRefusal(LiveOp op, const Refusal& refusal) {
    std::lock_guard<std::mutex> lock(mu_);
    refusals_[static_cast<size_t>(op)] = refusal;
}

}  // namespace sim
