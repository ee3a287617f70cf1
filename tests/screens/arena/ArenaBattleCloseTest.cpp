// The battle close screen: its background and centred notice, and the ways on to the arena list
// (released Enter, pad A or B, a completed tap on OK); nothing else leaves it.
#include <gtest/gtest.h>

#include "ArenaBattleClose.h"
#include "RegionScene.h"
#include "ScreenFixture.h"
#include "ScreenRegistry.h"
#include "render/Sprite.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

namespace {

using screentest::Key;

// Stands in for the arena list: the close screen reaches it by class name only.
class StandInRegionScene : public engine::Scene {
public:
    // Each call builds one scene and adds one to `made`, so a test can tell a list that was never
    // built from one built but not yet shown.
    static engine::Scene* Make() {
        auto* scene = new StandInRegionScene();
        scene->init();
        scene->autorelease();
        ++made;
        return scene;
    }
    const char* getTypeName() const override { return "CRegionScene"; }
    static int made;
};
// Static, so it outlives each test in the process; SetUp sets it back to 0 before the screen runs.
int StandInRegionScene::made = 0;

class ArenaBattleCloseTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        kit::ClearScreens();
        ASSERT_TRUE(kit::RegisterScreen("CRegionScene", &StandInRegionScene::Make));
        StandInRegionScene::made = 0;
        close = ArenaBattleClose::create();
        Run(close);
    }
    void TearDown() override {
        kit::ClearScreens();
        ScreenFixture::TearDown();
    }
    // Runs until the arena list is the running scene with no transition, or `limit` frames passed.
    bool ReachesArenaList(int limit = 60) {
        // The check comes ahead of each frame, so a list that is already up returns true without
        // running one. The name alone is not enough: a transition still under way keeps the loop
        // going.
        for (int i = 0; i < limit; ++i) {
            engine::Scene* running = director->getRunningScene();
            if (running && std::string(running->getTypeName()) == "CRegionScene" && !director->isTransitionRunning())
                return true;
            frames(1, kFrame);
        }
        return false;
    }
    engine::Node* Notice() { return close->getChildByName(ArenaBattleClose::kNoticeName); }
    // The fixture takes no reference of its own, so the pointer may dangle once the arena list has
    // replaced the screen. Tests use it, directly or through Notice(), only while the close screen
    // should still be running.
    ArenaBattleClose* close = nullptr;
};

TEST_F(ArenaBattleCloseTest, ShowsTheBackgroundFromTheOriginAndTheNoticeCentred) {
    // The background has to be the first child; a node added ahead of it would fail the cast or
    // the file name check.
    auto* background = dynamic_cast<engine::Sprite*>(close->getChildren().front());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getFileName(), ArenaBattleClose::kBackground);
    EXPECT_EQ(background->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_EQ(background->getPosition(), engine::Vec2(0, 0));
    engine::Node* notice = Notice();
    ASSERT_NE(notice, nullptr);
    const engine::Size size = notice->getContentSize();
    // 640 and 360 are half of a 1280x720 screen. The notice is placed by its corner, so half its
    // size is taken off: one of 600x400 would have to sit at (340, 160).
    EXPECT_EQ(notice->getPosition(), engine::Vec2(640 - size.width / 2, 360 - size.height / 2));
    auto* ok = engine::ui::Helper::seekWidgetByName(notice, ArenaBattleClose::kOkButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isHighlighted());
}

TEST_F(ArenaBattleCloseTest, EnterLeadsToTheArenaListOnItsReleaseOnly) {
    KeyDown(Key::KEY_ENTER);
    // Enter stays held for 30 frames, so a screen that acted on the press, even with a delay,
    // would show up in the next two checks.
    frames(30, kFrame);
    EXPECT_EQ(director->getRunningScene(), close);
    EXPECT_EQ(StandInRegionScene::made, 0);
    KeyUp(Key::KEY_ENTER);
    // Checked before this test runs another frame: the notice goes at the release itself, not when
    // the new scene arrives.
    EXPECT_FALSE(Notice()->isVisible());
    ASSERT_TRUE(ReachesArenaList());
    EXPECT_EQ(StandInRegionScene::made, 1);
}

struct PadCase {
    int key;
    bool leaves;
};

// Reuses the fixture's SetUp and TearDown, so every pad button gets a fresh close screen and a
// zeroed counter.
class ArenaBattleClosePad : public ArenaBattleCloseTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(ArenaBattleClosePad, OnlyAAndBReleasesConfirm) {
    PadDown(GetParam().key);
    frames(2, kFrame);
    EXPECT_EQ(StandInRegionScene::made, 0);
    PadUp(GetParam().key);
    if (GetParam().leaves) {
        EXPECT_TRUE(ReachesArenaList());
    } else {
        // Proving that nothing happens needs time: a late scene change would have 30 frames to
        // appear.
        frames(30, kFrame);
        EXPECT_EQ(director->getRunningScene(), close);
        EXPECT_TRUE(Notice()->isVisible());
    }
}

// Test names come from the button code; gtest requires them to be unique, so a button may be
// listed only once.
INSTANTIATE_TEST_SUITE_P(Buttons, ArenaBattleClosePad,
                         ::testing::Values(PadCase{engine::Controller::BUTTON_A, true},
                                           PadCase{engine::Controller::BUTTON_B, true},
                                           PadCase{engine::Controller::BUTTON_START, false},
                                           PadCase{engine::Controller::BUTTON_DPAD_UP, false}),
                         [](const ::testing::TestParamInfo<PadCase>& info) { return "Key" + std::to_string(info.param.key); });

TEST_F(ArenaBattleCloseTest, BackAndOtherKeysDoNothing) {
    for (Key code : {Key::KEY_BACK, Key::KEY_SPACE, Key::KEY_UP_ARROW}) Press(code);
    frames(30, kFrame);
    EXPECT_EQ(director->getRunningScene(), close);
    EXPECT_EQ(StandInRegionScene::made, 0);
}

// Three touches with separate ids: 0 is dragged off and released, 1 is cancelled while still on
// the button, 2 begins and ends on it. Only the last may confirm.
TEST_F(ArenaBattleCloseTest, ATapOnOkConfirmsButATapMovedOffItDoesNot) {
    auto* ok = engine::ui::Helper::seekWidgetByName(Notice(), ArenaBattleClose::kOkButton);
    ASSERT_NE(ok, nullptr);
    // Touches are dispatched in world coordinates, so the middle of the button, half its size in
    // its own space, is converted first.
    const engine::Vec2 centre = ok->convertToWorldSpace(
        engine::Vec2(ok->getContentSize().width / 2, ok->getContentSize().height / 2));
    engine::EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, 0, centre);
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::MOVED, 0, engine::Vec2(20, 20));
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::ENDED, 0, engine::Vec2(20, 20));
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, 1, centre);
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::CANCELLED, 1, centre);
    frames(30, kFrame);
    // Checked before the good tap, since afterwards a list built by touch 0 or 1 could not be told
    // from the right one.
    EXPECT_EQ(StandInRegionScene::made, 0);
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, 2, centre);
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::ENDED, 2, centre);
    EXPECT_TRUE(ReachesArenaList());
}

// Two Enter releases and a pad A press all ask for the list; the counter must still read 1, so
// confirms after the first build nothing.
TEST_F(ArenaBattleCloseTest, ARepeatedConfirmMakesOneArenaList) {
    KeyDown(Key::KEY_ENTER);
    KeyUp(Key::KEY_ENTER);
    KeyDown(Key::KEY_ENTER);
    KeyUp(Key::KEY_ENTER);
    PadPress(engine::Controller::BUTTON_A);
    ASSERT_TRUE(ReachesArenaList());
    EXPECT_EQ(StandInRegionScene::made, 1);
}

TEST_F(ArenaBattleCloseTest, EnterReachesTheAppsOwnArenaList) {
    kit::ClearScreens();
    ASSERT_TRUE(kit::RegisterScreen<CRegionScene>("CRegionScene"));
    KeyDown(Key::KEY_ENTER);
    KeyUp(Key::KEY_ENTER);
    ASSERT_TRUE(ReachesArenaList());
    EXPECT_NE(dynamic_cast<CRegionScene*>(director->getRunningScene()), nullptr);
}

TEST_F(ArenaBattleCloseTest, WithoutAnArenaListTheNoticeStays) {
    // With the registry empty the name leads nowhere. The notice must then still be visible after
    // the release, whereas with a list registered the same release hides it.
    kit::ClearScreens();
    KeyDown(Key::KEY_ENTER);
    KeyUp(Key::KEY_ENTER);
    frames(30, kFrame);
    EXPECT_EQ(director->getRunningScene(), close);
    EXPECT_TRUE(Notice()->isVisible());
}

}  // namespace
