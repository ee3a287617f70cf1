// The dialog-view set: making and placing the views, one shown at a time, the modal focus with
// the return to the opener, and clicks joining the Enter path.
#include <gtest/gtest.h>

#include <string>

#include "DialogViews.h"
#include "ScreenFixture.h"
#include "ui/Button.h"
#include "ui/Layout.h"

namespace {

using kit::FocusAction;

// A view of two buttons, each 100 x 40, side by side.
engine::Node* TwoButtonView() {
    auto* view = engine::ui::Layout::create();
    view->setContentSize(engine::Size(300, 100));
    // The buttons stand at x 50 and 200. Being 100 wide, they leave a gap of 50, so a tap on one
    // cannot land on the other.
    float x = 50;
    for (const char* name : {"yes", "no"}) {
        auto* b = engine::ui::Button::create();
        b->setName(name);
        // Must come before the size is set: while a widget ignores its content size it takes the
        // size of its own picture, and these buttons have none, which would leave nothing to tap.
        b->ignoreContentAdaptWithSize(false);
        b->setContentSize(engine::Size(100, 40));
        b->setPosition(engine::Vec2(x, 50));
        view->addChild(b);
        x += 150;
    }
    return view;
}

// Joins the two buttons in both directions. There is no Up or Down row, so those keys have nowhere
// to go inside a view that uses this table.
const std::vector<kit::FocusEdge> kYesNo = {{"yes", FocusAction::Right, "no"}, {"no", FocusAction::Left, "yes"}};

// Puts a small screen of two buttons behind three dialog views that share one focus owner. The
// views and the screen's table meet only in that owner, which is how a closing view can hand the
// focus back to a screen button.
class DialogViewsTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        scene = runEmptyScene();
        screenRow = engine::ui::Layout::create();
        for (const char* name : {"signup", "exit"}) {
            auto* b = engine::ui::Button::create();
            b->setName(name);
            screenRow->addChild(b);
        }
        scene->addChild(screenRow);
        // The screen has a Down edge of its own, so a test can tell whether a key pressed under an
        // open view leaks through to the screen.
        ASSERT_TRUE(screenTable.Build(screenRow, {{"signup", FocusAction::Down, "exit"}}));
        owner.SetScreenTable(&screenTable);
        std::string error;
        // A row gives the view's name, the function or layout file that makes it, its focusable
        // widgets, their edges and its position. The first widget listed takes the focus on
        // opening, so view_signout starts on "no". The false that ends the view_exit row makes
        // Show leave that view's position alone.
        ASSERT_TRUE(views.Build(scene, &owner,
                                {{"view_signout", TwoButtonView, "", {"no", "yes"}, kYesNo, {320, 160}},
                                 {"view_rules", TwoButtonView, "", {"yes"}, {}, {240, 110}},
                                 {"view_exit", nullptr, "arenatwobtndialog.csb",
                                  {"button_arenadialog_cancel", "button_arenadialog_ok"},
                                  {{"button_arenadialog_cancel", FocusAction::Left, "button_arenadialog_ok"}},
                                  {10, 20}, false}},
                                &error))
            << error;
    }
    engine::Scene* scene = nullptr;
    engine::ui::Layout* screenRow = nullptr;
    // The order of these three members matters: owner is given the address of screenTable, and
    // views the address of owner. Members are destroyed in reverse, so each goes before the one it
    // was given.
    kit::FocusTable screenTable;
    kit::FocusOwner owner;
    kit::DialogViews views;
};

TEST_F(DialogViewsTest, ViewsStartHiddenAndShowingOnePlacesItAndHidesTheOthers) {
    for (const char* name : {"view_signout", "view_rules", "view_exit"}) {
        ASSERT_NE(views.Node(name), nullptr) << name;
        EXPECT_FALSE(views.Node(name)->isVisible()) << name;
        EXPECT_EQ(views.Node(name)->getParent(), scene) << name;
    }
    EXPECT_FALSE(views.AnyShown());

    ASSERT_NE(views.Show("view_signout"), nullptr);
    EXPECT_TRUE(views.IsShown("view_signout"));
    EXPECT_EQ(views.Node("view_signout")->getPosition(), engine::Vec2(320, 160));
    // Show is called with view_signout still open and no Hide between, so the switch itself has to
    // hide the earlier view.
    views.Show("view_rules");
    EXPECT_FALSE(views.Node("view_signout")->isVisible());
    EXPECT_TRUE(views.Node("view_rules")->isVisible());
    EXPECT_EQ(views.Node("view_rules")->getPosition(), engine::Vec2(240, 110));
    EXPECT_EQ(views.Shown(), "view_rules");

    // A view marked "where it stands" keeps a position given to it by hand.
    views.Node("view_exit")->setPosition(engine::Vec2(500, 300));
    views.Show("view_exit");
    EXPECT_EQ(views.Node("view_exit")->getPosition(), engine::Vec2(500, 300));
    EXPECT_FALSE(views.Node("view_rules")->isVisible());

    // An unknown name gives null and changes nothing: the view already open stays the shown one.
    EXPECT_EQ(views.Show("view_nowhere"), nullptr);
    EXPECT_EQ(views.Shown(), "view_exit");
}

TEST_F(DialogViewsTest, TheShownViewOwnsTheFocusAndHidingReturnsItToTheOpener) {
    // The opener is whatever has the focus when the first view is shown. Using "exit", not the
    // first button of the row, proves that the focus returns to the remembered widget and not to a
    // default.
    screenTable.FocusOn("exit");
    views.Show("view_signout");  // its first button, "no", takes the focus
    EXPECT_EQ(views.FocusedName(), "no");
    EXPECT_FALSE(screenTable.Get("exit")->isFocused());
    // The move goes through the owner, which passes it to the open view's table: Left from "no"
    // follows the edge to "yes".
    EXPECT_TRUE(owner.Move(FocusAction::Left));
    EXPECT_EQ(views.FocusedName(), "yes");
    EXPECT_FALSE(owner.Move(FocusAction::Down));  // the screen's edges are not consulted

    // Going from one view to the next keeps the first opener.
    views.Show("view_rules");
    EXPECT_EQ(owner.Opener(), screenTable.Get("exit"));
    EXPECT_EQ(views.FocusedName(), "yes");
    // Two views were shown but one Hide is enough, because the second replaced the first instead
    // of stacking on it.
    views.Hide();
    EXPECT_FALSE(views.AnyShown());
    EXPECT_FALSE(owner.ModalOpen());
    EXPECT_TRUE(screenTable.Get("exit")->isFocused());
    EXPECT_TRUE(screenTable.Get("exit")->isHighlighted());

    // A layout-file view resolves its names inside itself; kNoFocus opens it with nothing focused.
    views.Show("view_exit", kit::DialogViews::kNoFocus);
    EXPECT_EQ(views.FocusedName(), "");
    // With false the focus is not handed back, so the screen is left with no focused widget
    // although "exit" was the opener before.
    views.Hide(false);
    EXPECT_EQ(screenTable.Focused(), nullptr);
}

TEST_F(DialogViewsTest, AClickFocusesTheButtonAndRunsEnter) {
    std::string entered;
    // The callback reads the focused name at the moment it runs. The view opens on "no", so
    // getting "yes" proves that the click moves the focus first and runs the Enter path
    // afterwards.
    views.RouteClicks([this, &entered] { entered = views.FocusedName(); });
    views.Show("view_signout");
    ASSERT_TRUE(Tap("yes"));
    EXPECT_EQ(entered, "yes");
    EXPECT_TRUE(views.Get("view_signout", "yes")->isHighlighted());
    EXPECT_FALSE(views.Get("view_signout", "no")->isHighlighted());
}

TEST_F(DialogViewsTest, BuildFailsOnAViewThatCannotBeMadeOrLacksAWidget) {
    // A separate set is used, so the failed builds leave the fixture's own views untouched.
    kit::DialogViews broken;
    std::string error;
    // There is no maker function and the layout file does not exist, so no node can be made; the
    // error has to name the view.
    EXPECT_FALSE(broken.Build(scene, &owner, {{"view_missing", nullptr, "nosuchlayout.csb", {}, {}}}, &error));
    EXPECT_NE(error.find("view_missing"), std::string::npos) << error;
    error.clear();
    // This view can be made, but its widget list asks for "maybe" while the node holds only "yes"
    // and "no". The error names the widget this time.
    EXPECT_FALSE(broken.Build(scene, &owner, {{"view_odd", TwoButtonView, "", {"maybe"}, {}}}, &error));
    EXPECT_NE(error.find("maybe"), std::string::npos) << error;
}

}  // namespace
