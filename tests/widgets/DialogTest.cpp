#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArenaDialog.h"
#include "TextScroller.h"
#include "render/Label.h"
#include "AppUiFixture.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

using DialogTest = uitest::AppUiFixture;

// Stops of a text read by steps: on line boundaries, one line less than a view a step, the bottom last.
struct StopsCase {
    const char* what;
    float view, content, line, inset;
    std::vector<float> stops;
};

TEST(ScrollStops, LieOnLinesAndEndAtTheBottom) {
    const StopsCase cases[] = {
        {"fits", 180, 180, 26, 0, {0}},
        {"a fraction taller is still one stop", 180, 180.3f, 26, 0, {0}},
        // 6 whole lines shown, steps of 5 lines (130); the bottom at 400 - 180.
        {"two steps", 180, 400, 26, 0, {0, 130, 220}},
        {"exactly one step to the bottom", 180, 310, 26, 0, {0, 130}},
        // An inset of 10 above the first line: the stops keep the lines' top edges.
        {"inset", 420, 900, 28, 10, {0, 402, 480}},
        {"a line taller than the view steps by the view", 100, 300, 150, 0, {0, 100, 200}},
    };
    for (const StopsCase& c : cases) {
        EXPECT_EQ(widgets::ComputeScrollStops(c.view, c.content, c.line, c.inset), c.stops) << c.what;
    }
}

// Every line of a text read by steps is whole at some stop, the last one whole at the bottom stop,
// and nothing blank lies under the text.
void ExpectReadableByStops(engine::ui::ScrollView* view, engine::ui::Text* text, widgets::TextScroller& scroller) {
    const float viewHeight = view->getContentSize().height;
    const float content = view->getInnerContainerSize().height;
    const float line = text->getVirtualRenderer()->getLineHeight();
    const float textHeight = text->getVirtualRenderer()->getTextSize().height;
    ASSERT_GT(line, 0);
    const int lines = int(std::lround(textHeight / line));
    ASSERT_GT(lines, 1);
    EXPECT_NEAR(textHeight, lines * line, 2) << "lines are one line height apart";
    // Where the text lies in the inner container (y from its top).
    const float textTop = content - (text->getPositionY() + text->getContentSize().height * (1 - text->getAnchorPoint().y));
    EXPECT_GE(textTop, 0);
    EXPECT_LE(content - (textTop + textHeight), textTop + 1) << "no more blank below the text than above it";
    // Walk the stops with the scroller and collect what each shows.
    std::vector<float> shown;
    scroller.ToTop();
    do {
        const float offset = (content - viewHeight) * view->getScrolledPercentVertical() / 100.0f;
        shown.push_back(offset);
    } while (scroller.StepDown(0));
    EXPECT_TRUE(scroller.AtBottom());
    EXPECT_EQ(shown.size(), scroller.Stops().size());
    EXPECT_NEAR(shown.back(), content - viewHeight, 0.5f) << "the last stop is the bottom";
    for (int i = 0; i < lines; ++i) {
        const float top = textTop + i * line, bottom = top + line;
        bool whole = false;
        for (float o : shown) whole = whole || (o <= top + 0.5f && bottom <= o + viewHeight + 0.5f);
        EXPECT_TRUE(whole) << "line " << i << " of " << lines;
    }
    // Back up the same way.
    size_t ups = 0;
    while (scroller.StepUp(0)) ++ups;
    EXPECT_EQ(ups, shown.size() - 1);
    EXPECT_TRUE(scroller.AtTop());
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 0);
}

TEST_F(DialogTest, EachDialogFindsItsWidgetsInsideTheContentPanel) {
    ArenaDialog* tips = ArenaDialog::create();
    ArenaTwoDialog* two = ArenaTwoDialog::create();
    ArenaUpdateDialog* update = ArenaUpdateDialog::create();
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(tips->getChildrenCount(), 1u);  // the layout is its only child
    EXPECT_EQ(tips->m_pOkBtn->getName(), "button_arenadialog_ok");
    EXPECT_TRUE(tips->m_pOkBtn->isHighlighted());
    EXPECT_FALSE(two->m_pOkBtn->isHighlighted());
    EXPECT_FALSE(two->m_pCancelBtn->isHighlighted());
    EXPECT_EQ(two->m_pCancelBtn->getName(), "button_arenadialog_cancel");
    EXPECT_EQ(update->m_pContent->getParent()->getParent(), update->m_pScrollView);  // inside the inner container

    tips->setTitleText("Coming soon");
    tips->setContentText("A long explanation that the dialog wraps into its box");
    EXPECT_EQ(tips->m_pTitle->getString(), "Coming soon");
    // The text box keeps its fixed size however long the text is.
    EXPECT_EQ(tips->m_pContent->getContentSize(), engine::Size(400, 110));
}

TEST_F(DialogTest, UpdateDialogFlagsOnlyLongBodies) {
    ArenaUpdateDialog* dialog = ArenaUpdateDialog::create();
    ASSERT_NE(dialog, nullptr);
    dialog->setContentText("One line of news.");
    EXPECT_FALSE(dialog->isLongContent());
    EXPECT_EQ(dialog->m_pScrollView->getInnerContainerSize(), engine::Size(560, 180));
    EXPECT_FALSE(dialog->Scroller().Scrolls());
    EXPECT_FALSE(dialog->m_pBodyFrame->isHighlighted());
    dialog->setBodyFocusLook(true);
    EXPECT_TRUE(dialog->m_pBodyFrame->isHighlighted());
}

// Long release notes of several sizes (a few lines over, and far past the old 520-point limit)
// can be read whole by steps.
TEST_F(DialogTest, LongUpdateNotesAreReadableByStops) {
    for (int rows : {9, 20, 40, 90}) {
        SCOPED_TRACE(rows);
        ArenaUpdateDialog* dialog = ArenaUpdateDialog::create();
        ASSERT_NE(dialog, nullptr);
        std::string notes;
        for (int i = 0; i < rows; ++i) notes += "- fixed a thing that mattered in release " + std::to_string(i) + "\n";
        dialog->setContentText(notes);
        EXPECT_TRUE(dialog->isLongContent());
        EXPECT_GT(dialog->m_pContent->getVirtualRendererSize().height, 180);
        ExpectReadableByStops(dialog->m_pScrollView, dialog->m_pContent, dialog->Scroller());
        // A shorter text afterwards fits again, from the top.
        dialog->setContentText("Short.");
        EXPECT_FALSE(dialog->isLongContent());
        EXPECT_FLOAT_EQ(dialog->m_pScrollView->getScrolledPercentVertical(), 0);
    }
}

TEST_F(DialogTest, MissingLayoutMakesCreateFail) {
    // The layouts cannot be found in a folder that does not exist, so each create has to return
    // null and not a dialog without widgets.
    engine::FileUtils::getInstance()->setSearchPaths({::testing::TempDir() + "no-such-folder"});
    EXPECT_EQ(ArenaDialog::create(), nullptr);
    EXPECT_EQ(ArenaTwoDialog::create(), nullptr);
    EXPECT_EQ(ArenaUpdateDialog::create(), nullptr);
}

}  // namespace
