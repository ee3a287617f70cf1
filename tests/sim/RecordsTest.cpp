// Records as a living arena keeps them: every win counts on the account, whatever arena it came
// from; the bots arrive with a history and win and lose from there; the ranking names each head.
#include <map>
#include <set>

#include "Bots.h"
#include "SimFixture.h"

namespace simtest {
namespace {

class RecordsTest : public SimFixture {
protected:
    int account(const std::string& nick, int wins) {
        ApiReply r = control("account", R"({"nickname":")" + nick + R"(","total_wins":)" + std::to_string(wins) + "}");
        return r.ret() == 0 ? r.doc["id"].GetInt() : 0;
    }
    // The win ranking as the client reads it: account id -> (total wins, avatar).
    std::map<int, std::pair<int, std::string>> ranking() {
        std::string token = login("records-viewer");
        ApiReply r = get("m=Arena&a=get_account_rank&deviceid=records-viewer&logintoken=" + token + "&game_id=1");
        std::map<int, std::pair<int, std::string>> out;
        if (r.ret() != 0) return out;
        for (const auto& row : r.doc["account_total_win"]["total_wins"].GetArray())
            out[row["account_id"].GetInt()] = {row["total_wins"].GetInt(), row["avatar"].GetString()};
        return out;
    }
};

TEST_F(RecordsTest, WinsInTwoArenasAtOnceBothCountOnTheAccount) {
    int champ = account("Champ", 5), a = account("Alpha", 0), b = account("Beta", 0);
    ASSERT_GT(champ * a * b, 0);
    // Both battles take the champion's record as it is now (5 wins).
    for (auto arena : {std::make_pair(101, a), std::make_pair(102, b)})
        ASSERT_EQ(control("battle", R"({"arena_id":)" + std::to_string(arena.first) + R"(,"id":)" +
                                        std::to_string(900 + arena.first) + R"(,"phase":1,"fighters":[{"account_id":)" +
                                        std::to_string(champ) + R"(},{"account_id":)" + std::to_string(arena.second) + "}]}")
                      .ret(),
                  0);
    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":0})").ret(), 0);
    ASSERT_EQ(control("end_battle", R"({"arena_id":102,"winner":0})").ret(), 0);
    sim::Account acc;
    ASSERT_TRUE(world().account(champ, &acc));
    EXPECT_EQ(acc.totalWins, 7);
    auto rows = ranking();
    ASSERT_TRUE(rows.count(champ));
    EXPECT_EQ(rows[champ].first, 7);
    EXPECT_EQ(rows[champ].second, acc.avatar);
    EXPECT_FALSE(acc.avatar.empty());
}

TEST_F(RecordsTest, BotsComeWithAHistoryAndFightInOneArenaAtATime) {
    sim::Bots bots(world());
    bots.addBots(6);
    auto before = ranking();
    std::set<int> wins;
    for (const auto& row : before) {
        if (row.first != world().accountOfDevice("records-viewer")) wins.insert(row.second.first);
        EXPECT_FALSE(row.second.second.empty()) << "a head for " << row.first;
    }
    EXPECT_GE(wins.size(), 5u) << "the bots' records differ";
    EXPECT_EQ(wins.count(0), 0u) << "no bot without a win";

    // Fights come and go while the bots act; none is ever a fighter in two arenas.
    std::map<int, int> wonBy;  // bot -> wins given here
    for (int step = 0; step < 400; ++step) {
        bots.act(1);
        std::map<int, int> fighting;
        for (int arenaId : {101, 102}) {
            sim::Arena arena;
            ASSERT_TRUE(world().arena(arenaId, &arena));
            if (!arena.hasBattle) continue;
            for (const sim::Fighter& f : arena.battle.fighters)
                if (f.accountId > 0) ++fighting[f.accountId];
            if (step % 7 == 0 && arena.battle.fighters[0].accountId > 0) {
                ++wonBy[arena.battle.fighters[0].accountId];
                world().endBattle(arenaId, arena.battle.id, 0, "P1 wins");
            }
        }
        for (const auto& f : fighting) ASSERT_EQ(f.second, 1) << "bot " << f.first << " at step " << step;
    }
    ASSERT_FALSE(wonBy.empty());
    auto after = ranking();
    for (const auto& w : wonBy) {
        ASSERT_TRUE(before.count(w.first) && after.count(w.first)) << w.first;
        EXPECT_EQ(after[w.first].first, before[w.first].first + w.second) << "bot " << w.first;
    }
}

}  // namespace
}  // namespace simtest
