// Replacing a layout's placeholder head by a remote image view.
#include <gtest/gtest.h>

#include "AnyImageView.h"
#include "PlaceholderHead.h"
#include "AppUiFixture.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"

namespace {

class PlaceholderHeadTest : public uitest::AppUiFixture {};

// Builds a small tree with the placeholder one level below the root, so the replacement has to
// search deeper than the root's own children and add the new view to the panel, not to the root.
TEST_F(PlaceholderHeadTest, TheViewTakesThePlaceholdersNameAndParentAtAFixedSize) {
    engine::Scene* scene = runEmptyScene();
    auto* root = engine::ui::Layout::create();
    auto* panel = engine::ui::Layout::create();
    auto* placeholder = engine::ui::ImageView::create("general/img/head/0.png");
    placeholder->setName("image_arenalivessfiv_topleft_head");
    panel->addChild(placeholder);
    root->addChild(panel);
    scene->addChild(root);

    AnyImageView* head = widgets::ReplacePlaceholderHead(root, "image_arenalivessfiv_topleft_head",
                                                         engine::Size(65, 65), engine::Vec2(95, 620));
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(placeholder->isVisible());
    // The old widget stays in the panel, hidden and with a 0 appended to its name. Without the
    // renaming two siblings would share one name, and the lookup by name below could return the
    // hidden one.
    EXPECT_EQ(placeholder->getName(), "image_arenalivessfiv_topleft_head0");
    EXPECT_EQ(head->getName(), "image_arenalivessfiv_topleft_head");
    EXPECT_EQ(head->getParent(), panel);
    EXPECT_EQ(panel->getChildByName("image_arenalivessfiv_topleft_head"), head);
    EXPECT_EQ(head->getPosition(), engine::Vec2(95, 620));
    EXPECT_FALSE(head->isIgnoreContentAdaptWithSize());
    // Frames run before the size check so that the picture has had its chance to change the size.
    frames(2, kFrame);
    EXPECT_EQ(head->getContentSize(), engine::Size(65, 65));  // the picture does not resize it
    EXPECT_EQ(head->getShownImage(), widgets::kDefaultHead);

    // An empty or failing head URL shows the default head.
    widgets::LoadHead(head, "");
    frames(2, kFrame);
    EXPECT_EQ(head->getShownImage(), widgets::kDefaultHead);

    // A missing name changes nothing.
    EXPECT_EQ(widgets::ReplacePlaceholderHead(root, "image_nowhere", engine::Size(1, 1), engine::Vec2()), nullptr);
    // The two are the hidden placeholder and its replacement; the failed call added nothing.
    EXPECT_EQ(panel->getChildrenCount(), 2u);
}

}  // namespace
