// The road to play end to end: the client signs up on the live screen of arena 101, is called as
// P1 against the computer, counts down and plays; its keys reach the simulator's game as pad bits
// (read from the control state while the client runs); the game's end, a kick, the exit dialog, a
// rejection, a bad network and the arena's closing each lead where they should.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "E2eSupport.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;
using namespace std::chrono_literals;

// From the main screen to the battle: the first game, its first arena (101, open), sign up.
const char* const kRoad =
    "scene CArenaMainScene 30\n"
    "wait 0.8\n"
    "key 35\n"
    "scene CRegionScene 15\n"
    "until item_regionlay_0 10\n"
    "wait 0.5\n"
    "key 35\n"
    "scene CArenaLiveSsfivScene 15\n"
    "until button_arenalivessfiv_left_signup 10\n"
    "key 35\n"
    "scene CArenaBattleSsfivScene 30\n";

// The pad report of the arena's running battle's P1, when it is this account.
struct Pad {
    bool present = false;
    int buttons = 0;
    std::vector<int> recent;
};

class BattleE2e : public e2e::ClientTest {
protected:
    void Start(std::vector<std::string> simArgs) {
        e2e::SimulatorOptions o;
        o.game = true;
        o.extraArgs = std::move(simArgs);
        StartSimulator(o, "battle");
    }

    int AccountId() {
        const rapidjson::Document d = State();
        if (!d.IsObject() || !d.HasMember("accounts")) return 0;
        for (const auto& a : d["accounts"].GetArray())
            if (a["device_id"].GetString() == device) return a["id"].GetInt();
        return 0;
    }
    Pad P1Pad() {
        Pad p;
        const rapidjson::Document d = State();
        if (!d.IsObject() || !d.HasMember("arenas")) return p;
        const int me = AccountId();
        for (const auto& a : d["arenas"].GetArray()) {
            if (a["id"].GetInt() != 101 || !a.HasMember("battle")) continue;
            const auto& f = a["battle"]["fighters"];
            if (f.Size() < 1 || f[0]["account_id"].GetInt() != me || !f[0].HasMember("pad")) continue;
            p.present = true;
            p.buttons = f[0]["pad"]["buttons"].GetInt();
            for (const auto& b : f[0]["pad"]["recent_buttons"].GetArray()) p.recent.push_back(b.GetInt());
        }
        return p;
    }
    // `a` then, later, `b` among the latest buttons.
    static bool InOrder(const std::vector<int>& recent, int a, int b) {
        for (size_t i = 0; i < recent.size(); ++i)
            if (recent[i] == a)
                for (size_t j = i + 1; j < recent.size(); ++j)
                    if (recent[j] == b) return true;
        return false;
    }

    // Plays a short round with keys over the given transport and comes back to a new live screen.
    void PlayARound(long long protocol, const char* transport);
};

TEST_F(BattleE2e, PlaysOverTcpKeysReachTheGameAndGameOverReturnsToTheLiveScreen) { PlayARound(0, "tcp"); }
TEST_F(BattleE2e, PlaysOverUdpKeysReachTheGameAndGameOverReturnsToTheLiveScreen) { PlayARound(1, "udp"); }

void BattleE2e::PlayARound(long long protocol, const char* transport) {
    Start({"--countdown", "3", "--round", "9", "--kick-after-ms", "60000"});
    if (HasFatalFailure()) return;
    // From the count on: J (A) held, then D (right) with K (B) pressed while it is held.
    auto run = Launch(std::string(kRoad) + "until panel_arenabattlessfiv_count 40\n" + Dump("countdown.json") +
                             "keydown 133\nwait 1.2\nkeyup 133\nwait 0.5\nkeydown 127\nwait 0.6\nkeydown 134\nwait 0.6\n"
                             "keyup 134\nkeyup 127\nhidden panel_arenabattlessfiv_count 20\n" + Dump("fight.json") +
                             "scene CArenaLiveSsfivScene 40\nwait 1\n" + Dump("live.json"),
                         80, {{"protocol", protocol}});
    // While the client plays: the game gets A, its release, right, right with B, and the releases.
    bool sawA = false, sawRelease = false, sawRightB = false;
    EXPECT_TRUE(Watch([&] {
        const Pad p = P1Pad();
        sawA = sawA || p.buttons == 0x1000 || std::count(p.recent.begin(), p.recent.end(), 0x1000);
        sawRelease = sawRelease || InOrder(p.recent, 0x1000, 0);
        sawRightB = sawRightB || (InOrder(p.recent, 0x0008, 0x2008) && InOrder(p.recent, 0x2008, 0x0008));
        return sawA && sawRelease && sawRightB;
    }, 60)) << "A " << sawA << ", released " << sawRelease << ", right+B " << sawRightB << "\nsimulator:\n" << sim->log();
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText << "\nsimulator:\n" << sim->log();
    EXPECT_NE(sim->log().find(std::string(transport) + ")"), std::string::npos) << "the session went over " << transport;

    const auto countdown = LoadDump(Path("countdown.json"));
    EXPECT_EQ(e2e::Text(FindNode(Tree(countdown), "image_arenabattlessfiv_count_number1"), "image"),
              "general/img/number3red.png")
        << "a count of 3 with red at 3";
    const auto fight = LoadDump(Path("fight.json"));
    EXPECT_FALSE(Flag(FindNode(Tree(fight), "panel_arenabattlessfiv_count"), "visible")) << "the count is over";
    const auto live = LoadDump(Path("live.json"));
    EXPECT_EQ(Text(&live, "scene"), "CArenaLiveSsfivScene");
}

TEST_F(BattleE2e, AFighterWithoutInputIsKickedAndTheDialogsConfirmationReturns) {
    Start({"--countdown", "1", "--round", "60", "--kick-after-ms", "1500"});
    auto run = Launch(std::string(kRoad) + "until button_arenabattlessfiv_noinputkicked_yes 30\n" + Dump("kicked.json") +
                      "key 35\nscene CArenaLiveSsfivScene 10\n");
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const auto kicked = LoadDump(Path("kicked.json"));
    const rapidjson::Value* yes = FindNode(Tree(kicked), "button_arenabattlessfiv_noinputkicked_yes");
    EXPECT_TRUE(Flag(yes, "focused"));
    EXPECT_TRUE(Flag(yes, "highlighted"));
}

TEST_F(BattleE2e, EnterHeldUnderTwoSecondsIsStartAndHeldTwoOpensTheExitDialogWhoseYesReturns) {
    Start({"--countdown", "1", "--round", "60", "--kick-after-ms", "60000"});
    auto run = Launch(std::string(kRoad) + "until panel_arenabattlessfiv_count 40\nhidden panel_arenabattlessfiv_count 20\n" +
                      "keydown 35\nwait 1.9\nkeyup 35\nwait 0.5\n" + Dump("short.json") +
                      "keydown 35\nuntil arenabattlessfiv_exitview 5\n" + Dump("exit.json") +
                      "keyup 35\nkey 26\nwait 0.2\n" + Dump("yes.json") + "key 35\nscene CArenaLiveSsfivScene 10\n");
    bool startDownUp = false;
    Watch([&] {
        const Pad p = P1Pad();
        startDownUp = startDownUp || InOrder(p.recent, 0x0010, 0);
        return startDownUp;
    }, 40);
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(startDownUp) << "start went down and up in the game";
    const auto shortHold = LoadDump(Path("short.json"));
    EXPECT_FALSE(Flag(FindNode(Tree(shortHold), "arenabattlessfiv_exitview"), "visible")) << "1.9 s opens nothing";
    const auto exit = LoadDump(Path("exit.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(exit), "button_arenabattlessfiv_exit_no"), "focused"));
    EXPECT_TRUE(Flag(FindNode(Tree(exit), "button_arenabattlessfiv_exit_no"), "highlighted"));
    EXPECT_FALSE(Flag(FindNode(Tree(exit), "button_arenabattlessfiv_exit_yes"), "highlighted"));
    const auto yes = LoadDump(Path("yes.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(yes), "button_arenabattlessfiv_exit_yes"), "focused"));
}

// Waits (in the test) until the client plays, then has the game server do something to it.
TEST_F(BattleE2e, ARejectedGameReturnsAtOnce) {
    Start({"--countdown", "1", "--round", "60", "--kick-after-ms", "60000"});
    auto run = Launch(std::string(kRoad) + "until panel_arenabattlessfiv_count 40\n" +
                      "keydown 127\nwait 0.3\nkeyup 127\nscene CArenaLiveSsfivScene 20\n" + Dump("live.json"));
    ASSERT_TRUE(Watch([&] { return P1Pad().recent.size() >= 2; }, 60)) << "the client plays";
    const auto rejectedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim->control("game", R"({"arena_id":101,"message":"rejected","reason":7})"));
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - rejectedAt).count(), 15)
        << "no animation, no dialog";
}

TEST_F(BattleE2e, ABadNetworkShowsTheTipAndLowersTheBitrate) {
    Start({"--countdown", "1", "--round", "60", "--kick-after-ms", "60000"});
    auto run = Launch(std::string(kRoad) + "until panel_arenabattlessfiv_count 40\nhidden panel_arenabattlessfiv_count 20\n" +
                      "keydown 127\nwait 0.3\nkeyup 127\nshown texttip_arenabattlessfiv_network 30\n" + Dump("tip.json"));
    ASSERT_TRUE(Watch([&] { return P1Pad().recent.size() >= 2; }, 60));
    for (int i = 0; i < 5; ++i) {  // the client measures every 3 s: keep the line bad for a while
        ASSERT_TRUE(sim->control("game", R"({"arena_id":101,"message":"statistics","lag_ms":600})"));
        std::this_thread::sleep_for(1000ms);
    }
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(sim->log().find("asks for 1024 kbit/s"), std::string::npos) << "the client lowered its bitrate from 2048\n" << sim->log();
    const auto tip = LoadDump(Path("tip.json"));
    const rapidjson::Value* node = FindNode(Tree(tip), "texttip_arenabattlessfiv_network");
    ASSERT_NE(node, nullptr);
    std::string shown;  // the tip's text widget is one of its children
    for (const auto& child : (*node)["children"].GetArray())
        if (!Text(&child, "text").empty()) shown = Text(&child, "text");
    EXPECT_EQ(shown, e2e::StringTableText("arenabattle_networkbad"));
}

TEST_F(BattleE2e, ClosingThenClosedReachesTheCloseScreenWhoseOkLeadsToTheArenaList) {
    Start({"--countdown", "1", "--round", "60", "--kick-after-ms", "60000"});
    auto run = Launch(std::string(kRoad) + "until panel_arenabattlessfiv_count 40\n" +
                      "keydown 127\nwait 0.3\nkeyup 127\n" + "until sprite_arenabattlessfiv_closetip 30\n" + Dump("closing.json") +
                      "scene ArenaBattleClose 30\nkeydown 35\nwait 0.3\n" + Dump("close.json") +
                      "keyup 35\nscene CRegionScene 10\n");
    ASSERT_TRUE(Watch([&] { return P1Pad().recent.size() >= 2; }, 60)) << "the client plays";
    ASSERT_TRUE(sim->control("arena", R"({"arena_id":101,"status":3})"));
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(sim->control("arena", R"({"arena_id":101,"status":4})"));
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const auto close = LoadDump(Path("close.json"));
    EXPECT_EQ(Text(&close, "scene"), "ArenaBattleClose") << "Enter's press alone does not leave";
}

}  // namespace
