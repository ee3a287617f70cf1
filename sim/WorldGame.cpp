// The World: the game side (the fighters' seats, the fight's results).
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Json.h"
#include "WorldInternal.h"

namespace sim {

// Serves the fight itself: it tells which seat an account holds, records the phase and settles the
// result. A battle id is checked under mu_ against the arena's current battle, so a late call
// about a finished fight changes nothing. fighterSlot also demands the account's non-empty login
// token and gives -1 on any mismatch. setPhase and endBattle gather their news in an Outbox and
// flush it after the lock is released; endBattle also lets advance seat the next challenger.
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

// Gives 0 when no arena holds this battle, which includes one that endBattle has already
// renumbered or cleared.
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

// A winnerSlot other than 0 or 1 empties both seats, since neither index matches it.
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
                // The running combo lives in the seat, so it lasts only while the winner stays on;
                // the account keeps just the best values.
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
            // The new id makes late calls about the old fight fail their check, and phase 0 is
            // what lets advance fill the loser's seat.
            b.id = nextBattleId_++;
            b.phase = 0;
            for (Fighter& f : b.fighters) f.support = 0;
        }
        out.change(arenaId);
        advance(*a, out);
    }
    flush(out);
}

}  // namespace sim
