#include <gtest/gtest.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AnyImageView.h"
#include "ArenaDialog.h"
#include "MainScene.h"
#include "ScreenFixture.h"
#include "User.h"
#include "XMLParser.h"
#include "base/Controller.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"
#include "ui/Text.h"

namespace {

using engine::Controller;
using engine::ui::Button;
using engine::ui::Widget;
using screentest::Key;

// Layout names of the main screen.
constexpr const char* kPageView = "pageView_arenaregionscene";
constexpr const char* kMarker = "image_arenaregionscene_move";
constexpr const char* kBottom[] = {"button_arenaregionscene_set", "button_arenaregionscene_rule",
                                   "button_arenaregionscene_more", "button_arenaregionscene_exit"};
constexpr const char* kTips = "dialog_arenaregionscene_tips";
constexpr const char* kExit = "dialog_arenaregionscene_exit";
constexpr const char* kOk = "button_arenadialog_ok";
constexpr const char* kCancel = "button_arenadialog_cancel";

// Fills the account model's catalogue as a game-list reply would: one game per status.
void LoadGames(const std::vector<int>& statuses) {
    std::string json = "{\"ret\":0,\"msg\":\"ok\",\"games\":[";
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (i) json += ",";
        json += "{\"game_id\":" + std::to_string(i + 1) + ",\"game_status\":" + std::to_string(statuses[i]) +
                ",\"game_name\":\"Game " + std::to_string(i) + "\",\"game_pic\":\"\",\"bg_pic\":\"\"}";
    }
    json += "]}";
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_FALSE(doc.HasParseError());
    CUser::GetInstance()->on_game_list(200, 0, "ok", doc);
    ASSERT_EQ(CUser::GetInstance()->GetGameCount(), int(statuses.size()));
}

class MainSceneTest : public screentest::ScreenFixture {
protected:
    void Start(const std::vector<int>& statuses) {
        LoadGames(statuses);
        scene = CArenaMainScene::create();
        Run(scene);
    }
    engine::ui::PageView* pages() { return Find<engine::ui::PageView>(kPageView); }
    Widget* card(int i) { return Find<Widget>("item_arenaregionscene_" + std::to_string(i)); }
    Widget* frame(int i) { return FindIn<Widget>(card(i), "button_arenamainscene_item_bk"); }
    Widget* mask(int i) { return FindIn<Widget>(card(i), "image_arenamainscene_itemmask"); }
    Widget* panel(int i) { return FindIn<Widget>(card(i), "panel_arenamainscene_item"); }
    Button* bottom(int t) { return Find<Button>(kBottom[t]); }
    Widget* marker() { return Find<Widget>(kMarker); }
    engine::Node* tips() { return Find(kTips); }
    engine::Node* exitDialog() { return Find(kExit); }
    Button* dialogButton(engine::Node* dialog, const char* name) { return FindIn<Button>(dialog, name); }
    std::string text(engine::Node* dialog, const char* name) {
        auto* t = FindIn<engine::ui::Text>(dialog, name);
        return t ? t->getString() : "(none)";
    }
    int page() { return int(pages()->getCurrentPageIndex()); }
    // A page turn takes 0.3 s; the cards move on the frame after it.
    void settle() { frames(15, kFrame); }
    CArenaMainScene* scene = nullptr;
};

TEST(CardGeometry, PositionsAroundTheCurrentCard) {
    struct Row {
        int i, current;
        float x;
    };
    // Right-hand cards keep a 66 gap; left-hand ones sit edge to edge, 65.494 left of the current one.
    const Row rows[] = {{3, 3, 0},           {2, 3, -523.494f}, {1, 3, -981.494f},           {0, 3, -1439.494f},
                        {4, 3, 589.494f},    {5, 3, 458 + 523.494f + 2 * 66}, {1, 0, 589.494f}};
    for (const Row& r : rows) {
        EXPECT_NEAR(CArenaMainScene::CardPosition(r.i, r.current).x, r.x, 1e-3) << r.i << " of " << r.current;
        EXPECT_EQ(CArenaMainScene::CardPosition(r.i, r.current).y, 0);
    }
    EXPECT_FLOAT_EQ(CArenaMainScene::CardScale(3, 3), 1.143f);
    EXPECT_FLOAT_EQ(CArenaMainScene::CardScale(2, 3), 1.0f);
}

TEST_F(MainSceneTest, PicturesSitInTheirLayoutPanelsAtFixedSizes) {
    Start({1, 2});
    // The background fills the visible screen from the bottom left corner, inside its panel.
    auto* background = Find<AnyImageView>("image_arenaregionscene_gamebk");
    ASSERT_NE(background, nullptr);
    ASSERT_NE(background->getParent(), nullptr);
    EXPECT_EQ(background->getParent()->getName(), "panel_arenaregionscene_gamebk");
    EXPECT_EQ(background->getContentSize(), director->getVisibleSize());
    EXPECT_EQ(background->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_FALSE(background->isIgnoreContentAdaptWithSize());
    // Each card holds one 448 x 252 picture in its picture panel; the marker starts hidden under set.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(panel(i), nullptr) << i;
        ASSERT_EQ(panel(i)->getChildrenCount(), 1u) << i;
        auto* picture = dynamic_cast<AnyImageView*>(panel(i)->getChildren().at(0));
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(picture->getContentSize(), engine::Size(448, 252)) << i;
        EXPECT_EQ(picture->getAnchorPoint(), engine::Vec2(0, 0)) << i;
        EXPECT_EQ(card(i)->getAnchorPoint(), engine::Vec2(0, 0)) << i;
    }
    EXPECT_EQ(marker()->getParent()->getName(), "panel_arenaregionscene_bottom_bk");
    EXPECT_FALSE(marker()->isVisible());
    EXPECT_NEAR(marker()->getPositionX(), bottom(0)->getPositionX(), 1e-3);
    for (int t = 1; t < 4; ++t)
        EXPECT_NEAR(bottom(t)->getPositionX() - bottom(t - 1)->getPositionX(), 162, 1e-3) << t;
}

// The build's channel: "xiaomi" shows the about picture on the more button; any other keeps it.
struct ChannelCase {
    const char* channel;
    const char* normal;
    const char* pressed;
};

class MainSceneChannel : public MainSceneTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(MainSceneChannel, DecidesTheMoreButtonsPictures) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    // The process's own folder: the same test runs at once in other builds on the machine.
    const std::string root =
        ::testing::TempDir() + "channel_" + GetParam().channel + "_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(root + "version");
    std::ofstream(root + "version/version.xml") << "<resources><string name=\"channel\">" << GetParam().channel
                                                << "</string><string name=\"versioncode\">1</string></resources>";
    files->addSearchPath(root, true);
    Start({1});
    files->setSearchPaths(saved);
    std::filesystem::remove_all(root);
    EXPECT_EQ(bottom(2)->getNormalFile(), GetParam().normal);
    EXPECT_EQ(bottom(2)->getPressedFile(), GetParam().pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, MainSceneChannel,
    ::testing::Values(ChannelCase{"xiaomi", "general/img/arenaregionscene_about_bk.png", "general/img/arenaregionscene_about_bk.png"},
                      ChannelCase{"zarno", "general/img/arenaregionscene_more_normal.png", "general/img/arenaregionscene_more_select.png"},
                      ChannelCase{"xiaomi2", "general/img/arenaregionscene_more_normal.png", "general/img/arenaregionscene_more_select.png"}));

TEST_F(MainSceneTest, PageThreeOfSixLaysTheCardsOutAsACoverFlow) {
    Start({1, 1, 1, 1, 1, 1});
    for (int step = 0; step < 3; ++step) {
        Press(Key::KEY_RIGHT_ARROW);
        settle();
    }
    ASSERT_EQ(page(), 3);
    const float expected[] = {-1439.494f, -981.494f, -523.494f, 0, 589.494f, 1113.494f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(card(i)->getPositionX(), expected[i], 1e-2) << "card " << i;
        EXPECT_FLOAT_EQ(card(i)->getScale(), i == 3 ? 1.143f : 1.0f) << "card " << i;
        EXPECT_EQ(frame(i)->isHighlighted(), i == 3) << "card " << i;
        EXPECT_EQ(mask(i)->isVisible(), i == 3) << "card " << i;
    }
}

// A drag that does not reach the turning distance snaps back; the cards end in the cover flow,
// not spaced one page view width apart.
TEST_F(MainSceneTest, ASnapBackLeavesTheCardsInTheCoverFlow) {
    Start({1, 1, 1});
    engine::EventDispatcher* dispatcher = director->getEventDispatcher();
    const engine::Vec2 start = panel(0)->convertToWorldSpace(engine::Vec2(224, 126));
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, kTouchId, start);
    for (int step = 1; step <= 6; ++step) {
        dispatcher->dispatchTouch(engine::EventTouch::EventCode::MOVED, kTouchId, start - engine::Vec2(step * 8.0f, 0));
        frames(1, kFrame);
    }
    ASSERT_TRUE(pages()->isScrolling() || card(0)->getPositionX() < 0);  // the drag moved the row
    dispatcher->dispatchTouch(engine::EventTouch::EventCode::ENDED, kTouchId, start - engine::Vec2(48, 0));
    ASSERT_TRUE(runUntil([this] { return !pages()->isScrolling(); }, 5, kFrame));
    settle();
    ASSERT_EQ(page(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(card(i)->getPositionX(), CArenaMainScene::CardPosition(i, 0).x, 1e-2) << "card " << i;
        EXPECT_FLOAT_EQ(card(i)->getScale(), CArenaMainScene::CardScale(i, 0)) << "card " << i;
    }
}

// During a key turn from page 0 to 1 the cards move through the cover flow: at every frame they
// stand where the flow puts them for one fraction p of the way, and there is no jump at the end.
TEST_F(MainSceneTest, CardsFollowTheCoverFlowThroughoutAKeyTurn) {
    Start({1, 1, 1, 1});
    Press(Key::KEY_RIGHT_ARROW);
    ASSERT_TRUE(pages()->isScrolling());
    auto lerp = [](float a, float b, float p) { return a + (b - a) * p; };
    int checked = 0;
    float lastP = 0;
    while (pages()->isScrolling() && checked < 100) {
        frames(1, kFrame);
        // p from the current card's way to the left edge of the flow.
        const float p = -card(0)->getPositionX() / 523.494f;
        EXPECT_GE(p, lastP - 1e-4f) << "frame " << checked;
        EXPECT_LE(p, 1 + 1e-4f);
        lastP = p;
        for (int i = 1; i < 4; ++i) {
            EXPECT_NEAR(card(i)->getPositionX(),
                        lerp(CArenaMainScene::CardPosition(i, 0).x, CArenaMainScene::CardPosition(i, 1).x, p), 0.05)
                << "card " << i << " at p " << p;
            EXPECT_NEAR(card(i)->getScale(), lerp(CArenaMainScene::CardScale(i, 0), CArenaMainScene::CardScale(i, 1), p), 1e-3)
                << "card " << i << " at p " << p;
        }
        ++checked;
    }
    EXPECT_GT(checked, 3);
    ASSERT_EQ(page(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(card(i)->getPositionX(), CArenaMainScene::CardPosition(i, 1).x, 1e-2) << "card " << i;
}

TEST_F(MainSceneTest, NoWrapAtEitherEndAndDownUpRestoresTheCard) {
    Start({1, 1, 1});
    scene->FocusMoveLeft();
    settle();
    EXPECT_EQ(page(), 0);
    EXPECT_FALSE(pages()->isScrolling());
    scene->FocusMoveRight();
    settle();
    scene->FocusMoveRight();
    settle();
    ASSERT_EQ(page(), 2);
    scene->FocusMoveRight();
    EXPECT_FALSE(pages()->isScrolling());
    settle();
    EXPECT_EQ(page(), 2);

    scene->FocusMoveDown();
    EXPECT_FALSE(pages()->isFocused());
    EXPECT_TRUE(bottom(0)->isFocused());
    EXPECT_TRUE(bottom(0)->isHighlighted());
    EXPECT_TRUE(marker()->isVisible());
    EXPECT_FALSE(frame(2)->isHighlighted());
    EXPECT_FALSE(mask(2)->isVisible());
    scene->FocusMoveUp();
    EXPECT_TRUE(pages()->isFocused());
    EXPECT_FALSE(bottom(0)->isFocused());
    EXPECT_FALSE(marker()->isVisible());
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(frame(2)->isHighlighted());
    EXPECT_TRUE(mask(2)->isVisible());
}

// Enter on a card that cannot be entered explains why, title and text saying one thing: a game
// coming soon, or a game closed for now.
struct TipCase {
    int status;
    const char* titleKey;
    const char* contentKey;
};

class MainSceneTips : public MainSceneTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(MainSceneTips, ShowTheRightText) {
    Start({GetParam().status});
    scene->FocusEnter();
    ASSERT_TRUE(tips()->isVisible());
    EXPECT_EQ(text(tips(), "text_arenadialog_title"), shell::LocalizedString(GetParam().titleKey));
    EXPECT_FALSE(shell::LocalizedString(GetParam().titleKey).empty());
    EXPECT_EQ(text(tips(), "text_arenadialog_content"), shell::LocalizedString(GetParam().contentKey));
    EXPECT_FALSE(shell::LocalizedString(GetParam().contentKey).empty());
    EXPECT_TRUE(dialogButton(tips(), kOk)->isFocused());
    EXPECT_FALSE(pages()->isFocused());
    scene->FocusMoveRight();  // keys for the cards have no effect under the dialog
    scene->FocusMoveDown();
    EXPECT_TRUE(dialogButton(tips(), kOk)->isFocused());
    scene->FocusEnter();
    EXPECT_FALSE(tips()->isVisible());
    EXPECT_TRUE(pages()->isFocused());
}

INSTANTIATE_TEST_SUITE_P(Statuses, MainSceneTips,
                         ::testing::Values(TipCase{0, "game_disenable_title", "game_disenable"},
                                           TipCase{2, "look_forward_title", "look_forward"},
                                           TipCase{3, "game_disenable_title", "game_disenable"}));

TEST_F(MainSceneTest, ExitDialogTakesOverTheKeysAndBackClosesIt) {
    Start({1, 1});
    engine::Node* exit = exitDialog();
    Button* ok = dialogButton(exit, kOk);
    Button* cancel = dialogButton(exit, kCancel);
    EXPECT_EQ(text(exit, "text_arenadialog_title"), shell::LocalizedString("exit_dialog_title"));
    Press(Key::KEY_BACK);
    ASSERT_TRUE(exit->isVisible());
    EXPECT_TRUE(cancel->isFocused());
    EXPECT_TRUE(cancel->isHighlighted());
    EXPECT_FALSE(ok->isFocused());
    EXPECT_FALSE(ok->isHighlighted());
    scene->FocusMoveLeft();
    EXPECT_TRUE(ok->isFocused());
    EXPECT_FALSE(cancel->isHighlighted());
    scene->FocusMoveLeft();  // already on ok
    EXPECT_TRUE(ok->isFocused());
    scene->FocusMoveUp();
    scene->FocusMoveDown();
    settle();
    EXPECT_TRUE(ok->isFocused());
    EXPECT_EQ(page(), 0);
    scene->FocusMoveRight();
    EXPECT_TRUE(cancel->isFocused());
    Press(Key::KEY_BACK);
    EXPECT_FALSE(exit->isVisible());
    EXPECT_FALSE(cancel->isFocused());
}

// Closing the exit dialog without leaving gives the focus back to the control that had it, with
// its look: the cards with the current card's frame, or a bottom button with the marker under it.
TEST_F(MainSceneTest, ClosingTheExitDialogReturnsTheFocusToItsOpener) {
    enum class Close { Back, CancelEnter, CancelTap, PadB };
    struct Case {
        const char* what;
        int opener;  // -1 the cards, else the bottom button (3: exit, opened by Enter)
        Close close;
    };
    const Case cases[] = {
        {"cards, Back", -1, Close::Back},          {"cards, cancel", -1, Close::CancelEnter},
        {"cards, cancel tapped", -1, Close::CancelTap}, {"exit button, Back", 3, Close::Back},
        {"exit button, cancel", 3, Close::CancelEnter}, {"exit button, pad B", 3, Close::PadB},
        {"settings button, cancel", 0, Close::CancelEnter}, {"more button, Back", 2, Close::Back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start({1, 1});
        const float home = marker()->getPositionX();
        if (c.opener >= 0) {
            scene->FocusMoveDown();
            for (int i = 0; i < c.opener; ++i) scene->FocusMoveRight();
        }
        frames(10, kFrame);
        if (c.opener == 3) Press(Key::KEY_ENTER);
        else Press(Key::KEY_BACK);
        ASSERT_TRUE(exitDialog()->isVisible());
        switch (c.close) {
            case Close::Back: Press(Key::KEY_BACK); break;
            case Close::CancelEnter: Press(Key::KEY_ENTER); break;
            case Close::CancelTap: ASSERT_TRUE(Tap(kCancel)); break;
            case Close::PadB: PadPress(engine::Controller::BUTTON_B); break;
        }
        frames(10, kFrame);
        EXPECT_FALSE(exitDialog()->isVisible());
        EXPECT_FALSE(dialogButton(exitDialog(), kCancel)->isFocused());
        if (c.opener < 0) {
            EXPECT_TRUE(pages()->isFocused());
            EXPECT_FALSE(marker()->isVisible());
            EXPECT_TRUE(frame(0)->isHighlighted());
            EXPECT_TRUE(mask(0)->isVisible());
        } else {
            EXPECT_FALSE(pages()->isFocused());
            EXPECT_TRUE(marker()->isVisible());
            EXPECT_NEAR(marker()->getPositionX(), home + c.opener * 162, 1e-3);
        }
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(bottom(t)->isFocused(), t == c.opener) << t;
            EXPECT_EQ(bottom(t)->isHighlighted(), t == c.opener) << t;
        }
        // And the keys go on from there.
        if (c.opener < 0) {
            scene->FocusMoveRight();
            settle();
            EXPECT_EQ(page(), 1);
        } else if (c.opener > 0) {
            scene->FocusMoveLeft();
            EXPECT_TRUE(bottom(c.opener - 1)->isFocused());
        }
    }
}

TEST_F(MainSceneTest, BottomRowMovesTheMarkerAndEnterOnExitOpensTheExitDialog) {
    Start({1});
    const float home = marker()->getPositionX();
    scene->FocusMoveDown();
    for (int i = 0; i < 4; ++i) scene->FocusMoveRight();  // the fourth does nothing
    frames(10, kFrame);
    EXPECT_TRUE(bottom(3)->isFocused());
    EXPECT_NEAR(marker()->getPositionX(), home + 3 * 162, 1e-3);
    scene->FocusMoveLeft();
    frames(10, kFrame);
    EXPECT_TRUE(bottom(2)->isFocused());
    EXPECT_NEAR(marker()->getPositionX(), home + 2 * 162, 1e-3);
    scene->FocusMoveRight();
    frames(10, kFrame);

    ASSERT_TRUE(Tap(kBottom[2]));  // more, while the marker stands under exit: one step left
    frames(10, kFrame);
    EXPECT_NEAR(marker()->getPositionX(), home + 2 * 162, 1e-3);
    // After a tap the highlight is on the tapped button alone.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(bottom(t)->isFocused(), t == 2) << t;
        EXPECT_EQ(bottom(t)->isHighlighted(), t == 2) << t;
    }

    ASSERT_TRUE(Tap(kBottom[3]));
    EXPECT_TRUE(exitDialog()->isVisible());
    EXPECT_TRUE(dialogButton(exitDialog(), kCancel)->isFocused());
    // Dialogs do not swallow touches; a tap on the row beneath leaves the dialog its focus.
    Tap(kBottom[0]);
    EXPECT_TRUE(exitDialog()->isVisible());
    EXPECT_TRUE(dialogButton(exitDialog(), kCancel)->isFocused());
    EXPECT_FALSE(bottom(0)->isFocused());
}

// A tap moves the focus (and the marker) without changing the remembered button; whatever the
// keys do next, the marker stands under the focused button, inside the bottom panel.
TEST_F(MainSceneTest, TheMarkerStaysUnderTheFocusedButtonAfterTapThenKeys) {
    Start({1});
    scene->FocusMoveDown();
    for (int i = 0; i < 3; ++i) scene->FocusMoveRight();  // exit is remembered
    frames(10, kFrame);
    ASSERT_TRUE(Tap(kBottom[0]));  // set
    frames(10, kFrame);
    scene->FocusMoveUp();
    scene->FocusMoveDown();  // back to the remembered button
    frames(10, kFrame);
    scene->FocusMoveLeft();
    frames(10, kFrame);
    ASSERT_TRUE(bottom(2)->isFocused());  // exit, then one step left
    EXPECT_NEAR(marker()->getPositionX(), bottom(2)->getPositionX(), 1e-3);
    EXPECT_GE(marker()->getPositionX(), 0);
    EXPECT_LE(marker()->getPositionX(), marker()->getParent()->getContentSize().width);
}

TEST_F(MainSceneTest, RemoveAllFoucsClearsEveryControlDialogsIncluded) {
    Start({1, 1});
    scene->FocusMoveDown();     // the settings button: focused and highlighted
    scene->keyBackClicked();    // the exit dialog: cancel focused and highlighted
    ASSERT_TRUE(dialogButton(exitDialog(), kCancel)->isHighlighted());
    scene->RemoveAllFoucs();
    std::vector<Widget*> controls = {pages(), dialogButton(tips(), kOk), dialogButton(exitDialog(), kOk),
                                     dialogButton(exitDialog(), kCancel)};
    for (int t = 0; t < 4; ++t) controls.push_back(bottom(t));
    for (Widget* w : controls) {
        EXPECT_FALSE(w->isFocused()) << w->getName();
        EXPECT_FALSE(w->isHighlighted()) << w->getName();
    }
}

TEST_F(MainSceneTest, StickStepsOnlyPastTheThresholdAndReleasesDoNothing) {
    Start({1, 1, 1});
    Axis(Controller::JOYSTICK_LEFT_X, 0.97f);
    settle();
    EXPECT_EQ(page(), 0);
    Axis(Controller::JOYSTICK_LEFT_X, 0.98f);
    settle();
    EXPECT_EQ(page(), 1);
    Axis(Controller::JOYSTICK_LEFT_Y, -1.0f);  // down
    EXPECT_TRUE(bottom(0)->isFocused());
    KeyUp(Key::KEY_UP_ARROW);  // a release
    PadUp(Controller::BUTTON_DPAD_UP);
    EXPECT_TRUE(bottom(0)->isFocused());
    PadDown(Controller::BUTTON_DPAD_UP);
    EXPECT_TRUE(pages()->isFocused());
}

TEST_F(MainSceneTest, CardClickScrollsToItOrEntersTheCurrentOne) {
    Start({1, 2});
    ASSERT_TRUE(Tap("item_arenaregionscene_1"));
    settle();
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(tips()->isVisible());
    ASSERT_TRUE(Tap("item_arenaregionscene_1"));
    EXPECT_TRUE(tips()->isVisible());
    EXPECT_EQ(text(tips(), "text_arenadialog_content"), shell::LocalizedString("look_forward"));
    Tap("item_arenaregionscene_0");  // nothing while the tips dialog is up
    settle();
    EXPECT_EQ(page(), 1);

    // Nor under the exit dialog: its focused button keeps the focus and the cards stay put.
    scene->FocusEnter();
    scene->keyBackClicked();
    ASSERT_TRUE(exitDialog()->isVisible());
    for (const char* name : {"item_arenaregionscene_0", "item_arenaregionscene_1"}) {
        Tap(name);
        settle();
        EXPECT_EQ(page(), 1);
        EXPECT_TRUE(exitDialog()->isVisible());
        EXPECT_TRUE(dialogButton(exitDialog(), kCancel)->isFocused());
    }
}

TEST_F(MainSceneTest, EmptyGameListGivesNoPagesAndInertCards) {
    Start({});
    EXPECT_EQ(pages()->getPageCount(), 0u);
    scene->FocusMoveRight();
    scene->FocusEnter();
    settle();
    EXPECT_FALSE(tips()->isVisible());
    EXPECT_FALSE(exitDialog()->isVisible());
}

}  // namespace
