// Focus tables: edges by name, actions, the highlight rule, and the modal owner's return of the
// focus to the opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FocusTable.h"
#include "ScreenFixture.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/ScrollView.h"

namespace {

using kit::FocusAction;
using kit::FocusTable;
using engine::ui::Widget;

// A panel of named buttons (and one scrolling text) standing in for a screen's layout.
engine::ui::Layout* Panel(const std::vector<std::string>& buttons, bool withText = false) {
    // The names set here are the only link to a focus table, which looks its widgets up by name
    // below the panel.
    auto* panel = engine::ui::Layout::create();
    for (const std::string& name : buttons) {
        auto* b = engine::ui::Button::create();
        b->setName(name);
        panel->addChild(b);
    }
    if (withText) {
        auto* text = engine::ui::ScrollView::create();
        text->setName("text");
        panel->addChild(text);
    }
    return panel;
}

// Gives each test a row of three buttons and a table that joins them from left to right and back,
// without wrapping round at the ends. Tests that need other edges build a second table over the
// same row or over a panel of their own.
class FocusTableTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        scene = runEmptyScene();
        row = Panel({"left", "middle", "right"});
        scene->addChild(row);
        // A widget has one row per direction, so "middle" appears twice. The last row names no
        // target and carries a function instead: Up on "right" runs it and counts in actions.
        ASSERT_TRUE(table.Build(row, {{"left", FocusAction::Right, "middle"},
                                      {"middle", FocusAction::Left, "left"},
                                      {"middle", FocusAction::Right, "right"},
                                      {"right", FocusAction::Left, "middle"},
                                      {"right", FocusAction::Up, "", [this] { ++actions; }}}));
    }
    // Fetches a widget through the fixture's table, so it finds members of that table only, not
    // those of a dialog built in a test.
    Widget* W(const char* name) { return table.Get(name); }
    engine::Scene* scene = nullptr;
    engine::ui::Layout* row = nullptr;
    FocusTable table;
    int actions = 0;
};

// Move returns true only when a row matches. At an end, or for a direction without a row, it
// returns false and the focus stays put.
TEST_F(FocusTableTest, MovesFollowTheEdgesAndStopAtTheEnds) {
    struct Case {
        const char* start;
        FocusAction move;
        const char* focused;  // afterwards
        bool moved;
    };
    const Case cases[] = {
        {"left", FocusAction::Right, "middle", true},  {"middle", FocusAction::Right, "right", true},
        {"right", FocusAction::Left, "middle", true},  {"left", FocusAction::Left, "left", false},
        {"right", FocusAction::Right, "right", false}, {"middle", FocusAction::Down, "middle", false},
        {"left", FocusAction::Enter, "left", false},
    };
    for (const Case& c : cases) {
        // Each case sets its own starting point, so the cases do not depend on one another or on
        // their order.
        table.FocusOn(c.start);
        EXPECT_EQ(table.Move(c.move), c.moved) << c.start;
        // Stops the test here if nothing has the focus, because the next line reads the name
        // through this pointer.
        ASSERT_NE(table.Focused(), nullptr) << c.start;
        EXPECT_EQ(table.Focused()->getName(), c.focused) << c.start;
        // One control holds the focus and the highlight; the rest are plain.
        for (Widget* w : table.Members()) {
            // Each member is checked, not just the expected one, so a move that forgets to clear
            // the old widget fails here.
            EXPECT_EQ(w->isFocused(), w->getName() == c.focused) << c.start << " " << w->getName();
            EXPECT_EQ(w->isHighlighted(), w->getName() == c.focused) << c.start << " " << w->getName();
        }
    }
}

TEST_F(FocusTableTest, AnActionRowRunsInsteadOfMovingAndNothingFocusedDoesNothing) {
    table.FocusOn("right");
    // The result is true although the focus does not move: a row was found and its function ran.
    EXPECT_TRUE(table.Move(FocusAction::Up));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(table.Focused(), W("right"));
    table.ClearAll();
    EXPECT_EQ(table.Focused(), nullptr);
    // The fixture's table has no row that starts from nothing, so after ClearAll a key can neither
    // move the focus nor bring it back.
    EXPECT_FALSE(table.Move(FocusAction::Right));
    EXPECT_EQ(table.Focused(), nullptr);
    for (Widget* w : table.Members()) EXPECT_FALSE(w->isHighlighted()) << w->getName();
}

TEST_F(FocusTableTest, RowsFromNoneApplyOnlyWhileNothingIsFocused) {
    FocusTable t;
    // An empty starting name marks a row for the state in which nothing is focused. Left then
    // enters the table at "right", and Up runs a function.
    ASSERT_TRUE(t.Build(row, {{"", FocusAction::Left, "right"},
                              {"", FocusAction::Up, "", [this] { ++actions; }},
                              {"left", FocusAction::Right, "middle"}}));
    EXPECT_TRUE(t.Move(FocusAction::Left));  // nothing focused: the row from none
    EXPECT_EQ(t.Focused(), t.Get("right"));
    // The same key that worked a moment ago now finds no row, since the focus is on "right" and
    // this table gives "right" no edges.
    EXPECT_FALSE(t.Move(FocusAction::Left));  // now a member has the focus: no row from "right"
    EXPECT_EQ(t.Focused(), t.Get("right"));
    t.ClearAll();
    // An action started from nothing leaves it that way; it does not pick a widget to focus.
    EXPECT_TRUE(t.Move(FocusAction::Up));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(t.Focused(), nullptr);
    EXPECT_FALSE(t.Move(FocusAction::Down));  // no row at all
}

TEST_F(FocusTableTest, BuildNamesTheMissingWidget) {
    FocusTable broken;
    std::string error;
    // The missing name is the target of an edge whose start does exist, so both ends of an edge
    // have to be checked.
    EXPECT_FALSE(broken.Build(row, {{"left", FocusAction::Right, "nowhere"}}, {}, &error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
    // Here the table has no edges and the missing name is in the separate member list, which must
    // be checked as well.
    EXPECT_FALSE(broken.Build(row, {}, {"gone"}, &error));
}

// The text is a scroll view: it can hold the focus but by default shows no highlight. SetHighlight
// changes that for a single widget.
TEST_F(FocusTableTest, OnlyButtonsTakeTheHighlightAndTheHookSeesEveryFocusChange) {
    auto* dialog = Panel({"ok"}, true);
    scene->addChild(dialog);
    FocusTable t;
    ASSERT_TRUE(t.Build(dialog, {{"text", FocusAction::Down, "ok"}, {"ok", FocusAction::Up, "text"}}));
    std::vector<std::string> seen;
    // The hook is set before the first FocusOn, so it sees direct focusing as well as moves. The
    // order "text", "ok", "text" below covers one FocusOn and two moves.
    t.SetOnFocus([&seen](Widget* w) { seen.push_back(w->getName()); });
    t.FocusOn("text");
    EXPECT_TRUE(t.Get("text")->isFocused());
    EXPECT_FALSE(t.Get("text")->isHighlighted());
    t.Move(FocusAction::Down);
    EXPECT_TRUE(t.Get("ok")->isHighlighted());
    EXPECT_FALSE(t.Get("text")->isFocused());
    // Called while "ok" has the focus; the effect is checked when Up brings the focus back to the
    // text, which is now highlighted too.
    t.SetHighlight("text", true);
    t.Move(FocusAction::Up);
    EXPECT_TRUE(t.Get("text")->isHighlighted());
    EXPECT_FALSE(t.Get("ok")->isHighlighted());
    EXPECT_EQ(seen, (std::vector<std::string>{"text", "ok", "text"}));
}

TEST_F(FocusTableTest, AModalViewTakesTheKeysAndClosingReturnsTheFocusToTheOpener) {
    auto* dialog = Panel({"ok", "cancel"});
    scene->addChild(dialog);
    FocusTable view;
    ASSERT_TRUE(view.Build(dialog, {{"ok", FocusAction::Right, "cancel"}, {"cancel", FocusAction::Left, "ok"}}));
    kit::FocusOwner owner;
    owner.SetScreenTable(&table);
    // The owner keeps the addresses of both tables, so they have to live as long as it is used.
    // The view is adopted before it is opened.
    owner.Adopt(&view);
    table.FocusOn("middle");

    // Opening records the focused screen widget as the opener, clears it and focuses the widget
    // passed in. That is "cancel" here, so the Left pressed next has an edge to follow inside the
    // view.
    owner.Open(&view, view.Get("cancel"));
    EXPECT_TRUE(owner.ModalOpen());
    EXPECT_EQ(owner.Opener(), W("middle"));
    EXPECT_EQ(owner.Active(), &view);
    EXPECT_FALSE(W("middle")->isFocused());
    EXPECT_FALSE(W("middle")->isHighlighted());
    EXPECT_TRUE(view.Get("cancel")->isHighlighted());
    // Left moves inside the view only; the screen's own edge (middle -> left) is not taken.
    EXPECT_TRUE(owner.Move(FocusAction::Left));
    EXPECT_TRUE(view.Get("ok")->isFocused());
    EXPECT_FALSE(W("left")->isFocused());
    // The view has no Up row, and the owner does not fall back to the screen's table.
    EXPECT_FALSE(owner.Move(FocusAction::Up));

    owner.Close();
    EXPECT_FALSE(owner.ModalOpen());
    EXPECT_TRUE(W("middle")->isFocused());
    EXPECT_TRUE(W("middle")->isHighlighted());
    EXPECT_FALSE(view.Get("ok")->isFocused());
    EXPECT_FALSE(view.Get("ok")->isHighlighted());
    // With the view closed the same key goes to the screen's table again and takes the edge from
    // "middle" to "left". This also makes "left" the opener for the next round.
    EXPECT_TRUE(owner.Move(FocusAction::Left));
    EXPECT_TRUE(W("left")->isFocused());

    // Closing without the return leaves nothing focused; the opener is kept across a swap of views.
    owner.Open(&view, view.Get("ok"));
    // Replacing must not record a new opener: the focus is inside the view at this point, and
    // closing would otherwise return it there instead of to the screen.
    owner.Replace(&view, view.Get("cancel"));
    EXPECT_EQ(owner.Opener(), W("left"));
    owner.Close(false);
    EXPECT_EQ(table.Focused(), nullptr);
    EXPECT_EQ(view.Focused(), nullptr);
}

TEST_F(FocusTableTest, ClearAllReachesTheScreenAndEveryAdoptedView) {
    auto* dialog = Panel({"ok"});
    scene->addChild(dialog);
    FocusTable view;
    // A table may have members without edges; "ok" is given in the separate list so that ClearAll
    // can reach it.
    ASSERT_TRUE(view.Build(dialog, {}, {"ok"}));
    kit::FocusOwner owner;
    owner.SetScreenTable(&table);
    owner.Adopt(&view);
    // The states are set on the widgets directly, so neither table knows of them. ClearAll
    // therefore has to reset each member and cannot rely on a remembered focused widget.
    W("left")->setHighlighted(true);
    W("right")->setFocused(true);
    view.Get("ok")->setHighlighted(true);
    owner.ClearAll();
    for (Widget* w : {W("left"), W("middle"), W("right"), view.Get("ok")}) {
        EXPECT_FALSE(w->isFocused()) << w->getName();
        EXPECT_FALSE(w->isHighlighted()) << w->getName();
    }
}

}  // namespace
