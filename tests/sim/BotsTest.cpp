// Bots: they sign up, become fighters, cheer and comment in both kinds and in colours, and every
// viewer of the arena sees it.
#include <set>

#include "Bots.h"
#include "LiveHub.h"
#include "SimFixture.h"

namespace simtest {
namespace {

struct Link : sim::ViewerLink {
    std::mutex mu;
    std::vector<sim::LiveMessage> got;
    void send(const sim::LiveMessage& m) override {
        std::lock_guard<std::mutex> lock(mu);
        got.push_back(m);
    }
};

class BotsTest : public SimFixture {
protected:
    void adjust(sim::Options& o) override { o.snapshotDelayMs = 0; }
};

TEST_F(BotsTest, BotsQueueFightCheerAndComment) {
    std::string token = login("dev-watch");
    auto link = std::make_shared<Link>();
    int h = sim_->liveHub().attach(link, world().accountOfDevice("dev-watch"));
    std::string msg;
    ASSERT_EQ(sim_->liveHub().switchArena(h, 101, &msg), 0);

    sim::Bots bots(world());
    bots.addBots(6);
    sim::Bots::Done done = bots.act(300);
    EXPECT_GT(done.joins, 0);
    EXPECT_GT(done.supports, 0);
    EXPECT_GT(done.comments, 0);

    sim::Arena a;
    ASSERT_TRUE(world().arena(101, &a));
    ASSERT_TRUE(a.hasBattle);
    sim::Account p1;
    ASSERT_TRUE(world().account(a.battle.fighters[0].accountId, &p1));
    EXPECT_TRUE(p1.bot);
    EXPECT_LE(a.queue.size(), sim::kMaxQueue);

    std::set<int> kinds, colours;
    int supportUpdates = 0;
    {
        std::lock_guard<std::mutex> lock(link->mu);
        for (const auto& m : link->got) {
            if (m.type == 11) ++supportUpdates;
            if (m.type == 12)
                for (const auto& c : m.comments) kinds.insert(c.kind), colours.insert(c.colour);
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2}));
    EXPECT_GT(colours.size(), 2u);
    EXPECT_GT(supportUpdates, 0);
    // Bots are not accounts anybody can log in with.
    EXPECT_FALSE(sim_->liveHub().checkLogin(p1.id, ""));
}

}  // namespace
}  // namespace simtest
