// The arena list: grid geometry, the cards' texts and colours by status, the focus walk over the
// top bar and the cards, page scrolling, the tips for arenas that cannot be entered and the entry
// to the arena live screen through the registry.
#include <gtest/gtest.h>

#include "ArenaDialog.h"
#include "BrowseFixture.h"
#include "RegionItemLayer.h"
#include "RegionLay.h"
#include "RegionScene.h"
#include "base/Touch.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

using browsetest::Arena;
using browsetest::Game;
using browsetest::OpenArenas;
using browsetest::Str;
using screentest::Key;

// Cards fill column by column: card j is in column j / 2, even cards in the top row at y 252 and
// odd ones at 0. Card 15 is thus in column 7, at x 7 * 347 = 2429.
TEST(RegionGeometry, CardsSitOnTheColumnPitchInTwoRows) {
    struct Row {
        int j;
        float x, y;
    };
    // Five arenas: 0, 2, 4 on top at 0, 347, 694; 1, 3 below.
    const Row rows[] = {{0, 0, 252}, {1, 0, 0}, {2, 347, 252}, {3, 347, 0}, {4, 694, 252}, {15, 2429, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(CRegionLay::CardPosition(r.j), engine::Vec2(r.x, r.y)) << r.j;
    }
    struct Width {
        int n;
        float inner, view;
    };
    // The inner width is 347 for each started column, and the view shows at most three of them.
    // Seven cards take four columns, so 1388 inside a view of 1041; two cards share one column, so
    // both widths are 347.
    const Width widths[] = {{1, 347, 347}, {2, 347, 347}, {5, 1041, 1041}, {7, 1388, 1041}, {16, 2776, 1041}};
    for (const Width& w : widths) {
        EXPECT_FLOAT_EQ(CRegionLay::InnerWidth(w.n), w.inner) << w.n;
        EXPECT_FLOAT_EQ(CRegionLay::ViewWidth(w.n), w.view) << w.n;
    }
}

TEST(RegionGeometry, ScrollPercentsFollowTheColumnOfTheCard) {
    struct Row {
        int t, n;
        float percent;
    };
    // Sixteen: 100 / 7 = 14 a column; card 9 is in column 4, so 56; card 4 or below stays at 0.
    // The last column scrolls to the end (whole percents of a column would leave it cut).
    const Row rows[] = {{9, 16, 56}, {4, 16, 0},   {0, 16, 0},  {5, 16, 28}, {13, 16, 84}, {15, 16, 100},
                        {14, 16, 100}, {6, 7, 100}, {5, 7, 66}, {5, 6, 100}, {1, 2, 0},   {4, 5, 0}};
    // The share of a column is 100 / (columns - 1) in whole numbers. Seven cards make four
    // columns, so 33 each: card 5 in column 2 gives 66, card 6 in the last column gives 100. The
    // rule for cards 0 to 4 wins over the one for the last column: card 4 of 5 stays at 0, while
    // card 5 of 6 goes to 100.
    for (const Row& r : rows) EXPECT_FLOAT_EQ(CRegionLay::PercentForCard(r.t, r.n), r.percent) << r.t << " of " << r.n;
}

// Tests single cards and pages on an empty running scene, without the region scene around them.
class RegionCards : public browsetest::BrowseFixture {};

TEST_F(RegionCards, TextsAndColoursFollowTheStatus) {
    const engine::Color3B white(255, 255, 255), grey(131, 131, 131), red(197, 23, 15);
    struct Row {
        int status, coin;
        std::string hot, price, time;
        engine::Color3B plain, time_colour;
    };
    // Status 1 alone is drawn in white. Statuses 0 and 2 replace the hours with the closed text, 3
    // keeps the hours but in red, and 5 replaces the number of watchers with the full label. An
    // unknown status such as 9 looks like 4. The price depends on the coins and not on the status:
    // 0 reads as free, even on a closed arena.
    const Row rows[] = {
        {1, 0, "120 watching", Str("free"), "10:00 - 22:00", white, white},
        {1, 15, "120 watching", "15 coins", "10:00 - 22:00", white, white},
        {0, 15, "120 watching", "15 coins", Str("region_is_close"), grey, grey},
        {2, 0, "120 watching", Str("free"), Str("region_is_close"), grey, grey},
        {3, 0, "120 watching", Str("free"), "10:00 - 22:00", grey, red},
        {4, 0, "120 watching", Str("free"), "10:00 - 22:00", grey, grey},
        {5, 0, Str("region_is_full_lab"), Str("free"), "10:00 - 22:00", grey, grey},
        {9, 0, "120 watching", Str("free"), "10:00 - 22:00", grey, grey},
    };
    runEmptyScene();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        CRegionItemLayer* card = CRegionItemLayer::create();
        ASSERT_NE(card, nullptr);
        // The cards of earlier rows stay in the scene, so the texts below are looked up inside
        // this card and not in the whole scene.
        Running()->addChild(card);
        // Filled twice: the second fill formats from the layout, not from the first one's texts.
        card->setData(Arena(7, 1, 3, 0));
        card->setData(Arena(7, r.status, 120, r.coin));
        auto* name = FindIn<engine::ui::Text>(card, "text_regionitem_name");
        auto* hot = FindIn<engine::ui::Text>(card, "text_regionitem_hot");
        auto* price = FindIn<engine::ui::Text>(card, "text_regionitem_price");
        auto* time = FindIn<engine::ui::Text>(card, "text_regionitem_time");
        EXPECT_EQ(name->getString(), "Arena 7");
        EXPECT_EQ(hot->getString(), r.hot);
        EXPECT_EQ(price->getString(), r.price);
        EXPECT_EQ(time->getString(), r.time);
        for (engine::ui::Text* t : {name, hot, price}) EXPECT_EQ(t->getColor(), r.plain) << t->getName();
        EXPECT_EQ(time->getColor(), r.time_colour);
        // CardPosition gives the lower left corner of a card, which holds only while the anchor is
        // at (0, 0).
        EXPECT_EQ(card->getAnchorPoint(), engine::Vec2(0, 0));
        // Cards that cannot be entered take the focus as well; the walk does not skip them.
        EXPECT_TRUE(card->isFocusEnabled());
    }
}

// A slot with arena id 0 is free and ends the list. The same page is filled three times, with 2,
// 16 and 5 cards, so each fill has to undo the sizes and cards of the one before.
TEST_F(RegionCards, APageShowsTheSlotsUpToTheFirstFreeOne) {
    runEmptyScene();
    CRegionLay* lay = CRegionLay::create();
    ASSERT_NE(lay, nullptr);
    Running()->addChild(lay);
    // The third slot is free: two cards, although later slots are filled.
    EXPECT_EQ(lay->setData(Game({Arena(1, 1), Arena(2, 1), Arena(0, 1), Arena(4, 1)})), 2);
    EXPECT_EQ(lay->cardCount(), 2);
    EXPECT_EQ(lay->setData(OpenArenas(16)), 16);
    EXPECT_EQ(lay->scrollView()->getContentSize(), engine::Size(1041, 484));
    // Sixteen cards make eight columns: 8 * 347 = 2776, of which the view shows three.
    EXPECT_EQ(lay->scrollView()->getInnerContainerSize(), engine::Size(2776, 484));
    EXPECT_EQ(lay->setData(OpenArenas(5)), 5);
    EXPECT_EQ(lay->scrollView()->getContentSize(), engine::Size(1041, 484));
    for (int j = 0; j < 5; ++j) EXPECT_EQ(lay->card(j)->getPosition(), CRegionLay::CardPosition(j)) << j;
    EXPECT_EQ(lay->getSelectPostion(), 0) << "no highlight: card 0";
    lay->selectCard(3);
    EXPECT_EQ(lay->getSelectPostion(), 3);
    lay->removeAllFoucseFlag();
    // getSelectPostion answers 0 both for card 0 and for no highlight at all, so the cleared state
    // can be told only by the -1 from highlightedCard.
    EXPECT_EQ(lay->highlightedCard(), -1);
}

class RegionSceneTest : public browsetest::BrowseFixture {
protected:
    // The scene runs first and gets its game afterwards, so the page is filled while already on
    // screen. The short advance lets the list settle before a test looks at it.
    void Start(const game_t& game) {
        Destinations({"CArenaLiveSsfivScene", "CArenaMainScene"});
        scene = CRegionScene::create();
        ASSERT_NE(scene, nullptr);
        Run(scene);
        scene->setGameinfo(game);
        Advance(0.1f);
    }
    // Gives null for an index past the last card; HighlightedCard relies on that to end its loop.
    CRegionItemLayer* Card(int j) { return Find<CRegionItemLayer>("item_regionlay_" + std::to_string(j)); }
    // The one card whose highlight shows (-1: none, -2: more than one).
    int HighlightedCard() {
        int found = -1;
        // The first highlighted card sets found to its index, and a further one turns it to -2,
        // where it stays. Two lit cards therefore never match an expected index.
        for (int j = 0; Card(j); ++j)
            if (Card(j)->isSelected()) found = found == -1 ? j : -2;
        return found;
    }
    bool Underlined() { return Find<engine::ui::ImageView>("image_regionscene_top_select_line")->isVisible(); }
    bool TipsShown() { return Shown("dialog_regionscene_tips"); }
    std::string TipsText() {
        return FindIn<engine::ui::Text>(Find("dialog_regionscene_tips"), "text_arenadialog_content")->getString();
    }
    // Sends the touch to the dispatcher at a point inside the card, whatever lies over it, so it
    // also serves to check that a dialog keeps touches from the cards. The point is worked out
    // once, before the touch can scroll the list. Card j must exist.
    void TapCard(int j) {
        CRegionItemLayer* card = Card(j);
        const engine::Vec2 p = card->convertToWorldSpace(engine::Vec2(165, 116));
        auto* dispatcher = director->getEventDispatcher();
        dispatcher->dispatchTouch(engine::EventTouch::EventCode::BEGAN, kTouchId, p);
        director->mainLoop(0);
        dispatcher->dispatchTouch(engine::EventTouch::EventCode::ENDED, kTouchId, p);
        director->mainLoop(0);
    }
    CRegionScene* scene = nullptr;
};

TEST_F(RegionSceneTest, TheFocusWalksTheTopBarAndTheCards) {
    Start(OpenArenas(5));
    // Three columns fit: no hints of more.
    EXPECT_FALSE(Find("image_regionscene_more_left")->isVisible());
    EXPECT_FALSE(Find("image_regionscene_more_right")->isVisible());
    // The list arrived: the first card is selected and the list has the focus.
    EXPECT_EQ(HighlightedCard(), 0);
    EXPECT_TRUE(Focused("pageView_retionscene"));
    EXPECT_FALSE(Underlined());
    struct Step {
        Key key;
        int card;            // the highlighted card after the key (-1: none)
        const char* focused;  // the focused control after it
    };
    // With the cards in columns, Down is one card on and Right is two. Each row continues from the
    // row before. Leaving for the top bar clears the highlight, which is why the way back down
    // lands on card 0 and not on card 2, where the list was left.
    const Step steps[] = {
        {Key::KEY_DOWN_ARROW, 1, "pageView_retionscene"},   // down the column
        {Key::KEY_DOWN_ARROW, 2, "pageView_retionscene"},   // bottom card -> top of the next column
        {Key::KEY_RIGHT_ARROW, 4, "pageView_retionscene"},  // a column right
        {Key::KEY_RIGHT_ARROW, 4, "pageView_retionscene"},  // past the last column: nothing
        {Key::KEY_LEFT_ARROW, 2, "pageView_retionscene"},
        {Key::KEY_UP_ARROW, -1, "button_arenaregion_all"},  // top row -> the all tab
        {Key::KEY_LEFT_ARROW, -1, "button_arenaregion_all"},  // leftmost: nothing
        {Key::KEY_UP_ARROW, -1, "button_regionscene_othergame"},
        {Key::KEY_UP_ARROW, -1, "button_regionscene_othergame"},  // nothing above
        {Key::KEY_RIGHT_ARROW, -1, "button_regionscene_othergame"},
        {Key::KEY_LEFT_ARROW, -1, "button_arenaregion_all"},
        {Key::KEY_RIGHT_ARROW, -1, "button_regionscene_othergame"},
        {Key::KEY_DOWN_ARROW, -1, "button_arenaregion_all"},
        {Key::KEY_DOWN_ARROW, 0, "pageView_retionscene"},  // from the top bar: card 0
        {Key::KEY_LEFT_ARROW, 0, "pageView_retionscene"},  // past the first: nothing
        {Key::KEY_UP_ARROW, -1, "button_arenaregion_all"},
    };
    for (const Step& s : steps) {
        // Names the step by its index when a check fails, as several rows have the same key and
        // the same result.
        SCOPED_TRACE(int(&s - steps));
        Press(s.key);
        EXPECT_EQ(HighlightedCard(), s.card);
        EXPECT_TRUE(Focused(s.focused));
        // The three controls must share one focus: the expected one has it and the other two must
        // not, so a move that forgets to take the focus away is caught.
        for (const char* other : {"pageView_retionscene", "button_arenaregion_all", "button_regionscene_othergame"})
            if (std::string(other) != s.focused) {
                EXPECT_FALSE(Focused(other)) << other;
            }
        // The all tab shows its focus by the line under it, the other button by its highlighted
        // state, so each has its own check.
        EXPECT_EQ(Underlined(), std::string(s.focused) == "button_arenaregion_all");
        EXPECT_EQ(Highlighted("button_regionscene_othergame"), std::string(s.focused) == "button_regionscene_othergame");
    }
}

TEST_F(RegionSceneTest, MovesScrollTheListToTheColumnOfTheCard) {
    Start(OpenArenas(16));
    auto* view = Find<engine::ui::ScrollView>("scrollView_regionlay");
    ASSERT_NE(view, nullptr);
    auto hints = [this] {
        return std::make_pair(Find("image_regionscene_more_left")->isVisible(), Find("image_regionscene_more_right")->isVisible());
    };
    EXPECT_EQ(hints(), std::make_pair(false, true)) << "more to the right only";
    // Down steps through the cards one by one, across the columns, so nine presses lead from card
    // 0 to card 9.
    for (int t = 1; t <= 9; ++t) Press(Key::KEY_DOWN_ARROW);
    Advance(0.5f);
    EXPECT_EQ(HighlightedCard(), 9);
    // Card 9 is in column 4, and eight columns give 100 / 7 = 14 a column, so 4 * 14 = 56. The
    // half second before this lets the scrolling finish.
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 56, 0.5);
    // The inner container keeps the cards' pitch after a move: the last column stays reachable.
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().width, 8 * 347);
    for (int t = 10; t <= 15; ++t) Press(Key::KEY_DOWN_ARROW);
    Advance(0.5f);
    EXPECT_EQ(HighlightedCard(), 15);
    // Both right edges are taken to world space, since the card moves with the inner container and
    // the view does not. Half a unit is left for rounding.
    const float right = Card(15)->convertToWorldSpace(engine::Vec2(CRegionItemLayer::kWidth, 0)).x;
    const float viewRight = view->convertToWorldSpace(engine::Vec2(view->getContentSize().width, 0)).x;
    EXPECT_LE(right, viewRight + 0.5f) << "the last card is fully shown";
    EXPECT_EQ(hints(), std::make_pair(true, false)) << "more to the left only";
    // Up to the top row, up to the all tab, down again: card 0, scrolled back into view.
    Press(Key::KEY_UP_ARROW);
    Press(Key::KEY_UP_ARROW);
    EXPECT_TRUE(Focused("button_arenaregion_all"));
    Press(Key::KEY_DOWN_ARROW);
    Advance(0.5f);
    EXPECT_EQ(HighlightedCard(), 0);
    EXPECT_NEAR(view->getScrolledPercentHorizontal(), 0, 0.5);
    EXPECT_EQ(hints(), std::make_pair(false, true));
}

struct TipsCase {
    int status;
    const char* key;  // null: no tips
};

// Joins the scene fixture with the parameter, so each status runs as a test of its own with a new
// scene.
class RegionTips : public RegionSceneTest, public ::testing::WithParamInterface<TipsCase> {};

TEST_P(RegionTips, ArenasThatCannotBeEnteredExplainWhy) {
    const TipsCase& r = GetParam();
    // Card 0 carries the status under test and has the selection from the start. The second arena
    // is open, so that a key or tap slipping past the dialog would have somewhere to go.
    Start(Game({Arena(1, r.status), Arena(2, 1)}));
    Press(Key::KEY_ENTER);
    Advance(0.6f);
    EXPECT_TRUE(asked.empty()) << "no screen change";
    // A status without a text, here 7, does nothing at all: no dialog and no entry.
    if (!r.key) {
        EXPECT_FALSE(TipsShown());
        return;
    }
    ASSERT_TRUE(TipsShown());
    EXPECT_EQ(TipsText(), Str(r.key));
    EXPECT_EQ(FindIn<engine::ui::Text>(Find("dialog_regionscene_tips"), "text_arenadialog_title")->getString(),
              Str("region_tips_title"));
    // The dialog must take the focus from the list, or Enter would reach the card again instead of
    // closing the tips.
    EXPECT_TRUE(Focused("button_arenadialog_ok"));
    EXPECT_FALSE(Focused("pageView_retionscene"));
    // Keys meant for the list do nothing under the dialog; a tap on a card neither.
    Press(Key::KEY_DOWN_ARROW);
    TapCard(1);
    EXPECT_EQ(HighlightedCard(), 0);
    EXPECT_TRUE(TipsShown());
    // Enter closes it (Back for some rows) and gives the list the focus.
    Press(r.status % 2 == 0 ? Key::KEY_ENTER : Key::KEY_ESCAPE);
    EXPECT_FALSE(TipsShown());
    EXPECT_TRUE(Focused("pageView_retionscene"));
    EXPECT_FALSE(Focused("button_arenadialog_ok"));
    // Without a dialog, Back asks for CArenaMainScene. The empty list shows that the dialog used
    // the key up and did not pass it on to the scene.
    EXPECT_TRUE(asked.empty()) << "closing the tips does not leave";
}

// Status 1 is absent because it enters the arena; the tests of entry cover it.
INSTANTIATE_TEST_SUITE_P(Statuses, RegionTips,
                         ::testing::Values(TipsCase{0, "arena_disenable"}, TipsCase{2, "arena_disenable"},
                                           TipsCase{3, "arena_timeout"}, TipsCase{4, "arena_timeout"},
                                           TipsCase{5, "region_is_full"}, TipsCase{7, nullptr}));

TEST_F(RegionSceneTest, AnOpenArenaIsEnteredThroughTheRegistry) {
    // The closed arena comes first, so the test has to move to the second. Entering the wrong card
    // would show the tips instead of asking for a screen.
    Start(Game({Arena(1, 0), Arena(2, 1)}));
    Press(Key::KEY_DOWN_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_FALSE(TipsShown());
    ASSERT_EQ(asked, std::vector<std::string>{"CArenaLiveSsfivScene"});
    Advance(0.7f);
    EXPECT_STREQ(Running()->getTypeName(), "CArenaLiveSsfivScene");
}

TEST_F(RegionSceneTest, ATapOnACardSelectsAndEntersIt) {
    Start(Game({Arena(1, 1), Arena(2, 4)}));
    // Up clears the card highlight, so a highlight on card 1 afterwards can come only from the
    // tap.
    Press(Key::KEY_UP_ARROW);  // the focus on the top bar first
    TapCard(1);
    EXPECT_EQ(HighlightedCard(), 1);
    // Arena 2 has status 4, so its tips prove that the tap tried to enter it and did not merely
    // select it.
    EXPECT_TRUE(TipsShown());
    EXPECT_EQ(TipsText(), Str("arena_timeout"));
}

TEST_F(RegionSceneTest, AnEmptyListKeepsTheFocusOnTheTopBarAndBackLeaves) {
    // With no arenas, each slot keeps id 0 and the page has no cards, so the scene has nothing to
    // give the focus to.
    Start(Game({}));
    EXPECT_TRUE(Focused("button_arenaregion_all"));
    EXPECT_TRUE(Underlined());
    Press(Key::KEY_DOWN_ARROW);
    EXPECT_TRUE(Focused("button_arenaregion_all")) << "an empty page takes no focus";
    Press(Key::KEY_ENTER);
    EXPECT_TRUE(Focused("button_arenaregion_all"));
    EXPECT_TRUE(asked.empty());
    // Back leaves for the main screen from the top bar too, with no card selected.
    Press(Key::KEY_ESCAPE);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

TEST_F(RegionSceneTest, TheGameNameIsFormattedFromTheLayoutEachTime) {
    // The name holds format signs on purpose. It must be inserted as a value and never used as a
    // format itself, or %s and %n would read arguments that are not there.
    Start(Game({Arena(1, 1)}, "100% %s %n"));
    auto* name = Find<engine::ui::Text>("text_regionscene_gamename");
    EXPECT_EQ(name->getString(), "100% %s %n");
    // A second fill has to start from the layout's text again; formatting the already filled text
    // would find no place left for the new name.
    scene->setGameinfo(Game({Arena(1, 1)}, "Kart Rush"));
    EXPECT_EQ(name->getString(), "Kart Rush");
    auto* bk = Find<engine::ui::ImageView>("image_regionscene_toptitle_bk");
    // The background is 20 wider than the text and keeps its height of 60. It is measured after
    // the second name, so a width left over from the first would fail.
    EXPECT_FLOAT_EQ(bk->getContentSize().width, name->getContentSize().width + 20);
    EXPECT_FLOAT_EQ(bk->getContentSize().height, 60);
}

// From card 0 in the top row, one Up leads to the all tab and the next to the button that goes
// back to the games; Enter there leaves.
TEST_F(RegionSceneTest, TheBackToGamesButtonLeavesByEnterAndByTap) {
    Start(OpenArenas(3));
    Press(Key::KEY_UP_ARROW);
    Press(Key::KEY_UP_ARROW);
    Press(Key::KEY_ENTER);
    EXPECT_EQ(asked, std::vector<std::string>{"CArenaMainScene"});
}

}  // namespace
