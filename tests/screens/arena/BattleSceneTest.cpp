// The battle screen in process on a manual clock: what it builds, the countdown, the input that
// reaches the game, the exit and kicked dialogs (with the all-released state on opening), the game
// over, rejection and bad network, the exit-tip rules, the comment barrage and the closing arena.
#include <algorithm>
#include <cmath>

#include "BattleFixture.h"
#include "FighterPanels.h"
#include "Spitslot.h"
#include "Tips.h"
#include "VideoView.h"
#include "XMLParser.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

namespace battletest {
namespace {

using Key = engine::EventKeyboard::KeyCode;

// The tests find widgets by these names. The dialog tests also compare focus and highlight by
// them, so a widget renamed in the layout has to be renamed here too.
constexpr const char* kExitView = "arenabattlessfiv_exitview";
constexpr const char* kKickedView = "arenabattlessfiv_noinputkicked";
constexpr const char* kYes = "button_arenabattlessfiv_exit_yes";
constexpr const char* kNo = "button_arenabattlessfiv_exit_no";
constexpr const char* kKickedYes = "button_arenabattlessfiv_noinputkicked_yes";
constexpr const char* kExitTip = "image_arenabattlessfiv_exittip";

class BattleSsfivSceneTest : public BattleFixture {
protected:
    // What the count panel shows: "" when hidden, else "<tens picture>|<units picture>".
    std::string Count() {
        if (!Shown("panel_arenabattlessfiv_count")) return "";
        auto* tens = Find<engine::ui::ImageView>("image_arenabattlessfiv_count_number0");
        auto* units = Find<engine::ui::ImageView>("image_arenabattlessfiv_count_number1");
        return tens->getRenderFile() + "|" + units->getRenderFile();
    }
    static std::string Digits(int value, const char* colour) {
        return "general/img/number" + std::to_string(value % 100 / 10) + colour + ".png|general/img/number" +
               std::to_string(value % 10) + colour + ".png";
    }
    // Frames of the manual clock until what the count panel shows changes; returns the frames run.
    int UntilCountChanges(int limitFrames = 100) {
        const std::string before = Count();
        for (int i = 1; i <= limitFrames; ++i) {
            frames(1, kFrame);
            if (Count() != before) return i;
        }
        return -1;
    }
    uint16_t LastButtons() {
        auto pads = game.padsSince(0);
        return pads.empty() ? 0xffff : pads.back().pad.wButtons;
    }
    void SendEnded(int32_t reason) { screen->OnPostMessage(GsConnect::GS_MSG_ENDED, &reason); }
    // Waits for work of other threads without running a frame (what they post stays queued).
    static bool WaitWithoutFrames(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(BattleSsfivSceneTest, EntersWithItsWidgetsAndPlaysTheGame) {
    ASSERT_NE(StartScreen(), nullptr);
    EXPECT_TRUE(screen->IsGaming());
    engine::Node* root = Find("panel_arenabattlessfiv_root");
    ASSERT_NE(root, nullptr);
    CVideoView* video = nullptr;
    for (engine::Node* child : screen->getChildren())
        if (auto* v = dynamic_cast<CVideoView*>(child)) video = v;
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getContentSize(), engine::Size(1280, 720));
    EXPECT_EQ(video->getPosition(), engine::Vec2(640, 360));
    const auto& children = screen->getChildren();
    EXPECT_LT(std::find(children.begin(), children.end(), static_cast<engine::Node*>(video)), std::find(children.begin(), children.end(), root))
        << "the video under the overlay";
    for (const char* name : {"panel_arenabattlessfiv_topleft", "panel_arenabattlessfiv_topright",
                             "image_arenabattlessfiv_topleft_head", "image_arenabattlessfiv_topright_head",
                             "text_arenabattlessfiv_topleft_nickname", "text_arenabattlessfiv_topright_combonum",
                             "image_arenabattlessfiv_count_number0", "image_arenabattlessfiv_count_number1", kYes, kNo,
                             kKickedYes, "arenabattlessfiv_gameover", kExitTip, "texttip_arenabattlessfiv_network"})
        EXPECT_NE(Find(name), nullptr) << name;
    for (const char* hidden : {"panel_arenabattlessfiv_count", kExitView, kKickedView, "arenabattlessfiv_gameover", kExitTip})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_EQ(Find("arenabattlessfiv_gameover")->getLocalZOrder(), 9);
    EXPECT_EQ(Find(kExitTip)->getPosition(), engine::Vec2(640, 680));
    // The dialogs are centred.
    for (const char* view : {kExitView, kKickedView}) {
        engine::Node* v = Find(view);
        EXPECT_EQ(v->getPosition() + engine::Vec2(v->getContentSize().width / 2, v->getContentSize().height / 2),
                  engine::Vec2(640, 360))
            << view;
    }
    EXPECT_FALSE(screen->IsUiEnabled());
    // The panels follow the arena: the viewer's own nickname in gold, the opponent's in white.
    frames(2, kFrame);
    auto* mine = Find<engine::ui::Text>("text_arenabattlessfiv_topleft_nickname");
    auto* theirs = Find<engine::ui::Text>("text_arenabattlessfiv_topright_nickname");
    ASSERT_TRUE(Pump([&] { return !mine->getString().empty() && !theirs->getString().empty(); }));
    EXPECT_EQ(mine->getTextColor(), engine::Color4B(251, 215, 19, 255));
    EXPECT_EQ(theirs->getTextColor(), engine::Color4B(255, 255, 255, 255));
}

TEST_F(BattleSsfivSceneTest, CountdownOfTwelveTurnsRedAtThreeAndHidesOneStepAfterZero) {
    ASSERT_NE(StartScreen(), nullptr);
    ASSERT_TRUE(server.SendCountdown(game.session(), 1, 12, 3));
    ASSERT_TRUE(Pump([&] { return !Count().empty(); }));
    EXPECT_EQ(Count(), Digits(12, "white"));
    for (int n = 11; n >= 0; --n) {
        const int took = UntilCountChanges();
        EXPECT_NEAR(took, 30, 1) << "one step a second, at " << n;
        EXPECT_EQ(Count(), Digits(n, n <= 3 ? "red" : "white"));
    }
    const int took = UntilCountChanges();
    EXPECT_NEAR(took, 30, 1);
    EXPECT_EQ(Count(), "") << "hidden one step after 0";
    frames(60, kFrame);
    EXPECT_EQ(Count(), "") << "and it stays hidden";
}

TEST_F(BattleSsfivSceneTest, ACountdownSentTheMomentTheSessionIsReadyIsShown) {
    // Must be set before the start: the fake game then has the countdown sent as soon as its
    // session is ready, while StartScreen may still be running.
    game.countdownOnReady = &server;
    ASSERT_NE(StartScreen(), nullptr);
    EXPECT_TRUE(Pump([&] { return Count() == Digits(5, "white"); })) << "not lost while the start returns";
}

// A message that arrives during a countdown replaces the digits for one step and the red threshold
// for good, but not the running number.
TEST_F(BattleSsfivSceneTest, SecondCountdownWhileCountingKeepsTheCountAndChangesTheThreshold) {
    ASSERT_NE(StartScreen(), nullptr);
    ASSERT_TRUE(server.SendCountdown(game.session(), 1, 10, 3));
    ASSERT_TRUE(Pump([&] { return Count() == Digits(10, "white"); }));
    // Two steps take the count from 10 to 8, so the second message lands in the middle of a
    // running countdown.
    UntilCountChanges();
    UntilCountChanges();
    ASSERT_EQ(Count(), Digits(8, "white"));
    // Count 20 with threshold 9. The digits show 20, but the colour is decided by the running 8,
    // which is within the new threshold.
    ASSERT_TRUE(server.SendCountdown(game.session(), 1, 20, 9));
    ASSERT_TRUE(Pump([&] { return Count() != Digits(8, "white"); }));
    EXPECT_EQ(Count(), Digits(20, "red")) << "the message's count, in red: 9 is not below the running 8";
    // The next step shows 7, the running 8 less one, and not 19. It is red under the new threshold
    // of 9, while the old threshold of 3 would have left it white.
    UntilCountChanges();
    EXPECT_EQ(Count(), Digits(7, "red")) << "the running count goes on";
}

TEST_F(BattleSsfivSceneTest, KeysButtonsSticksAndTriggersReachTheGameAsTheWholePadState) {
    ASSERT_NE(StartScreen(), nullptr);
    struct Case {
        const char* what;
        std::function<void(bool)> input;  // press (true) or release
        uint16_t buttons;
        int leftTrigger, index;
    };
    const Case cases[] = {
        {"W", [&](bool d) { d ? KeyDown(Key::KEY_W) : KeyUp(Key::KEY_W); }, 0x0001, 0, 0},
        {"J", [&](bool d) { d ? KeyDown(Key::KEY_J) : KeyUp(Key::KEY_J); }, 0x1000, 0, 0},
        {"Back", [&](bool d) { d ? KeyDown(Key::KEY_BACK) : KeyUp(Key::KEY_BACK); }, 0x0020, 0, 0},
        {";", [&](bool d) { d ? KeyDown(Key::KEY_SEMICOLON) : KeyUp(Key::KEY_SEMICOLON); }, 0, 255, 0},
        {"pad Y", [&](bool d) { d ? PadDown(1008) : PadUp(1008); }, 0x8000, 0, kPadDevice},
        {"pad right shoulder", [&](bool d) { d ? PadDown(1016) : PadUp(1016); }, 0x0200, 0, kPadDevice},
        {"pad select", [&](bool d) { d ? PadDown(1022) : PadUp(1022); }, 0x0020, 0, kPadDevice},
        {"left trigger axis", [&](bool d) { Axis(1017, d ? 1.0f : 0.0f); }, 0, 255, kPadDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t from = game.padCount();
        c.input(true);
        auto pads = PadsAfter(from, 1);
        ASSERT_EQ(pads.size(), 1u) << "one state a change";
        EXPECT_EQ(pads[0].pad.wButtons, c.buttons);
        EXPECT_EQ(pads[0].pad.bLeftTrigger, c.leftTrigger);
        EXPECT_EQ(pads[0].padIndex, c.index);
        from = game.padCount();
        c.input(false);
        pads = PadsAfter(from, 1);
        ASSERT_EQ(pads.size(), 1u);
        EXPECT_EQ(pads[0].pad.wButtons, 0);
        EXPECT_EQ(pads[0].pad.bLeftTrigger, 0);
    }
    // The state is whole: a stick moved while a key is held carries both.
    size_t from = game.padCount();
    KeyDown(Key::KEY_D);
    Axis(1000, 0.98f);
    Axis(1003, -1.0f);
    auto pads = PadsAfter(from, 3);
    ASSERT_EQ(pads.size(), 3u);
    EXPECT_EQ(pads[2].pad.wButtons, 0x0008);
    EXPECT_EQ(pads[2].pad.sThumbLX, 32112) << "0.98 of full scale, unscaled";
    EXPECT_EQ(pads[2].pad.sThumbRY, -32767);
    // A key that is not in the tables, and a repeat of a held key, send nothing.
    from = game.padCount();
    KeyDown(Key::KEY_SPACE);
    KeyDown(Key::KEY_D);
    KeyUp(Key::KEY_D);
    pads = PadsAfter(from, 1);
    frames(3, kFrame);
    pads = game.padsSince(from);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].pad.wButtons, 0);
}

TEST_F(BattleSsfivSceneTest, EnterHeldUnderTwoSecondsIsStartDownAndUpAndOpensNothing) {
    ASSERT_NE(StartScreen(), nullptr);
    const size_t from = game.padCount();
    KeyDown(Key::KEY_ENTER);
    // Just short of the two seconds after which the hold would open the exit dialog.
    Advance(1.9f);
    KeyUp(Key::KEY_ENTER);
    const auto pads = PadsAfter(from, 2);
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0].pad.wButtons, 0x0010);
    EXPECT_EQ(pads[1].pad.wButtons, 0);
    // This takes the time since the press to 2.9 s, so a hold timer that survived the release
    // would have opened the dialog by now.
    Advance(1.0f);
    EXPECT_FALSE(Shown(kExitView)) << "the release cancelled the hold";
}

TEST_F(BattleSsfivSceneTest, HoldingStartOpensTheExitDialogAndReleasesTheWholePad) {
    ASSERT_NE(StartScreen(), nullptr);
    KeyDown(Key::KEY_A);  // a direction held through the opening
    PadDown(1021);
    // Both inputs must have reached the game before the hold runs out, A as 0x0004 and start as
    // 0x0010. Otherwise the later zero would prove nothing.
    ASSERT_TRUE(Pump([&] { return LastButtons() == (0x0004 | 0x0010); }));
    Advance(2.1f);
    ASSERT_TRUE(Shown(kExitView));
    EXPECT_TRUE(screen->IsUiEnabled());
    // The dialog opens on no, so a careless confirmation keeps the player in the battle.
    EXPECT_TRUE(Focused(kNo));
    EXPECT_TRUE(Highlighted(kNo));
    EXPECT_FALSE(Focused(kYes));
    EXPECT_FALSE(Highlighted(kYes));
    // Neither the key nor the pad button has been let go yet, so a zero here can only come from
    // the screen itself when it opens the dialog.
    ASSERT_TRUE(Pump([&] { return LastButtons() == 0; })) << "one all-released state on opening";
    // Taken after the all-released state has arrived, so any later state shows up as a higher
    // count.
    const size_t afterOpen = game.padCount();

    // Nothing reaches the game while the dialog is up: releases, letters, pad buttons, sticks.
    PadUp(1021);
    // The real releases come only now. The game already has both inputs as up, so they must not be
    // sent a second time.
    KeyUp(Key::KEY_A);
    KeyDown(Key::KEY_J);
    KeyUp(Key::KEY_J);
    PadPress(1007);
    Axis(1002, 1.0f);
    Axis(1018, 1.0f);
    Advance(0.5f);
    EXPECT_EQ(game.padCount(), afterOpen);
    EXPECT_TRUE(Shown(kExitView));
}

TEST_F(BattleSsfivSceneTest, ExitDialogFocusMovesByArrowsPadAndSticksAtTheThreshold) {
    ASSERT_NE(StartScreen(), nullptr);
    KeyDown(Key::KEY_ENTER);
    Advance(2.1f);
    ASSERT_TRUE(Shown(kExitView));
    // Enter is still down from the hold that opened the dialog, and its release must not count as
    // a confirmation of the focused button.
    KeyUp(Key::KEY_ENTER);
    EXPECT_TRUE(Shown(kExitView)) << "the release of the key that opened it does nothing on no";
    // The steps form a chain: each starts with the focus the previous one left, so their order
    // matters. A step that "does nothing" expects the same button as the step before. The sticks
    // act from 0.98 and not at 0.97; left or up goes to yes, right or down to no.
    struct Step {
        const char* what;
        std::function<void()> input;
        const char* focused;
    } steps[] = {
        {"Left", [&] { Press(Key::KEY_LEFT_ARROW); }, kYes},
        {"Right", [&] { Press(Key::KEY_RIGHT_ARROW); }, kNo},
        {"d-pad left", [&] { PadPress(1012); }, kYes},
        {"d-pad right", [&] { PadPress(1013); }, kNo},
        {"stick X -0.98", [&] { Axis(1000, -0.98f); }, kYes},
        {"stick X 0.97 does nothing", [&] { Axis(1000, 0.97f); }, kYes},
        {"stick X 0.98", [&] { Axis(1000, 0.98f); }, kNo},
        {"stick Y 0.98", [&] { Axis(1001, 0.98f); }, kYes},
        {"stick Y -0.97 does nothing", [&] { Axis(1001, -0.97f); }, kYes},
        {"stick Y -0.98", [&] { Axis(1001, -0.98f); }, kNo},
        {"Up and Down do nothing", [&] { Press(Key::KEY_UP_ARROW); Press(Key::KEY_DOWN_ARROW); PadPress(1010); }, kNo},
    };
    for (const Step& s : steps) {
        s.input();
        // Compared as std::string, since == on two const char* would compare addresses and not the
        // text.
        const char* other = std::string(s.focused) == kYes ? kNo : kYes;
        // Focus and highlight have to move together: both on the expected button and both gone
        // from the other.
        EXPECT_TRUE(Focused(s.focused) && Highlighted(s.focused)) << s.what;
        EXPECT_FALSE(Focused(other) || Highlighted(other)) << s.what;
    }
    // Enter on no closes the dialog and the game takes input again.
    Press(Key::KEY_ENTER);
    EXPECT_FALSE(Shown(kExitView));
    EXPECT_FALSE(screen->IsUiEnabled());
    // Counted after the dialog has closed, so the next state is the first one the game gets from
    // the new input.
    const size_t from = game.padCount();
    KeyDown(Key::KEY_K);
    auto pads = PadsAfter(from, 1);
    ASSERT_FALSE(pads.empty());
    EXPECT_EQ(pads.back().pad.wButtons, 0x2000) << "nothing held over from before the dialog";
}

TEST_F(BattleSsfivSceneTest, LeftAndEnterOnYesReturnToANewLiveScreen) {
    ASSERT_NE(StartScreen(), nullptr);
    // Start is never released here; the dialog opens and can be answered while it is still held.
    PadDown(1021);
    Advance(2.1f);
    ASSERT_TRUE(Shown(kExitView));
    Press(Key::KEY_LEFT_ARROW);
    // The press alone is enough: this dialog confirms on key down, while the kicked dialog waits
    // for the release.
    KeyDown(Key::KEY_ENTER);
    EXPECT_TRUE(OnScreen("CArenaLiveSsfivScene"));
}

// The kicked dialog has a single button and confirms on release, so a key already down when it
// appears cannot leave by being pressed.
TEST_F(BattleSsfivSceneTest, KickedDialogReleasesThePadAndItsConfirmationLeaves) {
    ASSERT_NE(StartScreen(), nullptr);
    KeyDown(Key::KEY_D);
    // The game must first have D as held, so that the zero awaited below is a real change.
    ASSERT_TRUE(Pump([&] { return LastButtons() == 0x0008; }));
    SendEnded(GsConnect::GS_END_KICKED);
    ASSERT_TRUE(Pump([&] { return Shown(kKickedView); }));
    EXPECT_TRUE(Focused(kKickedYes));
    EXPECT_TRUE(Highlighted(kKickedYes));
    ASSERT_TRUE(Pump([&] { return LastButtons() == 0; })) << "one all-released state on opening";
    const size_t afterOpen = game.padCount();
    // D is let go under the dialog and the arrow has no second button to go to. Neither may send a
    // state or close the dialog.
    KeyUp(Key::KEY_D);
    Press(Key::KEY_LEFT_ARROW);
    KeyDown(Key::KEY_ENTER);
    // Half a second with Enter down shows that the press alone does not confirm, not even late.
    Advance(0.5f);
    EXPECT_TRUE(Shown(kKickedView)) << "the press does nothing here";
    EXPECT_EQ(game.padCount(), afterOpen);
    KeyUp(Key::KEY_ENTER);
    EXPECT_TRUE(OnScreen("CArenaLiveSsfivScene")) << "the release confirms";
}

TEST_F(BattleSsfivSceneTest, GameOverPlaysItsAnimationThenLeaves) {
    ASSERT_NE(StartScreen(), nullptr);
    // This end goes through the server and the session, unlike the kick above, which is handed
    // straight to the screen.
    ASSERT_TRUE(server.SendEnded(game.session(), GsConnect::GS_END_GAME_OVER));
    ASSERT_TRUE(Pump([&] { return Shown("arenabattlessfiv_gameover"); }));
    // One second in, the battle screen is still running; after two more it must have left. The
    // animation therefore has to end between 1 and 3 s.
    Advance(1.0f);
    EXPECT_STREQ(Running()->getTypeName(), "CArenaBattleSsfivScene") << "still animating";
    Advance(2.0f);
    EXPECT_TRUE(OnScreen("CArenaLiveSsfivScene"));
}

TEST_F(BattleSsfivSceneTest, RejectionLeavesAtOnce) {
    struct Case {
        const char* what;
        bool refuseStart;
    } cases[] = {{"a refused start", true}, {"a rejection while playing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set on every pass, so the second case clears the refusal the first one left in the fake
        // game.
        game.refuseWith = c.refuseStart ? 3 : 0;
        // The screen is created by hand because the refused one never gets to play, and the other
        // case does its own waiting below.
        screen = TestBattleScreen::create(server.Port());
        director->replaceScene(screen);
        // A pass with no time elapsed lets the director put the new scene in place while the clock
        // stands still.
        director->mainLoop(0);
        if (!c.refuseStart) {
            // The rejection is addressed to a session, so it can be sent only once the game has
            // one.
            ASSERT_TRUE(Pump([&] { return screen->IsGaming() && game.session() != 0; }));
            ASSERT_TRUE(server.SendRejected(game.session(), 7));
        }
        // The second argument is false so that the wait does not move the clock: a rejection must
        // not depend on a timer or an animation.
        EXPECT_TRUE(OnScreen("CArenaLiveSsfivScene", false)) << "without the clock moving";
    }
}

TEST_F(BattleSsfivSceneTest, BadNetworkShowsTheTipAndLowersTheBitrate) {
    ASSERT_NE(StartScreen(), nullptr);
    // Read before the message, because the expected bitrate is worked out from it.
    const int before = screen->GetBitrate();
    Ostrel::gs_statistics_t stats{};
    stats.interval_ms = 3000;
    stats.network_quality = 49;
    screen->OnPostMessage(GsConnect::GS_MSG_STATISTICS, &stats);
    auto* tip = Find<TextTip>("texttip_arenabattlessfiv_network");
    ASSERT_TRUE(Pump([&] { return tip->getString() == shell::LocalizedString("arenabattle_networkbad"); }));
    // The comparison above would also hold if the text were missing and both sides were empty, so
    // the tip is checked for text separately.
    EXPECT_FALSE(tip->getString().empty());
    EXPECT_EQ(tip->getOpacity(), 255);
    // One bad report takes 1024 off the bitrate but never goes below 512: 4096 would become 3072,
    // while 1200 would stop at 512 and not fall to 176.
    EXPECT_EQ(screen->GetBitrate(), std::max(512, before - 1024));
    Advance(3.2f);
    EXPECT_EQ(tip->getOpacity(), 0) << "faded after 3 s";
    EXPECT_STREQ(Running()->getTypeName(), "CArenaBattleSsfivScene") << "nothing else changes";
}

TEST_F(BattleSsfivSceneTest, ExitTipBlinksTenSecondsForANewBattle) {
    ASSERT_NE(StartScreen(), nullptr);
    frames(5, kFrame);
    EXPECT_FALSE(Shown(kExitTip));
    SetBattle(NextBattleId(), false, true);  // the arena moved on to a battle of others
    // The screen reads the arena when the update reaches it: let this one arrive before the next.
    ASSERT_TRUE(Pump([&] { return screen->isScheduled("arenabattlessfivexittipnobattletimer"); }));
    SetBattle(NextBattleId(), true, true);   // and another, with both fighters present
    engine::Node* tip = Find(kExitTip);
    EXPECT_TRUE(Pump([&] { return tip->getNumberOfRunningActions() == 1; })) << "blinking";
    Advance(9.5f);
    EXPECT_EQ(tip->getNumberOfRunningActions(), 1);
    Advance(0.7f);
    EXPECT_FALSE(tip->isVisible()) << "hidden after 10 s";
    EXPECT_EQ(tip->getNumberOfRunningActions(), 0);
}

TEST_F(BattleSsfivSceneTest, ExitTipBlinksLongWhenAFighterIsMissingUntilOneReturns) {
    ASSERT_NE(StartScreen(), nullptr);
    // The battle id is kept on purpose: a new one would bring in the ten-second rule of the test
    // above.
    const int battle = Arena().battleid;
    SetBattle(battle, true, false);  // P2 left; the same battle id
    ASSERT_TRUE(Pump([&] { return screen->isScheduled("arenabattlessfivexittipnobattletimer"); }));
    engine::Node* tip = Find(kExitTip);
    // 19.5 s and then 0.7 s more put one check on each side of the 20 s wait.
    Advance(19.5f);
    EXPECT_FALSE(tip->isVisible()) << "not before 20 s";
    Advance(0.7f);
    EXPECT_EQ(tip->getNumberOfRunningActions(), 1) << "blinking after 20 s";
    // Well past ten seconds, which shows that this blink has no time limit like the one for a new
    // battle.
    Advance(30.0f);
    EXPECT_EQ(tip->getNumberOfRunningActions(), 1) << "and on";
    // The same battle with both fighters back must stop the blink and hide the tip.
    SetBattle(battle, true, true);  // a fighter came back
    EXPECT_TRUE(Pump([&] { return tip->getNumberOfRunningActions() == 0; }));
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(BattleSsfivSceneTest, CommentsRunOnTheBarrage) {
    Spitslot::ClearWaiting();
    ASSERT_NE(StartScreen(), nullptr);
    sim::LiveMessage m;
    m.type = 12;
    sim::Comment c;
    c.kind = 2;
    c.text = "what a fight";
    m.comments.push_back(c);
    World().broadcast(kArena, m);
    ASSERT_TRUE(runUntil([&] {
        for (engine::Node* child : screen->getChildren())
            if (auto* barrage = dynamic_cast<Spitslot*>(child)) return barrage->getRunningCount() > 0;
        return false;
    }, 5, kFrame));
}

TEST_F(BattleSsfivSceneTest, ClosingThenClosedLeavesForTheCloseScreenWithoutAnArena) {
    struct Case {
        const char* what;
        bool closingFirst;
    } cases[] = {{"status 3 then 4", true}, {"status 4 alone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!Running() || std::string(Running()->getTypeName()) != "CArenaBattleSsfivScene") {
            ASSERT_TRUE(EnterArena());
            World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
            SetBattle(NextBattleId(), true, true);
            screen = TestBattleScreen::create(server.Port());
            director->replaceScene(screen);
            ASSERT_TRUE(OnScreen("CArenaBattleSsfivScene"));
        }
        if (c.closingFirst) {
            World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 3; });
            ASSERT_TRUE(runUntil([&] { return Find("sprite_arenabattlessfiv_closetip") != nullptr; }, 5, kFrame));
            World().setArenaFields(kArena, [](sim::Arena& a) { a.hot += 1; });  // another update, still closing
            frames(10, kFrame);
            int tips = 0;
            for (engine::Node* child : screen->getChildren()) tips += child->getName() == "sprite_arenabattlessfiv_closetip";
            EXPECT_EQ(tips, 1) << "one tip";
            EXPECT_STREQ(Running()->getTypeName(), "CArenaBattleSsfivScene");
        }
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
        EXPECT_TRUE(OnScreen("ArenaBattleClose"));
        user_t self{};
        CUser::GetInstance()->GetUserSelfInfo(&self);
        EXPECT_EQ(self.arenaid, -1);
    }
    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
}

// The tips at the top of the battle screen cover neither each other nor the fighter panels.
TEST_F(BattleSsfivSceneTest, TheClosingAndExitTipsCoverNeitherEachOtherNorTheFighterPanels) {
    ASSERT_NE(StartScreen(), nullptr);
    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 3; });
    ASSERT_TRUE(Pump([&] { return Find("sprite_arenabattlessfiv_closetip") != nullptr; }));
    const std::pair<const char*, const char*> pairs[] = {
        {"sprite_arenabattlessfiv_closetip", kExitTip},
        {"sprite_arenabattlessfiv_closetip", "panel_arenabattlessfiv_topleft"},
        {"sprite_arenabattlessfiv_closetip", "panel_arenabattlessfiv_topright"},
        {kExitTip, "panel_arenabattlessfiv_topleft"},
        {kExitTip, "panel_arenabattlessfiv_topright"},
    };
    for (const auto& p : pairs) {
        ASSERT_NE(Find(p.first), nullptr) << p.first;
        ASSERT_NE(Find(p.second), nullptr) << p.second;
        EXPECT_FALSE(WorldRect(Find(p.first)).intersectsRect(WorldRect(Find(p.second)))) << p.first << " / " << p.second;
    }
    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
}

// The arena closes while the battle ends: whichever comes first, the player ends on the close
// screen (a live screen of a closed arena would have no arena to show). The closed notice starts a
// 0.5 s slide; a rejection or the end of the game-over animation during it changes nothing. The
// other way round, a way back to the live screen asked for in the frame of the closed notice gives
// way to it.
TEST_F(BattleSsfivSceneTest, AClosingArenaEndsOnTheCloseScreenWhateverEndsTheGameMeanwhile) {
    enum class End { RejectedDuringSlide, GameOverEndsDuringSlide, RejectedInTheSameFrame, ExitConfirmedJustBefore };
    struct Case {
        const char* what;
        End end;
    } cases[] = {
        {"rejected during the close screen's slide", End::RejectedDuringSlide},
        {"the game-over animation ends during the slide", End::GameOverEndsDuringSlide},
        {"rejected in the frame of the closed notice", End::RejectedInTheSameFrame},
        {"the exit confirmed just before the closed notice", End::ExitConfirmedJustBefore},
    };
    auto closing = [] { return engine::Director::getInstance()->isTransitionRunning(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(EnterArena());
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
        SetBattle(NextBattleId(), true, true);
        ASSERT_NE(StartScreen(), nullptr);
        ASSERT_TRUE(Pump([&] { return screen->IsGaming(); }));
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 3; });
        ASSERT_TRUE(Pump([&] { return Find("sprite_arenabattlessfiv_closetip") != nullptr; }));

        switch (c.end) {
            case End::RejectedDuringSlide:
                World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
                ASSERT_TRUE(Pump(closing));
                ASSERT_TRUE(server.SendRejected(game.session(), 7));
                ASSERT_TRUE(Pump([&] { return !screen->IsGaming(); }));
                frames(3, kFrame);  // the battle screen's frames still run while it slides out
                break;
            case End::GameOverEndsDuringSlide: {
                engine::timeline::ActionTimeline* timeline =
                    engine::CSLoader::createTimeline("arenabattlessfiv_gameover.csb");
                ASSERT_NE(timeline, nullptr);
                const float seconds = timeline->getDuration() / timeline->getFrameRate();
                ASSERT_TRUE(server.SendEnded(game.session(), GsConnect::GS_END_GAME_OVER));
                ASSERT_TRUE(Pump([&] { return Shown("arenabattlessfiv_gameover"); }));
                Advance(seconds - 0.25f);
                ASSERT_TRUE(Shown("arenabattlessfiv_gameover")) << "still animating";
                World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
                ASSERT_TRUE(Pump(closing));
                ASSERT_TRUE(engine::automation::findVisibleNode(screen, "arenabattlessfiv_gameover"))
                    << "still animating when the slide starts";
                Advance(0.4f);  // the animation ends during the 0.5 s slide
                break;
            }
            case End::RejectedInTheSameFrame: {
                // The closed notice waits in the main thread's queue; the rejection comes before
                // the frame that dispatches it.
                World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
                ASSERT_TRUE(WaitWithoutFrames([&] { return Arena().status == 4; }));
                int32_t reason = 7;
                screen->OnPostMessage(GsConnect::GS_MSG_REJECTED, &reason);
                director->mainLoop(0);
                break;
            }
            case End::ExitConfirmedJustBefore:
                KeyDown(Key::KEY_ENTER);
                Advance(2.1f);
                ASSERT_TRUE(Shown(kExitView));
                KeyUp(Key::KEY_ENTER);
                World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
                ASSERT_TRUE(WaitWithoutFrames([&] { return Arena().status == 4; }));
                Press(Key::KEY_LEFT_ARROW);
                KeyDown(Key::KEY_ENTER);  // yes chosen: the live screen asked for
                director->mainLoop(0);    // the closed notice's frame
                KeyUp(Key::KEY_ENTER);
                break;
        }
        EXPECT_TRUE(OnScreen("ArenaBattleClose"));
        frames(30, kFrame);
        EXPECT_STREQ(Running()->getTypeName(), "ArenaBattleClose") << "and stays there";
        user_t self{};
        CUser::GetInstance()->GetUserSelfInfo(&self);
        EXPECT_EQ(self.arenaid, -1);
    }
    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
}

// The game session lost mid-battle (the link went down, or the server sent something malformed):
// the screen goes to a new live screen by itself, without the clock moving, and takes along what it
// listened to and scheduled: its timers are gone, keys and pad buttons reach neither it nor the game
// any more, and the battle's events (a kick) reach it no more.
TEST_F(BattleSsfivSceneTest, ALostSessionLeavesForALiveScreenTakingItsInputAndTimersAlong) {
    for (const int32_t reason : {GsConnect::GS_END_LINK_LOST, GsConnect::GS_END_PROTOCOL_ERROR}) {
        SCOPED_TRACE(reason);
        ASSERT_NE(StartScreen(), nullptr);
        PadDown(1021);  // start held: the exit dialog's timer runs
        // The timer must be running beforehand, or finding it gone afterwards would show nothing.
        ASSERT_TRUE(screen->isScheduled("arenabattlessfivexittimer"));
        TestBattleScreen* gone = screen;
        // Paired with the release at the end of the loop. Without it the screen could be destroyed
        // when the scene changes, and the checks below would read freed memory.
        gone->retain();  // kept to look at once the director let it go
        SendEnded(reason);
        ASSERT_TRUE(OnScreen("CArenaLiveSsfivScene", false));
        EXPECT_FALSE(gone->isScheduled("arenabattlessfivexittimer"));
        for (const char* timer : {"countdowntimer", "arenabattlessfivexittiptimer", "arenabattlessfivexittipnobattletimer"})
            EXPECT_FALSE(gone->isScheduled(timer)) << timer;
        // Start has to come up first, so that the next PadDown is a fresh press and not a repeat
        // of a held button.
        PadUp(1021);
        // Start held again, by the pad and by the key that stands for it: it would time the exit
        // dialog again on a screen still listening.
        const size_t pads = game.padCount();
        PadDown(1021);
        // Long enough for the press to be handled and far below the two-second hold, so a timer
        // started by mistake would still be scheduled when looked for.
        Advance(0.2f);
        EXPECT_FALSE(gone->isScheduled("arenabattlessfivexittimer")) << "the pad reaches it no more";
        PadUp(1021);
        KeyDown(Key::KEY_ENTER);
        Advance(0.2f);
        EXPECT_FALSE(gone->isScheduled("arenabattlessfivexittimer")) << "the keys reach it no more";
        KeyUp(Key::KEY_ENTER);
        EXPECT_EQ(game.padCount(), pads) << "nor the game";
        // The screen is still alive through the retain, so a listener left registered would run
        // now and show the kicked dialog on it.
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("arenabattlekicked");
        EXPECT_FALSE(engine::automation::findVisibleNode(gone, kKickedView)) << "the battle's events reach it no more";
        gone->release();
    }
}

// A pad that goes away mid-battle (here without releasing anything first, as a pad pulled out of
// its port may) releases what it held, under its own device id; the other pad's press stays; a
// pad that held nothing sends nothing as it goes; Start held on a leaving pad opens no exit dialog.
TEST_F(BattleSsfivSceneTest, APadThatGoesAwayReleasesWhatItHeld) {
    ASSERT_NE(StartScreen(), nullptr);
    constexpr int kOther = kPadDevice + 1;
    engine::Controller* other = engine::Controller::connect(kOther, "second pad");
    size_t from = game.padCount();
    PadDown(1004);                                  // A on the test pad
    Axis(1000, 1.0f);                               // its stick right
    PadDown(1021);                                  // Start: the exit hold begins
    other->receiveButton(1005, true, 1);            // B on the other pad
    auto pads = PadsAfter(from, 4);
    ASSERT_EQ(pads.size(), 4u);
    EXPECT_EQ(pads[3].pad.wButtons, 0x1000 | 0x0010 | 0x2000);
    EXPECT_EQ(pads[3].padIndex, kOther);

    from = game.padCount();
    engine::Controller::disconnect(kPadDevice);
    pads = PadsAfter(from, 1);
    ASSERT_EQ(pads.size(), 1u) << "the release is sent";
    EXPECT_EQ(pads[0].padIndex, kPadDevice);
    EXPECT_EQ(pads[0].pad.wButtons, 0x2000) << "A and Start released, the other pad's B kept";
    EXPECT_EQ(pads[0].pad.sThumbLX, 0) << "the stick at rest";
    Advance(2.5f);
    EXPECT_FALSE(Shown(kExitView)) << "the Start that went with its pad opens nothing";

    from = game.padCount();
    engine::Controller* idle = engine::Controller::connect(kOther + 1, "idle pad");
    ASSERT_NE(idle, nullptr);
    engine::Controller::disconnect(kOther + 1);
    frames(3, kFrame);
    EXPECT_EQ(game.padCount(), from) << "a pad that held nothing sends nothing";

    engine::Controller::disconnect(kOther);
    pads = PadsAfter(from, 1);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].padIndex, kOther);
    EXPECT_EQ(pads[0].pad.wButtons, 0);
}

}  // namespace
}  // namespace battletest
