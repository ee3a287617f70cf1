/*
 * Checks the layout rule for update texts as a plain function, then the three dialogs that load
 * their widgets from layouts. The parameterised cases feed heights straight into
 * ComputeUpdateBodyLayout and compare with numbers worked out by hand. The dialog tests go through
 * setContentText and, for a long text, compare the placed widgets with what that same function
 * gives for the rendered height. The last test takes the layouts away and expects creation to
 * return null.
 */
#include <gtest/gtest.h>

#include <string>

#include "ArenaDialog.h"
#include "UiFixture.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

using DialogTest = widgetstest::UiFixture;

// The update body rule: texts under 180 points fit; taller ones scroll.
struct BodyCase {
    float height;
    // The inner height is compared only when longContent is set, so rows for short texts put 0
    // there.
    float textY, area, inner;
    bool longContent;
};

class UpdateBodyRule : public ::testing::TestWithParam<BodyCase> {};

TEST_P(UpdateBodyRule, PlacesTheText) {
    const BodyCase c = GetParam();
    const UpdateBodyLayout l = ComputeUpdateBodyLayout(c.height);
    EXPECT_FLOAT_EQ(l.textY, c.textY);
    EXPECT_FLOAT_EQ(l.areaHeight, c.area);
    EXPECT_EQ(l.longContent, c.longContent);
    if (c.longContent) {
        EXPECT_FLOAT_EQ(l.innerHeight, c.inner);
    }
}

// The limit is exclusive: 179.9 still fits and 180 already scrolls. B is the height plus 10 with
// the fraction dropped, so 181.5 gives 191, text at 191 + 5 = 196 and area 2*191 - 160 = 222. The
// inner height adds the untruncated height instead: 15 + 181.5 = 196.5.
INSTANTIATE_TEST_SUITE_P(Heights, UpdateBodyRule,
                         ::testing::Values(BodyCase{120, 180, 180, 0, false}, BodyCase{179.9f, 180, 180, 0, false},
                                           // B = 310: text at 310 + 65, area 2*310 - 160, inner 75 + 300
                                           BodyCase{300, 375, 460, 375, true},
                                           // B = 190: (190 - 180) / 2 = 5, (190 - 160) / 2 = 15
                                           BodyCase{180, 195, 220, 195, true},
                                           // B = 191: halvings truncate, 11 / 2 = 5 and 31 / 2 = 15
                                           BodyCase{181.5f, 196, 222, 196.5f, true}));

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
    EXPECT_EQ(dialog->m_pContent->getPosition(), engine::Vec2(0, 180));
    EXPECT_EQ(dialog->m_pContent->getContentSize(), engine::Size(560, 180));

    std::string notes;
    for (int i = 0; i < 20; ++i) notes += "- fixed a thing that mattered in release " + std::to_string(i) + "\n";
    dialog->setContentText(notes);
    EXPECT_TRUE(dialog->isLongContent());
    // The height is measured after the text is set, so the expected layout follows the font's real
    // line height and no pixel count is written here. The check against 180 below proves that
    // twenty lines were enough to leave the short case.
    const float h = dialog->m_pContent->getVirtualRendererSize().height;
    const UpdateBodyLayout expected = ComputeUpdateBodyLayout(h);
    EXPECT_GT(h, 180);
    EXPECT_EQ(dialog->m_pContent->getPosition(), engine::Vec2(0, expected.textY));
    EXPECT_EQ(dialog->m_pScrollView->getInnerContainerSize(), engine::Size(560, expected.innerHeight));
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
