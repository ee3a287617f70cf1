// Settings: the wheels' focus walk, turning stores "decode" and "protocol" at once (bounces
// included), the stored choices shown on the next entry, the version text, the profile wheel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "BrowseFixture.h"
#include "DeviceFacts.h"
#include "SetScene.h"
#include "User.h"
#include "WheelView.h"
#include "storage/UserDefault.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

using screentest::Key;

// The names are listed in the order in which Right walks them: profile, decoder, protocol, back.
constexpr const char* kProfile = "wheel_setscene_profile";
constexpr const char* kDecoder = "wheel_setscene_decode";
constexpr const char* kProtocol = "wheel_setscene_protocol";
constexpr const char* kBack = "button_setscene_back";

class SetSceneTest : public browsetest::BrowseFixture {
protected:
    // Each test gets a settings store in a new directory, so choices saved by an earlier test or
    // by the user cannot leak in.
    void SetUp() override {
        BrowseFixture::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be an array of its own
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/setscene_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dataDir = tmpl;
        // The old store object goes first, so the next getInstance makes a new one that reads from
        // the directory set here.
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory(dataDir);
        Destinations({"CArenaMainScene", "ArenaUserProfileScene"});
    }
    // The screens are torn down before the store they write to, and the directory goes last.
    void TearDown() override {
        BrowseFixture::TearDown();
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory("");
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        std::filesystem::remove_all(dataDir, ec);
    }
    void Start() {
        scene = SetScene::create();
        ASSERT_NE(scene, nullptr);
        Run(scene);
        Advance(0.3f);
    }
    WheelView* Wheel(const char* name) { return Find<WheelView>(name); }
    // Gives -1 for a key that was never stored, which no wheel position equals.
    int Stored(const char* key) { return engine::UserDefault::getInstance()->getIntegerForKey(key, -1); }
    // Runs a turn and its bounce; how far the window went above and below where it rests.
    std::pair<float, float> Bounce(const char* wheel, Key key) {
        engine::ui::ScrollView* view = Wheel(wheel)->m_pScrollView;
        // The resting height is read before the key, so the wheel must have finished any earlier
        // turn; the tests advance the clock before calling this.
        const float rest = view->getPositionY();
        float up = 0, down = 0;
        Press(key);
        // Twenty steps of 1/30 second cover about 0.67 seconds. The greatest distance on each side
        // is kept, and neither goes below 0.
        for (int i = 0; i < 20; ++i) {
            Advance(1.0f / 30);
            up = std::max(up, view->getPositionY() - rest);
            down = std::max(down, rest - view->getPositionY());
        }
        return {up, down};
    }
    std::string dataDir;
    SetScene* scene = nullptr;
};

TEST_F(SetSceneTest, TheFocusWalksTheWheelsAndTheBackButton) {
    Start();
    EXPECT_TRUE(Focused(kProfile));
    EXPECT_TRUE(Wheel(kProfile)->m_pGlass->isVisible());
    EXPECT_TRUE(Wheel(kProfile)->m_pItemBtn->isHighlighted());
    struct Step {
        Key key;
        const char* focused;
    };
    // Left and Right walk the row, and Up or Left on the back button returns to the protocol
    // wheel. On the profile wheel Up does nothing and Down goes to the back button. On the other
    // two wheels Up and Down turn the wheel instead of moving the focus, so no row presses them
    // there.
    const Step steps[] = {
        {Key::KEY_LEFT_ARROW, kProfile},  {Key::KEY_UP_ARROW, kProfile},     {Key::KEY_RIGHT_ARROW, kDecoder},
        {Key::KEY_RIGHT_ARROW, kProtocol}, {Key::KEY_RIGHT_ARROW, kBack},    {Key::KEY_RIGHT_ARROW, kBack},
        {Key::KEY_DOWN_ARROW, kBack},     {Key::KEY_UP_ARROW, kProtocol},   {Key::KEY_LEFT_ARROW, kDecoder},
        {Key::KEY_LEFT_ARROW, kProfile},  {Key::KEY_DOWN_ARROW, kBack},     {Key::KEY_LEFT_ARROW, kProtocol},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(&s - steps));
        Press(s.key);
        for (const char* w : {kProfile, kDecoder, kProtocol}) {
            // Compared as strings, because == on two char pointers would compare addresses.
            const bool mine = std::string(w) == s.focused;
            EXPECT_EQ(Focused(w), mine) << w;
            EXPECT_EQ(Wheel(w)->m_pGlass->isVisible(), mine) << w;
            EXPECT_EQ(Wheel(w)->m_pItemBtn->isHighlighted(), mine) << w;
        }
        EXPECT_EQ(Focused(kBack), std::string(kBack) == s.focused);
        EXPECT_EQ(Highlighted(kBack), std::string(kBack) == s.focused);
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(SetSceneTest, TurningStoresThePositionAtOnceAndBouncesAtTheEnds) {
    Start();
    Press(Key::KEY_RIGHT_ARROW);  // the decoder wheel
    EXPECT_EQ(Wheel(kDecoder)->getSelectPostion(), 0);
    Press(Key::KEY_UP_ARROW);
    // Read right after the key, with no time advanced: the choice is stored when the turn starts,
    // not when its animation ends.
    EXPECT_EQ(Stored("decode"), 1);
    Press(Key::KEY_UP_ARROW);
    EXPECT_EQ(Stored("decode"), 2);
    // Lets the turn to position 2 come to rest, as Bounce measures from where the window stands
    // when it is called.
    Advance(0.3f);
    // Up at position 2: stays, bounces +20 -20 +10 -10 (never below rest), stores 2 again.
    engine::UserDefault::getInstance()->setIntegerForKey("decode", 7);
    // The 7 planted just before is not a position of this wheel. Finding 2 afterwards proves that
    // the blocked turn wrote the value again and did not just leave the old one.
    auto up = Bounce(kDecoder, Key::KEY_UP_ARROW);
    EXPECT_EQ(Wheel(kDecoder)->getSelectPostion(), 2);
    EXPECT_EQ(Stored("decode"), 2);
    // The height is sampled once a step, so the exact peak of 20 can fall between two samples; the
    // tolerance covers that.
    EXPECT_NEAR(up.first, 20, 2.5);
    EXPECT_LT(up.second, 0.01);
    EXPECT_NEAR(Wheel(kDecoder)->m_pScrollView->getScrolledPercentVertical(), 100, 0.5);

    Press(Key::KEY_RIGHT_ARROW);  // the protocol wheel, at its stored default (UDP, 1)
    EXPECT_EQ(Wheel(kProtocol)->getSelectPostion(), 1);
    Press(Key::KEY_DOWN_ARROW);
    Advance(0.3f);
    EXPECT_EQ(Stored("protocol"), 0);
    EXPECT_NEAR(Wheel(kProtocol)->m_pScrollView->getScrolledPercentVertical(), 0, 0.5);
    // Down again at 0: the mirror bounce, and 0 stored again.
    engine::UserDefault::getInstance()->setIntegerForKey("protocol", 7);
    auto down = Bounce(kProtocol, Key::KEY_DOWN_ARROW);
    EXPECT_EQ(Stored("protocol"), 0);
    EXPECT_NEAR(down.second, 20, 2.5);
    EXPECT_LT(down.first, 0.01);
}

TEST_F(SetSceneTest, TheStoredChoicesShowOnTheNextEntry) {
    // The choices are written before the scene is created, as they would be by an earlier visit.
    // Neither value is the one the wheel shows with an empty store (0 and 1), so a scene that
    // ignored the store would fail.
    engine::UserDefault::getInstance()->setIntegerForKey("decode", 2);
    engine::UserDefault::getInstance()->setIntegerForKey("protocol", 0);
    Start();
    EXPECT_EQ(Wheel(kDecoder)->getSelectPostion(), 2);
    EXPECT_EQ(Wheel(kProtocol)->getSelectPostion(), 0);
    Advance(0.3f);
    EXPECT_NEAR(Wheel(kDecoder)->m_pScrollView->getScrolledPercentVertical(), 100, 0.5);
    // The item names repeat from wheel to wheel, so the search stays inside the given wheel. A
    // missing text gives "(none)", which fails as a readable mismatch.
    auto item = [this](const char* wheel, int i) -> std::string {
        engine::Node* node = FindIn(Wheel(wheel)->m_pScrollView, "item_wheel_" + std::to_string(i));
        auto* text = FindIn<engine::ui::Text>(node, "text_wheelitem");
        return text ? text->getString() : "(none)";
    };
    EXPECT_EQ(item(kDecoder, 2), browsetest::Str("self_decode"));
    EXPECT_EQ(item(kProtocol, 0), browsetest::Str("tcp_protocol"));
    EXPECT_EQ(item(kProfile, 0), "ID:" + std::to_string(CUser::GetInstance()->GetUserId()));
}

TEST_F(SetSceneTest, WheelsTitlesPlacesAndTheVersion) {
    Start();
    struct Row {
        const char* wheel;
        float x;
        const char* titleKey;
        bool arrows;
    };
    // The wheels stand 229 apart: 305, 534, 763. The profile wheel has no arrows, as it opens a
    // screen and is not turned.
    const Row rows[] = {{kProfile, 305, "user_profile", false},
                        {kDecoder, 534, "decode_title", true},
                        {kProtocol, 763, "networking_protocol", true}};
    for (const Row& r : rows) {
        WheelView* w = Wheel(r.wheel);
        EXPECT_EQ(w->getPosition(), engine::Vec2(r.x, 185)) << r.wheel;
        EXPECT_EQ(w->getAnchorPoint(), engine::Vec2(0, 0)) << r.wheel;
        EXPECT_EQ(w->m_pTitle->getString(), browsetest::Str(r.titleKey));
        EXPECT_EQ(w->m_pUpBtn->isVisible(), r.arrows) << r.wheel;
        EXPECT_EQ(w->m_pDownBtn->isVisible(), r.arrows) << r.wheel;
    }
    EXPECT_EQ(Wheel(kDecoder)->m_pTopBk->getShownImage(), "general/img/wheel_top_green_bk.png");
    EXPECT_EQ(Wheel(kProtocol)->m_pTopBk->getShownImage(), "general/img/wheel_top_blue_bk.png");
    // Made into a std::string so that the characters are compared and not a pointer.
    EXPECT_EQ(Find<engine::ui::Text>("text_setscene_versioncode")->getString(), std::string(g_clientversion));
}

TEST_F(SetSceneTest, EnterOnTheBackButtonLeavesToTheMainScreen) {
    Start();
    // Three presses go from the profile wheel over decoder and protocol to the back button.
    for (int i = 0; i < 3; ++i) Press(Key::KEY_RIGHT_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

// Enter acts on the profile wheel and is ignored on the decoder wheel, which has nothing to open.
// Trying the decoder first also shows that the walk back to the profile still works after an
// ignored Enter.
TEST_F(SetSceneTest, EnterOnTheProfileWheelOpensTheProfile) {
    Start();
    Press(Key::KEY_RIGHT_ARROW);
    Press(Key::KEY_ENTER);  // on the decoder wheel: nothing
    EXPECT_TRUE(asked.empty());
    Press(Key::KEY_LEFT_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"ArenaUserProfileScene"});
}

TEST_F(SetSceneTest, BackLeavesToTheMainScreenAndTheArrowsTurnByTouch) {
    Start();
    // A tap on the protocol wheel's up arrow: that wheel takes the focus and turns (bounces at 1).
    ASSERT_TRUE(Wheel(kProtocol)->m_pUpBtn->isVisible());
    auto* arrow = Wheel(kProtocol)->m_pUpBtn;
    // Aims at the middle of the arrow, in world coordinates, since the arrow's own position is
    // relative to its wheel.
    const engine::Vec2 p = arrow->convertToWorldSpace(engine::Vec2(arrow->getContentSize().width / 2, arrow->getContentSize().height / 2));
    director->getEventDispatcher()->dispatchTouch(engine::EventTouch::EventCode::BEGAN, kTouchId, p);
    director->mainLoop(0);
    director->getEventDispatcher()->dispatchTouch(engine::EventTouch::EventCode::ENDED, kTouchId, p);
    // The profile wheel had the focus, so the touch has to move it to the protocol wheel as well
    // as turn that wheel.
    EXPECT_TRUE(Focused(kProtocol));
    EXPECT_FALSE(Focused(kProfile));
    // The wheel was already at 1, its upper end, so the turn only bounces and the stored value
    // stays 1.
    EXPECT_EQ(Stored("protocol"), 1);
    Press(Key::KEY_ESCAPE);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

}  // namespace
