// The main screen end to end against the simulator's catalogue: game 1 open, 2 coming soon, 3 closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "E2eSupport.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Number;
using e2e::Text;
using e2e::Tree;

// Plays key scripts on the main screen and checks the widget trees the client dumped on the way. A
// test joins script steps with Dump, lets Run play them to the end, checks the exit status and
// only then loads the dumps from its temporary directory. In the scripts key 26 is Left, 27 Right,
// 29 Down and 35 Enter. The waits between a key and a dump matter, because a dump holds the
// positions of that moment.
class MainE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ok());
        dir = e2e::TempDir("main");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The scene step goes in front so that no key is sent before the main screen is up.
    e2e::ClientRun Run(const std::string& script) {
        return e2e::RunClient(sim.apiUrl(), sim.baseUrl() + "/collect", "scene CArenaMainScene 20\n" + script,
                              "e2e-main-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    std::string Path(const std::string& f) const { return dir + "/" + f; }
    std::string Dump(const std::string& f) const { return "dump " + Path(f) + "\n"; }
    e2e::Simulator sim;
    std::string dir;
};

double CardX(const rapidjson::Document& dump, int i) {
    return Number(FindNode(Tree(dump), "item_arenaregionscene_" + std::to_string(i)), "x");
}

TEST_F(MainE2e, PageTurnsStopAtBothEndsAndLayOutTheCards) {
    // Left on the first card, then Right twice to the last, then Right once more.
    const auto run = Run("key 26\nwait 0.5\n" + Dump("first.json") + "key 27\nwait 0.6\n" + Dump("middle.json") +
                         "key 27\nwait 0.6\nkey 27\nwait 0.6\n" + Dump("last.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto first = LoadDump(Path("first.json")), middle = LoadDump(Path("middle.json")), last = LoadDump(Path("last.json"));
    // The current card sits at x 0, but its neighbours are not symmetric: the next one is 589.494
    // to the right, the previous one 523.494 to the left, and the one before that another 458
    // away, at -981.494.
    EXPECT_NEAR(CardX(first, 0), 0, 0.01);
    EXPECT_NEAR(CardX(first, 1), 589.494, 0.01);
    EXPECT_NEAR(CardX(middle, 0), -523.494, 0.01);
    EXPECT_NEAR(CardX(middle, 1), 0, 0.01);
    EXPECT_NEAR(CardX(middle, 2), 589.494, 0.01);
    EXPECT_NEAR(CardX(last, 0), -981.494, 0.01);
    EXPECT_NEAR(CardX(last, 2), 0, 0.01);
    // Card names count from zero, so item_2 is the closed game. It shows the mask, while the
    // coming-soon card beside it must not.
    const rapidjson::Value* current = FindNode(Tree(last), "item_arenaregionscene_2");
    EXPECT_TRUE(Flag(FindNode(*current, "button_arenamainscene_item_bk"), "highlighted"));
    EXPECT_TRUE(Flag(FindNode(*current, "image_arenamainscene_itemmask"), "visible"));
    EXPECT_FALSE(Flag(FindNode(*FindNode(Tree(last), "item_arenaregionscene_1"), "image_arenamainscene_itemmask"), "visible"));
}

TEST_F(MainE2e, GamesThatCannotBeEnteredShowTheirTips) {
    // The Enter after the first dump dismisses the first tips dialog, so that Right can reach the
    // next card. Both games use the same dialog name; only the text tells the two dumps apart.
    const auto run = Run("key 27\nwait 0.6\nkey 35\nuntil dialog_arenaregionscene_tips 5\n" + Dump("soon.json") +
                         "key 35\nkey 27\nwait 0.6\nkey 35\nuntil dialog_arenaregionscene_tips 5\n" + Dump("closed.json"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto soon = LoadDump(Path("soon.json")), closed = LoadDump(Path("closed.json"));
    const rapidjson::Value* soonTips = FindNode(Tree(soon), "dialog_arenaregionscene_tips");
    const rapidjson::Value* closedTips = FindNode(Tree(closed), "dialog_arenaregionscene_tips");
    EXPECT_EQ(Text(FindNode(*soonTips, "text_arenadialog_content"), "text"), e2e::StringTableText("look_forward"));
    EXPECT_EQ(Text(FindNode(*closedTips, "text_arenadialog_content"), "text"), e2e::StringTableText("game_disenable"));
    EXPECT_TRUE(Flag(FindNode(*closedTips, "button_arenadialog_ok"), "focused"));
}

TEST_F(MainE2e, BottomRowAndTheExitDialogLeaveTheApp) {
    // Down and three Rights put the focus on the exit button. The dialog opens with cancel
    // focused, so the script goes Left before the Enter that leaves. The last step waits for a
    // widget that never comes and passes only if the app ends first.
    const auto run = Run("key 29\nkey 27\nkey 27\nkey 27\nwait 0.5\n" + Dump("bottom.json") + "key 35\nuntil dialog_arenaregionscene_exit 5\n" +
                         Dump("exit.json") + "key 26\nkey 35\nuntil widget_that_never_exists 20\n");
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("timed out"), std::string::npos) << run.stderrText;
    const auto bottom = LoadDump(Path("bottom.json")), exit = LoadDump(Path("exit.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(bottom), "button_arenaregionscene_exit"), "focused"));
    const rapidjson::Value* marker = FindNode(Tree(bottom), "image_arenaregionscene_move");
    EXPECT_TRUE(Flag(marker, "visible"));
    EXPECT_NEAR(Number(marker, "x"), Number(FindNode(Tree(bottom), "button_arenaregionscene_exit"), "x"), 0.5);
    const rapidjson::Value* dialog = FindNode(Tree(exit), "dialog_arenaregionscene_exit");
    EXPECT_TRUE(Flag(FindNode(*dialog, "button_arenadialog_cancel"), "focused"));
    EXPECT_EQ(Text(FindNode(*dialog, "text_arenadialog_title"), "text"), e2e::StringTableText("exit_dialog_title"));
    EXPECT_NE(sim.get("collect").find("cd=main"), std::string::npos);
}

}  // namespace
