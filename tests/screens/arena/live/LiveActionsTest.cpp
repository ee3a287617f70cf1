// The live screen's actions against the simulator in process: sign-up and sign-out, support, the
// records' two lists, the nickname, leaving on the key's release, the battle start, the comments,
// and the close screen. The answers come from the simulator's live server, so the tests wait for
// them (real time), while the screen's own timers run on the manual clock.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ArenaBattleClose.h"
#include "LiveFixture.h"
#include "ScreenRegistry.h"
#include "Spitslot.h"
#include "SpitslotView.h"
#include "Tips.h"
#include "XMLParser.h"
#include "render/Label.h"
#include "ui/TextField.h"

namespace livetest {
namespace {

using K = engine::EventKeyboard::KeyCode;
using C = engine::Controller::Key;
using S = CArenaLiveSsfivScene;

// Shared by the tests as one pointer. The stick test compares its table entries with this pointer
// itself, so those rows must use the constant and not a literal of the same text.
constexpr const char* kSignUp = "button_arenalivessfiv_left_signup";

// Adds to the live fixture what the action tests share: reading the simulator's state, placing the
// focus, setting up a battle and waiting for a view. World() is the server's side and screen the
// client's, and many tests check both, because a change on one reaches the other only after a
// while.
class LiveActions : public LiveFixture {
protected:
    // Reads the queue from the simulator and not from the client, so a match proves that the
    // request has arrived there.
    std::vector<int> SimQueue() {
        sim::Arena a;
        World().arena(kArena, &a);
        return a.queue;
    }
    // Sets the focus directly instead of walking there with the arrow keys, so a test does not
    // depend on the order of the buttons before the one it needs.
    void Focus(const char* leftButton) {
        screen->SetFocusButton(Find<engine::ui::Button>(leftButton));
    }
    std::string FieldText(const std::string& name) {
        auto* f = Find<engine::ui::TextField>(name);
        return f ? f->getString() : std::string("<none>");
    }
    // A battle of two stand-in accounts (or with the viewer as P1) in the given phase.
    void SetBattle(bool viewerIsP1, int phase) {
        sim::Battle b;
        // The ids differ within a test: the first battle gets 501, the next 502. The counter
        // belongs to the fixture object, which gtest makes anew for each test.
        b.id = ++m_battleIds + 500;
        b.phase = phase;
        // Only P1 can be the viewer. P2 is a new account on every call, which is what the wait at
        // the end relies on to tell this battle from an earlier one.
        b.fighters[0].accountId = viewerIsP1 ? SelfId() : World().createAccount("Left Fighter", false);
        b.fighters[1].accountId = World().createAccount("Right Fighter", false);
        b.fighters[0].totalWins = 12;
        b.fighters[1].totalWins = 3;
        World().setBattle(kArena, &b);
        // The battle is set on the simulator, and the client hears of it later. Without this wait
        // a test could go on with the previous fighters still in the client's data.
        ASSERT_TRUE(runUntil([&] { return Arena().players[1].accountid == b.fighters[1].accountId; }, 5, kFrame));
    }
    // Waits for a view the simulator's answer opens.
    bool WaitForView(S::View view) {
        // Returns false when the view does not come in time, so callers wrap it in ASSERT_TRUE and
        // stop before they check the view's contents.
        return runUntil([&] { return screen->VisibleView() == view; }, 5, kFrame);
    }
    // Counts the battles set so far in this test; SetBattle makes the ids from it.
    int m_battleIds = 0;
};

TEST_F(LiveActions, SignUpByEnterEndsInTheOkViewAndSignOutByEnterTakesThePlaceBack) {
    SetBattle(false, 1);  // a fight runs: the queue waits
    StartScreen();
    // The screen opens with the focus on sign-up, so the Enter that follows needs no Focus call.
    ASSERT_TRUE(Focused(kSignUp));
    Key(K::KEY_ENTER);
    ASSERT_TRUE(WaitForView(S::kSignUpOkView));
    EXPECT_TRUE(screen->IsSignedUp());
    EXPECT_TRUE(Focused("button_arenalivessfiv_signupok_yes"));
    EXPECT_EQ(Find<engine::ui::Button>(kSignUp)->getNormalFile(), "general/img/arenalivssfiv_left_signoutnormal.png");
    // Compares the whole queue: the viewer is in it exactly once and nobody else is.
    EXPECT_EQ(SimQueue(), std::vector<int>{SelfId()});

    Key(K::KEY_ENTER);  // closes the ok view
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    EXPECT_TRUE(Focused(kSignUp));
    Key(K::KEY_ENTER);  // signed up: the sign-out view, Cancel focused
    ASSERT_EQ(screen->VisibleView(), S::kSignOutView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_signout_no"));
    // The focus starts on Cancel, so Left has to bring it to the confirming button; Enter alone
    // would not sign out.
    Key(K::KEY_LEFT_ARROW);
    Key(K::KEY_ENTER);
    // The pictures change back at once, before the answer.
    EXPECT_EQ(Find<engine::ui::Button>(kSignUp)->getNormalFile(), "general/img/arenalivessfiv_left_signupnormal.png");
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    // The signed-up state, unlike the picture, changes only with the server's answer and has to be
    // waited for. The simulator's queue is read after that.
    ASSERT_TRUE(runUntil([&] { return !screen->IsSignedUp(); }, 5, kFrame));
    EXPECT_TRUE(SimQueue().empty());
}

TEST_F(LiveActions, ARefusedSignUpShowsTheServersText) {
    sim::Refusal refusal;
    refusal.on = true;
    refusal.code = 7;
    refusal.msg = "The queue is closed for tonight";
    // Set before the screen starts, so that the very first join request already meets the refusal.
    World().setRefusal(sim::LiveOp::Join, refusal);
    StartScreen();
    Key(K::KEY_ENTER);
    ASSERT_TRUE(WaitForView(S::kSignUpFailedView));
    // The field must show the server's message word for word, not a text of the client's own.
    EXPECT_EQ(FieldText("textfield_arenalivessfiv_signupfailed_content"), refusal.msg);
    EXPECT_FALSE(screen->IsSignedUp());
    Key(K::KEY_ENTER);
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    EXPECT_TRUE(Focused(kSignUp));
}

TEST_F(LiveActions, TouchingSignUpExplainsTheKeysAndSendsNothing) {
    SetBattle(false, 1);
    StartScreen();
    // The same button acts by how it is used: a tap opens the explaining view, while Enter sends
    // the request.
    ASSERT_TRUE(Tap(kSignUp));
    frames(1, kFrame);
    EXPECT_EQ(screen->VisibleView(), S::kSignUpDisabledView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_signupdisable_yes"));
    // With the overlay hidden, Enter signs up at once without waking it.
    ASSERT_TRUE(Tap("button_arenalivessfiv_signupdisable_yes"));
    frames(1, kFrame);
    // With no view open, Back hides the overlay; the half second after it lets the panels slide
    // out before the state is checked.
    Key(K::KEY_BACK);
    Idle(0.5f);
    ASSERT_FALSE(screen->IsOverlayShown());
    // Checked before Enter is pressed, so an entry found here could only have come from the tap.
    EXPECT_TRUE(SimQueue().empty());
    Key(K::KEY_ENTER);
    ASSERT_TRUE(WaitForView(S::kSignUpOkView));
    // The ok view opens while the overlay stays hidden, so an open view does not imply a shown
    // overlay.
    EXPECT_FALSE(screen->IsOverlayShown());
    EXPECT_EQ(SimQueue(), std::vector<int>{SelfId()});
}

// The three rows run on one screen and one battle. Each pass must therefore end as it began, with
// no view open and the focus on the cheer button, which its last two checks make sure of.
TEST_F(LiveActions, SupportForEitherFighterShowsTheServersAnswer) {
    SetBattle(false, 1);
    StartScreen();
    struct Row {
        const char* what;
        bool refuse;
        bool p2;
        S::View answer;
    };
    const Row rows[] = {{"P1 accepted", false, false, S::kSupportOkView},
                        {"P2 accepted", false, true, S::kSupportOkView},
                        {"P2 refused", true, true, S::kSupportFailedView}};
    for (const Row& r : rows) {
        sim::Refusal refusal;
        // Written in every row, also when false, so each row replaces the refusal setting of the
        // one before it.
        refusal.on = r.refuse;
        refusal.msg = "Cheering is paused";
        World().setRefusal(sim::LiveOp::Support, refusal);
        Focus("button_arenalivessfiv_left_onstage");
        Key(K::KEY_ENTER);
        ASSERT_EQ(screen->VisibleView(), S::kOnStageView) << r.what;
        EXPECT_EQ(TextOf("text_arenalivessfiv_onstage_p1_nickname"), "Left Fighter") << r.what;
        EXPECT_EQ(TextOf("text_arenalivessfiv_onstage_p1_winnum"), "12") << r.what;
        EXPECT_TRUE(Focused("button_arenalivessfiv_onstage_upp1")) << r.what;
        // The view opens with the focus on P1's button; one step to the right reaches P2's.
        if (r.p2) Key(K::KEY_RIGHT_ARROW);
        Key(K::KEY_ENTER);
        ASSERT_TRUE(WaitForView(r.answer)) << r.what;
        const std::string field = r.refuse ? "textfield_arenalivessfiv_upfailed_content" : "textfield_arenalivessfiv_upok_content";
        // A refusal carries a message set above, so the text is compared exactly. For an accepted
        // cheer the row only asks that some text is shown.
        if (r.refuse) {
            EXPECT_EQ(FieldText(field), refusal.msg) << r.what;
        } else {
            EXPECT_FALSE(FieldText(field).empty()) << r.what;
        }
        // Read anew after the answer, so the count is the server's own and not what the client
        // shows. Index 0 is P1 and index 1 is P2.
        sim::Arena a;
        World().arena(kArena, &a);
        EXPECT_EQ(a.battle.fighters[r.p2 ? 1 : 0].support > 0, true) << r.what;
        Key(K::KEY_ENTER);
        EXPECT_EQ(screen->VisibleView(), S::kNoView) << r.what;
        EXPECT_TRUE(Focused("button_arenalivessfiv_left_onstage")) << r.what;
    }
}

// No battle is set up here: the cheer view opens without one too.
TEST_F(LiveActions, PadBClosesTheCheerViewButBackDoesNot) {
    StartScreen();
    Focus("button_arenalivessfiv_left_onstage");
    Key(K::KEY_ENTER);
    ASSERT_EQ(screen->VisibleView(), S::kOnStageView);
    // On the bare screen Back hides the overlay, as other tests here use it. With this view open
    // it must do neither: the view stays and so does the overlay.
    Key(K::KEY_BACK);
    EXPECT_EQ(screen->VisibleView(), S::kOnStageView);
    EXPECT_TRUE(screen->IsOverlayShown());
    PadKey(C::BUTTON_B);
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_left_onstage"));
}

TEST_F(LiveActions, TheRecordsTabsShowTheSimulatorsTwoRankings) {
    // The two accounts are ranked in opposite order by the two lists: Winner leads by wins with
    // 9000 to 8000, Comboist by combo with 9000 to 1. The name in the first row thus tells which
    // list is loaded.
    int winner = World().createAccount("Winner", false);
    int comboist = World().createAccount("Comboist", false);
    World().editAccount(winner, [](sim::Account& a) { a.totalWins = 9000, a.maxCombo = 1; });
    World().editAccount(comboist, [](sim::Account& a) { a.totalWins = 8000, a.maxCombo = 9000; });
    // The rankings are fetched when the arena is entered.
    CUser::GetInstance()->SetUserArenaId(-1);
    ASSERT_TRUE(EnterArena());
    // Waits for the first entry of both lists. The checks below read the rows right after a key
    // press, without waiting, so the data must be there before the screen opens them.
    ASSERT_TRUE(runUntil([] {
        auto game = std::make_unique<game_t>();
        return CUser::GetInstance()->GetUserGameInfo(game.get()) && std::string(game->winrank[0].accountname) == "Winner" &&
               std::string(game->comborank[0].accountname) == "Comboist";
    }, 5, kFrame));
    StartScreen();
    // Prefixes of the first two rows; a column's name such as nickname or number is added to them.
    const std::string row0 = "text_arenalivessfiv_records_content_content_0_";
    const std::string row1 = "text_arenalivessfiv_records_content_content_1_";
    Focus("button_arenalivessfiv_left_records");
    Key(K::KEY_ENTER);
    ASSERT_EQ(screen->VisibleView(), S::kRecordsView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_records_yes"));
    EXPECT_TRUE(Highlighted("button_arenalivessfiv_records_winrank"));
    EXPECT_EQ(TextOf(row0 + "nickname"), "Winner");
    EXPECT_EQ(TextOf(row0 + "number"), "9000");
    EXPECT_EQ(TextOf(row1 + "nickname"), "Comboist");
    // Ten rows stand 24 points apart from the top down: the first at 240, the last at 240 - 9 * 24
    // = 24.
    EXPECT_EQ(Find<engine::Node>("panel_arenalivessfiv_records_content_content_0")->getPositionY(), 240);
    EXPECT_EQ(Find<engine::Node>("panel_arenalivessfiv_records_content_content_9")->getPositionY(), 24);
    // A long nickname stays on its row: one line within its box, the whole name kept.
    auto* longName = Find<engine::ui::Text>(row1 + "nickname");
    longName->setString("Bartholomew_the_Unbeatable_of_the_Night_Arena");
    EXPECT_EQ(longName->getString(), "Bartholomew_the_Unbeatable_of_the_Night_Arena");
    // getString gives back the text that was set, while the renderer tells what is really drawn.
    // The size and the line break are therefore checked on the renderer: wrapping would show there
    // and not in the string.
    EXPECT_LE(longName->getVirtualRenderer()->getTextSize().width, longName->getContentSize().width);
    EXPECT_LE(longName->getVirtualRenderer()->getTextSize().height, longName->getContentSize().height);
    EXPECT_EQ(longName->getVirtualRenderer()->getShownString().find('\n'), std::string::npos);
    // Puts the list's own text back before the tab checks go on.
    longName->setString("Comboist");

    // Left from OK only moves the focus to the combo tab and turns its title green.
    Key(K::KEY_LEFT_ARROW);
    EXPECT_TRUE(Focused("button_arenalivessfiv_records_comborank"));
    // The same green as the selected title in the layout test's contrast check. All three channels
    // must match, so a nearly green title counts as not selected.
    auto green = [&](const char* tab) {
        const engine::Color3B c = Find<engine::ui::Button>(tab)->getTitleColor();
        return c.r == 6 && c.g == 215 && c.b == 3;
    };
    EXPECT_TRUE(green("button_arenalivessfiv_records_comborank"));
    EXPECT_FALSE(green("button_arenalivessfiv_records_winrank"));
    // Still the win list's first name: reaching a tab with Left from OK loads nothing.
    EXPECT_EQ(TextOf(row0 + "nickname"), "Winner");
    // Up from OK selects the combo ranking and loads it.
    Key(K::KEY_DOWN_ARROW);
    ASSERT_TRUE(Focused("button_arenalivessfiv_records_yes"));
    // Up and Left both lead from OK to the combo tab, but only Up also loads its list.
    Key(K::KEY_UP_ARROW);
    EXPECT_TRUE(Focused("button_arenalivessfiv_records_comborank"));
    EXPECT_TRUE(green("button_arenalivessfiv_records_comborank"));
    EXPECT_EQ(TextOf(row0 + "nickname"), "Comboist");
    EXPECT_EQ(TextOf(row0 + "number"), "9000");
    // The second row is Winner with the combo of 1 set above, so the numbers as well as the names
    // come from the combo list.
    EXPECT_EQ(TextOf(row1 + "number"), "1");
    // Enter on a tab reloads its list; OK closes and gives the focus back.
    Key(K::KEY_LEFT_ARROW);
    // Moving left from the combo tab to the win tab is enough to load the win list; no Enter comes
    // between.
    EXPECT_EQ(TextOf(row0 + "nickname"), "Winner");
    Key(K::KEY_DOWN_ARROW);
    Key(K::KEY_ENTER);
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_left_records"));
}

TEST_F(LiveActions, ANicknameOfSpacesIsRefusedByKeyAndTakenAsItIsByTouch) {
    StartScreen();
    Focus("button_arenalivessfiv_left_nickname");
    Key(K::KEY_ENTER);
    ASSERT_EQ(screen->VisibleView(), S::kNicknameView);
    // This pointer is used again after the invalid view has come and gone, so the nickname view's
    // field must live through that.
    auto* field = Find<engine::ui::TextField>("textfield_arenalivessfiv_nickname_nickname");
    // Written straight into the field, without going through the keyboard.
    field->setString("   ");
    Key(K::KEY_LEFT_ARROW);  // from Cancel to OK
    ASSERT_TRUE(Focused("button_arenalivessfiv_nickname_yes"));
    Key(K::KEY_ENTER);
    EXPECT_EQ(screen->VisibleView(), S::kNicknameInvalidView);
    // Brackets the time the invalid view stays up: it is still there after 1.5 seconds and gone
    // after 1.5 + 0.75 = 2.25. This is the screen's own time on the manual clock, so the bounds do
    // not depend on the machine's speed.
    Idle(1.5f);
    EXPECT_EQ(screen->VisibleView(), S::kNicknameInvalidView);
    Idle(0.75f);
    ASSERT_EQ(screen->VisibleView(), S::kNicknameView);
    // Back in the nickname view the viewer can type at once: the field has the focus, the input
    // method is attached and the focused background shows.
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(Shown("image_arenalivessfiv_nickname_nicknamebgfocus"));
    // Ends the typing state before the name is set and confirmed by touch.
    field->detachWithIME();
    field->setString(" Neo ");
    ASSERT_TRUE(Tap("button_arenalivessfiv_nickname_yes"));
    frames(1, kFrame);
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
    // The spaces on both sides are still there, so the touch path takes the name without trimming
    // it.
    EXPECT_EQ(TextOf("text_arenalivessfiv_left_usernickname"), " Neo ");
    EXPECT_TRUE(Focused("button_arenalivessfiv_left_nickname"));
}

TEST_F(LiveActions, EnterOnTheExitViewsOkLeavesOnlyWhenReleased) {
    StartScreen();
    Focus("button_arenalivessfiv_left_exit");
    Key(K::KEY_ENTER);
    ASSERT_EQ(screen->VisibleView(), S::kExitView);
    EXPECT_TRUE(Focused("button_arenalivessfiv_exit_no"));
    Key(K::KEY_LEFT_ARROW);
    ASSERT_TRUE(Focused("button_arenalivessfiv_exit_yes"));
    // Asks for the user data anew on each call, so the checks before and after the release see the
    // current arena. An id of -1 means the viewer is in none.
    auto arenaId = [] {
        user_t self{};
        CUser::GetInstance()->GetUserSelfInfo(&self);
        return self.arenaid;
    };
    // Press and release are sent apart, with two frames between them, so the state can be checked
    // while the key is held.
    KeyDown(K::KEY_ENTER);
    frames(2, kFrame);
    EXPECT_EQ(arenaId(), kArena);
    EXPECT_EQ(screen->VisibleView(), S::kExitView);
    KeyUp(K::KEY_ENTER);
    frames(1, kFrame);
    // The arena id and the view change within one frame of the release, with no wait for the
    // server.
    EXPECT_EQ(arenaId(), -1);
    EXPECT_EQ(screen->VisibleView(), S::kNoView);
}

TEST_F(LiveActions, TheStickMovesOneStepPerReportPastTheThresholdAlsoWhileHidden) {
    StartScreen();
    const char* onStage = "button_arenalivessfiv_left_onstage";
    struct Row {
        int axis;
        float fraction;
        const char* to;
    };
    // The first two rows enclose the threshold: -0.97 leaves the focus where it is, -0.98 moves it
    // one button down. The third goes up again, and the last shows that a sideways push does not
    // leave the sign-up button.
    const Row rows[] = {{C::JOYSTICK_LEFT_Y, -0.97f, kSignUp},
                        {C::JOYSTICK_LEFT_Y, -0.98f, onStage},
                        {C::JOYSTICK_LEFT_Y, 0.98f, kSignUp},
                        {C::JOYSTICK_LEFT_X, 0.99f, kSignUp}};
    // The second pass hides the overlay and repeats every row; the hidden state lasts for the
    // whole pass.
    for (bool hidden : {false, true}) {
        if (hidden) {
            Key(K::KEY_BACK);
            Idle(0.5f);
            ASSERT_FALSE(screen->IsOverlayShown());
        }
        for (const Row& r : rows) {
            Focus(kSignUp);
            // The upward row has to start one button lower. Started on sign-up it would end there
            // even if the stick did nothing. The test picks that row by its target and its
            // fraction, so a change of either in the table has to be made here too.
            if (r.to == kSignUp && r.fraction == 0.98f) Focus(onStage);
            Axis(r.axis, r.fraction);
            frames(1, kFrame);
            EXPECT_TRUE(Focused(r.to)) << "axis " << r.axis << " at " << r.fraction << (hidden ? " hidden" : "");
        }
        // Stick moves neither bring the overlay back nor hide it.
        EXPECT_EQ(screen->IsOverlayShown(), !hidden);
    }
}

TEST_F(LiveActions, TheBattleStartsOnceAndHandsOverToTheBattleScreen) {
    kit::ClearScreens();
    // A plain Scene is registered under the battle screen's name, so the hand-over can be seen by
    // the type name alone and no real battle has to start.
    kit::RegisterScreen("CArenaBattleSsfivScene", [] { return engine::Scene::create(); });
    StartScreen();
    // With the viewer as P1 in phase 0 it is the simulator's battle that sets off the start
    // sequence.
    SetBattle(true, 0);
    ASSERT_TRUE(runUntil([&] { return screen->IsBattleStarting(); }, 5, kFrame));
    EXPECT_FALSE(screen->IsOverlayShown());
    for (const char* panel : {"panel_arenalivessfiv_left", "panel_arenalivessfiv_right", "panel_arenalivessfiv_topleft",
                              "panel_arenalivessfiv_topright"})
        EXPECT_FALSE(Shown(panel)) << panel;
    // A second start event in the middle of the sequence must change nothing; the count below
    // would find a second animation node.
    events::Dispatch(events::kBattleStart);
    Key(K::KEY_LEFT_ARROW);  // ignored while the sequence runs
    int starts = 0;
    // Goes through the children and counts, because a lookup by name would find one node and not
    // tell of another.
    for (engine::Node* n : Find<engine::Node>("panel_arenalivessfiv_root")->getChildren())
        if (n->getName() == "arenalivessfiv_gamestart") ++starts;
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(Shown("arenalivessfiv_gamestart"));
    EXPECT_FALSE(screen->IsOverlayShown());
    // Enough time on the manual clock for the animation to end and the next screen to take over.
    Idle(3);
    // The old screen may be gone by now, so its pointer is only compared and not used.
    EXPECT_NE(Running(), screen);
    EXPECT_STREQ(Running()->getTypeName(), "Scene");
    // Empties the registry for the tests that follow. The start of the test clears it too, because
    // a failed assert returns before this line.
    kit::ClearScreens();
}

// The server may call the viewer the moment the sign-up arrives (an empty arena): the battle
// start comes before the answer. Keys are ignored while the start animation runs, so no answer
// opens a view over it; the answer still counts.
TEST_F(LiveActions, NoViewOpensOverTheStartAnimation) {
    // Declared ahead of the table, because the lambdas hold it by reference and send its address
    // with the event.
    Ostrel::als_result_t answer;
    answer.code = 1;
    answer.text = "the server's words";
    // One answer that may arrive during the animation. Each is raised as a local event instead of
    // being asked from the simulator, so it lands at a known moment; only the accepted sign-up
    // leaves the viewer signed up.
    struct Case {
        const char* what;
        std::function<void()> arrive;
        bool signedUp;
    } cases[] = {
        {"the sign-up's answer", [] { events::Dispatch(events::kJoinQueueOk); }, true},
        {"a refused sign-up", [&] { events::Dispatch(events::kJoinQueueFailed, &answer); }, false},
        {"the support's answer", [&] { events::Dispatch(events::kUpPlayerOk, &answer); }, false},
        {"a refused support", [&] { events::Dispatch(events::kUpPlayerFailed, &answer); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass ends on the battle screen, so the next one has to register it and start the
        // live screen again.
        kit::ClearScreens();
        kit::RegisterScreen("CArenaBattleSsfivScene", [] { return engine::Scene::create(); });
        StartScreen();
        events::Dispatch(events::kBattleStart);
        // Makes sure that the sequence is running before the answer arrives; otherwise the missing
        // view would prove nothing.
        ASSERT_TRUE(screen->IsBattleStarting());
        ASSERT_TRUE(Shown("arenalivessfiv_gamestart"));
        c.arrive();
        frames(2, kFrame);
        EXPECT_EQ(screen->VisibleView(), S::kNoView);
        EXPECT_TRUE(Shown("arenalivessfiv_gamestart"));
        // The answer's view is held back, but its effect on the signed-up state is not.
        EXPECT_EQ(screen->IsSignedUp(), c.signedUp);
        Idle(3);
        EXPECT_STREQ(Running()->getTypeName(), "Scene") << "the start still hands over";
    }
    kit::ClearScreens();
}

TEST_F(LiveActions, WhenTheBattleScreenCannotBeMadeTheOverlayComesBack) {
    // The registry stays empty here, so no screen can be made under the battle screen's name.
    kit::ClearScreens();
    StartScreen();
    SetBattle(true, 0);
    ASSERT_TRUE(runUntil([&] { return screen->IsBattleStarting(); }, 5, kFrame));
    Idle(3);  // the animation's end
    EXPECT_EQ(Running(), screen);
    // A failed hand-over undoes the whole start: the flag is cleared, the panels return and the
    // animation node is removed.
    EXPECT_FALSE(screen->IsBattleStarting());
    EXPECT_TRUE(screen->IsOverlayShown());
    EXPECT_TRUE(Shown("panel_arenalivessfiv_left"));
    EXPECT_TRUE(Shown("panel_arenalivessfiv_topleft"));
    EXPECT_EQ(Find<engine::Node>("arenalivessfiv_gamestart"), nullptr);
    // Arrow keys are ignored during the start, so a moved focus shows that input works again.
    Key(K::KEY_DOWN_ARROW);
    EXPECT_TRUE(Focused("button_arenalivessfiv_left_onstage"));
}

TEST_F(LiveActions, AClosedArenaLeavesForTheCloseScreen) {
    kit::ClearScreens();
    kit::RegisterScreen<ArenaBattleClose>("ArenaBattleClose");
    StartScreen();
    // Only the simulator's arena is changed; the client has to learn of it and leave by itself.
    World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 4; });
    // Running() is tested for null first, because the condition is evaluated again and again while
    // the screens change. The name goes into a std::string so that the text is compared and not
    // the pointer.
    ASSERT_TRUE(runUntil([&] { return Running() && std::string(Running()->getTypeName()) == "ArenaBattleClose"; }, 10, kFrame));
    user_t self{};
    CUser::GetInstance()->GetUserSelfInfo(&self);
    EXPECT_EQ(self.arenaid, -1);
    kit::ClearScreens();
}

TEST_F(LiveActions, AQuickCommentReachesTheServerAndRunsOnTheStripASecondWithinTenSecondsDoesNot) {
    // The waiting comments are static and outlive a test, so those left by an earlier one are
    // dropped before the strip is looked at.
    Spitslot::ClearWaiting();
    StartScreen();
    // Takes from the simulator's state only the viewer's own comments of type 0, so comments by
    // other accounts cannot change the count.
    auto received = [&] {
        rapidjson::Document state;
        state.Parse(World().stateJson().c_str());
        std::vector<std::string> texts;
        for (const auto& c : state["comments"].GetArray())
            if (c["account_id"].GetInt() == SelfId() && c["type"].GetInt() == 0) texts.push_back(c["text"].GetString());
        return texts;
    };
    // The later checks count from here, so comments already held by the server do no harm.
    const size_t before = received().size();
    Focus("button_arenalivessfiv_left_saysth");
    Key(K::KEY_ENTER);
    ASSERT_TRUE(Shown("spitslot_tableview_bg"));
    Key(K::KEY_ENTER);  // the first quick comment
    EXPECT_FALSE(Shown("spitslot_tableview_bg"));
    EXPECT_TRUE(Focused("button_arenalivessfiv_left_saysth"));
    ASSERT_TRUE(runUntil([&] { return received().size() == before + 1; }, 5, kFrame));
    // The server must have received the localized text itself and not its key.
    EXPECT_EQ(received().back(), shell::LocalizedString("spitslot_0"));
    // It comes back as the viewer's own comment and runs on the strip.
    ASSERT_TRUE(runUntil([&] {
        for (engine::Node* n : Running()->getChildren())
            if (auto* strip = dynamic_cast<Spitslot*>(n)) return strip->getRunningCount() > 0;
        return false;
    }, 5, kFrame));
    // Another one five seconds later is refused with the toast and not sent.
    Idle(5);
    // Enter opens the list again, Down goes to the second comment and Enter picks it. The text
    // thus differs from the first one, and the refusal can only be due to the time between them.
    Key(K::KEY_ENTER);
    Key(K::KEY_DOWN_ARROW);
    Key(K::KEY_ENTER);
    bool toast = false;
    // Other tips may be on the screen too, so the loop goes through all children and passes over
    // those whose label has another text.
    for (engine::Node* n : Running()->getChildren())
        if (engine::Node* sprite = dynamic_cast<NoteTip*>(n) ? n->getChildByTag(NoteTip::kSpriteTag) : nullptr) {
            auto* label = dynamic_cast<engine::Label*>(sprite->getChildByTag(NoteTip::kLabelTag));
            if (!label || label->getString() != shell::LocalizedString("spitslot_tip")) continue;
            toast = true;
            // It covers none of the panels' texts, and its text stays inside it.
            const engine::Rect box = WorldRect(sprite);
            // Both sides are compared as world rectangles, because the tip and the texts have
            // different parents and their own positions would not match up.
            for (const char* text : {"text_arenalivessfiv_left_hint", "text_arenalivessfiv_right_championrecords",
                                     "text_arenalivessfiv_right_championnickname"})
                EXPECT_FALSE(box.intersectsRect(WorldRect(Find(text)))) << text;
            const engine::Rect words = WorldRect(label);
            // Only the left and right edges are compared, the direction in which a long
            // translation would run out of the box.
            EXPECT_GE(words.getMinX(), box.getMinX());
            EXPECT_LE(words.getMaxX(), box.getMaxX());
        }
    EXPECT_TRUE(toast);
    Idle(1);
    // Counted once more after another second: the first comment is still the only one that was
    // added.
    EXPECT_EQ(received().size(), before + 1);
}

}  // namespace
}  // namespace livetest
