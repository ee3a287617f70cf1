/*
 * Drives the arena main scene in process and checks its card pager, bottom button row and two
 * dialogs. Each scene test first feeds a made-up game list to the account singleton, then creates
 * and runs the scene, sends input through its handlers or the event dispatcher, steps frames, and
 * reads the scene's widgets directly. The geometry test needs no scene, as it calls static
 * functions. The account model, the file search paths and the controller list are reached through
 * singletons or static calls, so the tests that change paths or pads put them back themselves.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AnyImageView.h"
#include "ArenaDialog.h"
#include "MainScene.h"
#include "UiFixture.h"
#include "User.h"
#include "XMLParser.h"
#include "base/Controller.h"
#include "base/EventKeyboard.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"
#include "ui/Text.h"

namespace {

// Fills the account model's catalogue as a game-list reply would: one game per status.
void LoadGames(const std::vector<int>& statuses) {
    // Builds the reply as text and parses it, so the model gets the same kind of document as from
    // a parsed reply. Ids count from 1 while names count from 0: statuses {1, 2} give game 1 "Game
    // 0" with status 1 and game 2 "Game 1" with status 2. An empty vector leaves a valid empty
    // array.
    std::string json = "{\"ret\":0,\"msg\":\"ok\",\"games\":[";
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (i) json += ",";
        json += "{\"game_id\":" + std::to_string(i + 1) + ",\"game_status\":" + std::to_string(statuses[i]) +
                ",\"game_name\":\"Game " + std::to_string(i) + "\",\"game_pic\":\"\",\"bg_pic\":\"\"}";
    }
    json += "]}";
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    // The ASSERT macros return from the enclosing function on failure, so they need a helper that
    // returns void.
    ASSERT_FALSE(doc.HasParseError());
    CUser::GetInstance()->on_game_list(200, 0, "ok", doc);
    // Checks the count here, so that a rejected list shows up as a loading failure and not later
    // as a missing card.
    ASSERT_EQ(CUser::GetInstance()->GetGameCount(), int(statuses.size()));
}

class MainSceneTest : public widgetstest::UiFixture {
protected:
    // The list is loaded before the scene is created, because no test loads games afterwards. The
    // zero-length frame lets the scene enter without moving the clock.
    void Start(const std::vector<int>& statuses) {
        LoadGames(statuses);
        scene = CArenaMainScene::create();
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene);
        director->mainLoop(0);
    }
    // Gives null when the page item is of another type.
    CArenaMainItemLayer* card(int i) { return dynamic_cast<CArenaMainItemLayer*>(scene->m_pPageView->getItem(i)); }
    int page() { return int(scene->m_pPageView->getCurrentPageIndex()); }
    // A page turn takes 0.3 s; the cards move on the frame after it.
    void settle() { frames(15); }
    // Sends one event only: a press has no matching release unless the test sends it with
    // `pressed` false. The event lives on the stack, so it is valid only during the dispatch.
    void key(engine::EventKeyboard::KeyCode code, bool pressed = true) {
        engine::EventKeyboard event(code, pressed);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    // Null until Start has run, so Start comes first in each test that uses the scene.
    CArenaMainScene* scene = nullptr;
};

// Checks the layout arithmetic alone, apart from paging and animation.
TEST(CardGeometry, PositionsAroundTheCurrentCard) {
    struct Row {
        int i, current;
        float x;
    };
    // Right-hand cards keep a 66 gap; left-hand ones sit edge to edge, 65.494 left of the current one.
    const Row rows[] = {{3, 3, 0},           {2, 3, -523.494f}, {1, 3, -981.494f},           {0, 3, -1439.494f},
                        {4, 3, 589.494f},    {5, 3, 458 + 523.494f + 2 * 66}, {1, 0, 589.494f}};
    // The numbers follow from a 458 card step and the current card's scale of 1.143, which adds
    // 458 * 0.143 = 65.494. The first card on the right is at 458 + 65.494 + 66 = 589.494 and the
    // next at 589.494 + 458 + 66 = 1113.494. On the left, -(458 + 65.494) = -523.494, then 458
    // less for each further card.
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
    AnyImageView* background = scene->m_pBackground;
    // Fatal, since the next line goes through the parent pointer.
    ASSERT_NE(background->getParent(), nullptr);
    EXPECT_EQ(background->getParent()->getName(), "panel_arenaregionscene_gamebk");
    EXPECT_EQ(background->getContentSize(), director->getVisibleSize());
    EXPECT_EQ(background->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_FALSE(background->isIgnoreContentAdaptWithSize());
    // Each card holds one 448 x 252 picture in its picture panel; the marker starts hidden under set.
    for (int i = 0; i < 2; ++i) {
        // Fatal, because the next line takes child 0, which must exist.
        ASSERT_EQ(card(i)->m_pPicPanel->getChildrenCount(), 1u) << i;
        auto* picture = dynamic_cast<AnyImageView*>(card(i)->m_pPicPanel->getChildren().at(0));
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(picture->getContentSize(), engine::Size(448, 252)) << i;
        EXPECT_EQ(picture->getAnchorPoint(), engine::Vec2(0, 0)) << i;
        EXPECT_EQ(card(i)->getAnchorPoint(), engine::Vec2(0, 0)) << i;
    }
    EXPECT_EQ(scene->m_pMove->getParent()->getName(), "panel_arenaregionscene_bottom_bk");
    EXPECT_FALSE(scene->m_pMove->isVisible());
    // The hidden marker already stands at button 0, the position the bottom row test takes as its
    // starting point.
    EXPECT_NEAR(scene->m_pMove->getPositionX(), scene->m_pBottomBtn[0]->getPositionX(), 1e-3);
    // Starts at 1 to compare each button with the one before it. The 162 spacing is also the
    // distance the marker travels per step.
    for (int t = 1; t < 4; ++t)
        EXPECT_NEAR(scene->m_pBottomBtn[t]->getPositionX() - scene->m_pBottomBtn[t - 1]->getPositionX(), 162, 1e-3) << t;
}

// The build's channel: "xiaomi" shows the about picture on the more button; any other keeps it.
struct ChannelCase {
    // Used both in the temporary folder's name and as the channel string in the version file.
    const char* channel;
    const char* normal;
    // Equal to `normal` for a channel whose button looks the same when pressed.
    const char* pressed;
};

// Keeps the scene helpers of MainSceneTest and adds GetParam.
class MainSceneChannel : public MainSceneTest, public ::testing::WithParamInterface<ChannelCase> {};

// Puts a version file for the wanted channel on the search paths, starts the scene, and then
// compares the button's two picture files.
TEST_P(MainSceneChannel, DecidesTheMoreButtonsPictures) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // FileUtils is a singleton, so a changed path list would carry over into later tests.
    const std::vector<std::string> saved = files->getSearchPaths();
    const std::string root = ::testing::TempDir() + "channel_" + GetParam().channel + "/";
    std::filesystem::create_directories(root + "version");
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before Start can read it.
    std::ofstream(root + "version/version.xml") << "<resources><string name=\"channel\">" << GetParam().channel
                                                << "</string><string name=\"versioncode\">1</string></resources>";
    files->addSearchPath(root, true);
    Start({1});
    // The paths and the folder are restored before the checks, so the pictures must already have
    // been chosen during Start.
    files->setSearchPaths(saved);
    std::filesystem::remove_all(root);
    EXPECT_EQ(scene->m_pBottomBtn[2]->getNormalFile(), GetParam().normal);
    EXPECT_EQ(scene->m_pBottomBtn[2]->getPressedFile(), GetParam().pressed);
}

// "xiaomi2" shows that the whole channel name has to match, not just its beginning.
INSTANTIATE_TEST_SUITE_P(
    Channels, MainSceneChannel,
    ::testing::Values(ChannelCase{"xiaomi", "general/img/arenaregionscene_about_bk.png", "general/img/arenaregionscene_about_bk.png"},
                      ChannelCase{"zarno", "general/img/arenaregionscene_more_normal.png", "general/img/arenaregionscene_more_select.png"},
                      ChannelCase{"xiaomi2", "general/img/arenaregionscene_more_normal.png", "general/img/arenaregionscene_more_select.png"}));

TEST_F(MainSceneTest, PageThreeOfSixLaysTheCardsOutAsACoverFlow) {
    Start({1, 1, 1, 1, 1, 1});
    // Each page turn is allowed to finish before the next key, so three presses from page 0 end on
    // page 3.
    for (int step = 0; step < 3; ++step) {
        key(engine::EventKeyboard::KeyCode::KEY_RIGHT_ARROW);
        settle();
    }
    ASSERT_EQ(page(), 3);
    // The same positions as in the geometry test for current card 3, here read from the real cards
    // once the turn is over.
    const float expected[] = {-1439.494f, -981.494f, -523.494f, 0, 589.494f, 1113.494f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(card(i)->getPositionX(), expected[i], 1e-2) << "card " << i;
        EXPECT_FLOAT_EQ(card(i)->getScale(), i == 3 ? 1.143f : 1.0f) << "card " << i;
        EXPECT_EQ(card(i)->m_pFrame->isHighlighted(), i == 3) << "card " << i;
        EXPECT_EQ(card(i)->m_pMask->isVisible(), i == 3) << "card " << i;
    }
}

TEST_F(MainSceneTest, NoWrapAtEitherEndAndDownUpRestoresTheCard) {
    Start({1, 1, 1});
    scene->FocusMoveLeft();
    settle();
    EXPECT_EQ(page(), 0);
    // The page index alone would not reveal a scroll that started and came back, so the scrolling
    // flag is checked too.
    EXPECT_FALSE(scene->m_pPageView->isScrolling());
    scene->FocusMoveRight();
    settle();
    scene->FocusMoveRight();
    settle();
    ASSERT_EQ(page(), 2);
    scene->FocusMoveRight();
    // Checked before settling, while a wrongly started scroll would still be running.
    EXPECT_FALSE(scene->m_pPageView->isScrolling());
    settle();
    EXPECT_EQ(page(), 2);

    // Focus moves to the first button, and the current card loses its frame highlight and mask
    // although the page stays at 2.
    scene->FocusMoveDown();
    EXPECT_FALSE(scene->m_pPageView->isFocused());
    EXPECT_TRUE(scene->m_pBottomBtn[0]->isFocused());
    EXPECT_TRUE(scene->m_pBottomBtn[0]->isHighlighted());
    EXPECT_TRUE(scene->m_pMove->isVisible());
    EXPECT_FALSE(card(2)->m_pFrame->isHighlighted());
    EXPECT_FALSE(card(2)->m_pMask->isVisible());
    scene->FocusMoveUp();
    EXPECT_TRUE(scene->m_pPageView->isFocused());
    EXPECT_FALSE(scene->m_pBottomBtn[0]->isFocused());
    EXPECT_FALSE(scene->m_pMove->isVisible());
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(card(2)->m_pFrame->isHighlighted());
    EXPECT_TRUE(card(2)->m_pMask->isVisible());
}

// Enter on a card that cannot be entered explains why.
struct TipCase {
    // Becomes the status of the only game, so its card is the current one when Enter is sent.
    int status;
    const char* contentKey;
};

class MainSceneTips : public MainSceneTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(MainSceneTips, ShowTheRightText) {
    Start({GetParam().status});
    scene->FocusEnter();
    ASSERT_TRUE(scene->m_pTipsDialog->isVisible());
    EXPECT_EQ(scene->m_pTipsDialog->m_pTitle->getString(), shell::LocalizedString("look_forward_title"));
    EXPECT_EQ(scene->m_pTipsDialog->m_pContent->getString(), shell::LocalizedString(GetParam().contentKey));
    // Guards the comparison above, which would also hold if both strings were empty.
    EXPECT_FALSE(shell::LocalizedString(GetParam().contentKey).empty());
    EXPECT_TRUE(scene->m_pTipsDialog->m_pOkBtn->isFocused());
    EXPECT_FALSE(scene->m_pPageView->isFocused());
    scene->FocusMoveRight();  // keys for the cards have no effect under the dialog
    scene->FocusMoveDown();
    EXPECT_TRUE(scene->m_pTipsDialog->m_pOkBtn->isFocused());
    // Enter now acts on the dialog's ok button, closing it and returning focus to the cards.
    scene->FocusEnter();
    EXPECT_FALSE(scene->m_pTipsDialog->isVisible());
    EXPECT_TRUE(scene->m_pPageView->isFocused());
}

// Statuses 0 and 3 share one text while 2 has its own. Status 1 is left out, as it is not a tips
// case here.
INSTANTIATE_TEST_SUITE_P(Statuses, MainSceneTips,
                         ::testing::Values(TipCase{0, "game_disenable"}, TipCase{2, "look_forward"},
                                           TipCase{3, "game_disenable"}));

TEST_F(MainSceneTest, ExitDialogTakesOverTheKeysAndBackClosesIt) {
    Start({1, 1});
    ArenaTwoDialog* exit = scene->m_pExitDialog;
    EXPECT_EQ(exit->m_pTitle->getString(), shell::LocalizedString("exit_dialog_title"));
    // The dialog opens with cancel focused, so an immediate Enter does not confirm the exit.
    key(engine::EventKeyboard::KeyCode::KEY_BACK);
    ASSERT_TRUE(exit->isVisible());
    EXPECT_TRUE(exit->m_pCancelBtn->isFocused());
    EXPECT_TRUE(exit->m_pCancelBtn->isHighlighted());
    EXPECT_FALSE(exit->m_pOkBtn->isFocused());
    EXPECT_FALSE(exit->m_pOkBtn->isHighlighted());
    scene->FocusMoveLeft();
    EXPECT_TRUE(exit->m_pOkBtn->isFocused());
    EXPECT_FALSE(exit->m_pCancelBtn->isHighlighted());
    scene->FocusMoveLeft();  // already on ok
    EXPECT_TRUE(exit->m_pOkBtn->isFocused());
    // Up and Down change neither the dialog's focus nor the page beneath it.
    scene->FocusMoveUp();
    scene->FocusMoveDown();
    settle();
    EXPECT_TRUE(exit->m_pOkBtn->isFocused());
    EXPECT_EQ(page(), 0);
    scene->FocusMoveRight();
    EXPECT_TRUE(exit->m_pCancelBtn->isFocused());
    key(engine::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_FALSE(exit->isVisible());
    EXPECT_FALSE(exit->m_pCancelBtn->isFocused());

    // Cancel leaves nothing focused; Up gives the focus back to the cards.
    scene->keyBackClicked();
    // Cancel has the focus again on reopening, so Enter closes the dialog. Unlike the tips dialog,
    // this does not hand focus back to the cards.
    scene->FocusEnter();
    EXPECT_FALSE(exit->isVisible());
    EXPECT_FALSE(scene->m_pPageView->isFocused());
    scene->FocusMoveUp();
    EXPECT_TRUE(scene->m_pPageView->isFocused());
}

TEST_F(MainSceneTest, BottomRowMovesTheMarkerAndEnterOnExitOpensTheExitDialog) {
    Start({1});
    // Steps are measured from here, so the test does not depend on the row's absolute position.
    const float home = scene->m_pMove->getPositionX();
    scene->FocusMoveDown();
    // From button 0, three moves reach button 3, which is 3 * 162 = 486 to the right of the start.
    for (int i = 0; i < 4; ++i) scene->FocusMoveRight();  // the fourth does nothing
    // The marker slides, so it needs some frames before its position can be compared.
    frames(10);
    EXPECT_TRUE(scene->m_pBottomBtn[3]->isFocused());
    EXPECT_NEAR(scene->m_pMove->getPositionX(), home + 3 * 162, 1e-3);
    scene->FocusMoveLeft();
    frames(10);
    EXPECT_TRUE(scene->m_pBottomBtn[2]->isFocused());
    EXPECT_NEAR(scene->m_pMove->getPositionX(), home + 2 * 162, 1e-3);
    scene->FocusMoveRight();
    frames(10);

    // Calls the click handler directly, with focus and marker still on button 3 from the move
    // before.
    scene->OnBottomClicked(2);  // more, while the marker stands under exit: one step left
    frames(10);
    EXPECT_NEAR(scene->m_pMove->getPositionX(), home + 2 * 162, 1e-3);
    // After a tap the highlight is on the tapped button alone.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(scene->m_pBottomBtn[t]->isFocused(), t == 2) << t;
        EXPECT_EQ(scene->m_pBottomBtn[t]->isHighlighted(), t == 2) << t;
    }

    scene->OnBottomClicked(3);
    EXPECT_TRUE(scene->m_pExitDialog->isVisible());
    EXPECT_TRUE(scene->m_pExitDialog->m_pCancelBtn->isFocused());
}

TEST_F(MainSceneTest, RemoveAllFoucsClearsEveryControlDialogsIncluded) {
    Start({1, 1});
    // Focus is set in the row first and the dialog opened over it, so that highlights exist in two
    // places at once. The two ASSERTs below confirm this, as otherwise the clearing would prove
    // little.
    scene->FocusMoveDown();     // the settings button: focused and highlighted
    scene->keyBackClicked();    // the exit dialog: cancel focused and highlighted
    ASSERT_TRUE(scene->m_pExitDialog->m_pCancelBtn->isHighlighted());
    ASSERT_TRUE(scene->m_pBottomBtn[0]->isHighlighted());
    scene->RemoveAllFoucs();
    std::vector<engine::ui::Widget*> controls(scene->m_pBottomBtn, scene->m_pBottomBtn + 4);
    for (engine::ui::Widget* w : {static_cast<engine::ui::Widget*>(scene->m_pPageView), static_cast<engine::ui::Widget*>(scene->m_pTipsDialog->m_pOkBtn),
                                  static_cast<engine::ui::Widget*>(scene->m_pExitDialog->m_pOkBtn),
                                  static_cast<engine::ui::Widget*>(scene->m_pExitDialog->m_pCancelBtn)})
        controls.push_back(w);
    for (engine::ui::Widget* w : controls) {
        EXPECT_FALSE(w->isFocused()) << w->getName();
        EXPECT_FALSE(w->isHighlighted()) << w->getName();
    }
}

TEST_F(MainSceneTest, StickStepsOnlyPastTheThresholdAndReleasesDoNothing) {
    Start({1, 1, 1});
    engine::Controller* pad = engine::Controller::connect(7, "test pad");
    // 0.97 of full scale is about 31784 and 0.98 about 32112. Only the second turns the page, so
    // the threshold lies between them.
    pad->receiveAxis(engine::Controller::JOYSTICK_LEFT_X, 0.97f * 32767);
    settle();
    EXPECT_EQ(page(), 0);
    pad->receiveAxis(engine::Controller::JOYSTICK_LEFT_X, 0.98f * 32767);
    settle();
    EXPECT_EQ(page(), 1);
    pad->receiveAxis(engine::Controller::JOYSTICK_LEFT_Y, -32767);  // down
    EXPECT_TRUE(scene->m_pBottomBtn[0]->isFocused());
    // Had a release counted as a press, either of these two would have moved the focus up to the
    // cards.
    key(engine::EventKeyboard::KeyCode::KEY_UP_ARROW, false);  // a release
    pad->receiveButton(engine::Controller::BUTTON_DPAD_UP, false, 0);
    EXPECT_TRUE(scene->m_pBottomBtn[0]->isFocused());
    pad->receiveButton(engine::Controller::BUTTON_DPAD_UP, true, 1);
    EXPECT_TRUE(scene->m_pPageView->isFocused());
    // Pads are registered through static calls and not owned by the test, so this one is removed
    // here.
    engine::Controller::disconnectAll();
}

TEST_F(MainSceneTest, CardClickScrollsToItOrEntersTheCurrentOne) {
    Start({1, 2});
    // Card 1 is not the current one yet, so the first click only scrolls. The second finds it
    // current and tries to enter it, and its status 2 brings up the tips.
    scene->OnCardClicked(1);
    settle();
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(scene->m_pTipsDialog->isVisible());
    scene->OnCardClicked(1);
    EXPECT_TRUE(scene->m_pTipsDialog->isVisible());
    EXPECT_EQ(scene->m_pTipsDialog->m_pContent->getString(), shell::LocalizedString("look_forward"));
    scene->OnCardClicked(0);  // nothing while the tips dialog is up
    settle();
    EXPECT_EQ(page(), 1);

    // Nor under the exit dialog: its focused button keeps the focus and the cards stay put.
    scene->FocusEnter();
    // The tips dialog has just been closed by Enter, so only the exit dialog is open from here on.
    scene->keyBackClicked();
    ASSERT_TRUE(scene->m_pExitDialog->isVisible());
    // Card 0 would scroll and card 1, the current one, would bring up the tips, so both click
    // paths are tried.
    for (int i : {0, 1}) {
        scene->OnCardClicked(i);
        settle();
        EXPECT_EQ(page(), 1);
        EXPECT_TRUE(scene->m_pExitDialog->isVisible());
        EXPECT_TRUE(scene->m_pExitDialog->m_pCancelBtn->isFocused());
    }
}

TEST_F(MainSceneTest, EmptyGameListGivesNoPagesAndInertCards) {
    Start({});
    // With no page there is no current card, so moving and entering must do nothing and open no
    // dialog.
    EXPECT_EQ(scene->m_pPageView->getPageCount(), 0u);
    scene->FocusMoveRight();
    scene->FocusEnter();
    settle();
    EXPECT_FALSE(scene->m_pTipsDialog->isVisible());
    EXPECT_FALSE(scene->m_pExitDialog->isVisible());
}

}  // namespace
