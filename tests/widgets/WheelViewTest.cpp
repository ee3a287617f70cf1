// The settings wheel: item layout, turning with its clamp and bounce, the one-item wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AppUiFixture.h"
#include "WheelView.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace {

// Puts a WheelView into a fresh scene, turns it and compares the window's height, scroll
// percentage and item nodes with numbers worked out by hand. Time moves only when a test runs
// frames, so a test checks the returned position at once but must step the clock before it reads
// where the window came to rest. Make builds the wheel, and Track records the extremes of a
// bounce, so it has to follow the refused turn directly.
class WheelViewTest : public uitest::AppUiFixture {
protected:
    WheelView* Make(const std::vector<std::string>& items) {
        engine::Scene* scene = runEmptyScene();
        WheelView* wheel = WheelView::create();
        // ASSERT_NE needs a void function, so a failed creation is recorded here and null
        // returned; each test then asserts on the result itself.
        EXPECT_NE(wheel, nullptr);
        if (!wheel) return nullptr;
        scene->addChild(wheel);
        wheel->setData("Title", items);
        frames(1, kFrame);
        return wheel;
    }
    // Runs the frames of a turn and its bounce; the lowest and highest y the window reached.
    std::pair<float, float> Track(WheelView* wheel, int count = 20) {
        // Both extremes start at the height before the first frame, so a window that never moves
        // gives lo equal to hi.
        float lo = wheel->m_pScrollView->getPositionY(), hi = lo;
        for (int i = 0; i < count; ++i) {
            frames(1, kFrame);
            lo = std::min(lo, wheel->m_pScrollView->getPositionY());
            hi = std::max(hi, wheel->m_pScrollView->getPositionY());
        }
        return {lo, hi};
    }
};

TEST_F(WheelViewTest, StacksItemsTopDownInAOneItemWindow) {
    WheelView* wheel = Make({"Automatic", "Hardware", "Software"});
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->m_pTitle->getString(), "Title");
    EXPECT_TRUE(wheel->m_pUpBtn->isVisible());
    EXPECT_TRUE(wheel->m_pDownBtn->isVisible());
    EXPECT_EQ(wheel->m_pScrollView->getContentSize(), engine::Size(213, 62));
    // Three items of 62 make the inner height 186, while the window shows just one of them.
    EXPECT_EQ(wheel->m_pScrollView->getInnerContainerSize(), engine::Size(213, 186));
    for (int i = 0; i < 3; ++i) {
        engine::Node* item = engine::ui::Helper::seekWidgetByName(wheel, "item_wheel_" + std::to_string(i));
        if (!item) item = wheel->m_pScrollView->getInnerContainer()->getChildByName("item_wheel_" + std::to_string(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
        EXPECT_FLOAT_EQ(item->getPositionX(), 106.5f);
        // y grows upwards, so item 0 has the highest centre: 155, then 93, then 31.
        EXPECT_FLOAT_EQ(item->getPositionY(), (3 - i) * 62.0f - 31) << i;
    }
    // New data replaces the items.
    wheel->setData("Other", {"TCP", "UDP"});
    // Two children, not five: the three old items must be gone.
    EXPECT_EQ(wheel->m_pScrollView->getInnerContainer()->getChildrenCount(), 2u);
    EXPECT_EQ(wheel->getItemCount(), 2);
}

TEST_F(WheelViewTest, TurnsAndShowsThePosition) {
    struct Row {
        int count, target, position;
        float percent;
    };
    // The percentage is position / (count - 1) * 100, so item 1 is 50 of three but 100 of two.
    // Targets 5 and -1 are clamped to the last and first item.
    const Row rows[] = {{3, 1, 1, 50}, {3, 2, 2, 100}, {3, 0, 0, 0}, {2, 1, 1, 100}, {3, 5, 2, 100}, {3, -1, 0, 0}};
    for (const Row& r : rows) {
        std::vector<std::string> items;
        for (int i = 0; i < r.count; ++i) items.push_back("item " + std::to_string(i));
        WheelView* wheel = Make(items);
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(wheel->scroolToPostion(r.target), r.position) << r.count << " to " << r.target;
        EXPECT_EQ(wheel->getSelectPostion(), r.position);
        // The position is reported at once, but the window needs these frames to get there.
        frames(20, kFrame);
        EXPECT_NEAR(wheel->m_pScrollView->getScrolledPercentVertical(), r.percent, 0.5) << r.count << " to " << r.target;
    }
}

TEST_F(WheelViewTest, BouncesTowardsTheRefusedTurnAndComesToRest) {
    WheelView* wheel = Make({"a", "b", "c"});
    ASSERT_NE(wheel, nullptr);
    // Taken before any turn, as the height that every later bounce must return to.
    const float rest = wheel->m_pScrollView->getPositionY();
    wheel->scroolToPostion(2);
    frames(20, kFrame);
    // Past the end (up): +20, -20, +10, -10, never below where it rests.
    EXPECT_EQ(wheel->scroolToPostion(3), 2);
    auto up = Track(wheel);
    // Track sees the window once per frame and can miss the exact peak, hence the wide tolerance.
    EXPECT_NEAR(up.second, rest + 20, 2.5);
    EXPECT_GE(up.first, rest - 0.01f);
    EXPECT_NEAR(wheel->m_pScrollView->getPositionY(), rest, 0.01);
    // Below the start (down, from 0): the mirror image.
    wheel->scroolToPostion(0);
    frames(20, kFrame);
    EXPECT_EQ(wheel->scroolToPostion(-1), 0);
    auto down = Track(wheel);
    EXPECT_NEAR(down.first, rest - 20, 2.5);
    EXPECT_LE(down.second, rest + 0.01f);
    EXPECT_NEAR(wheel->m_pScrollView->getPositionY(), rest, 0.01);
    // Two quick refused turns end at rest, not shifted.
    wheel->scroolToPostion(-1);
    // Two frames instead of twenty, so that the second refusal follows close on the first.
    frames(2, kFrame);
    wheel->scroolToPostion(-1);
    frames(20, kFrame);
    EXPECT_NEAR(wheel->m_pScrollView->getPositionY(), rest, 0.01);
}

TEST_F(WheelViewTest, AOneItemWheelHasNoArrowsAndStaysAtItsItem) {
    WheelView* wheel = Make({"ID:7"});
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->m_pUpBtn->isVisible());
    EXPECT_FALSE(wheel->m_pDownBtn->isVisible());
    EXPECT_EQ(wheel->scroolToPostion(1), 0);
    EXPECT_EQ(wheel->scroolToPostion(-1), 0);
    frames(20, kFrame);
    const float percent = wheel->m_pScrollView->getScrolledPercentVertical();
    // With one item, position / (count - 1) would be 0 / 0, which is NaN.
    EXPECT_FALSE(std::isnan(percent));
    EXPECT_FLOAT_EQ(WheelView::PercentForPosition(0, 1), 0);
    EXPECT_EQ(wheel->m_pScrollView->getInnerContainer()->getPositionY(), 0);
}

TEST_F(WheelViewTest, ShowsTheFocusWithGlassAndFrame) {
    WheelView* wheel = Make({"a", "b"});
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->m_pGlass->isVisible());
    wheel->showFocus(true);
    EXPECT_TRUE(wheel->m_pGlass->isVisible());
    EXPECT_TRUE(wheel->m_pItemBtn->isHighlighted());
    // Taking the focus away must undo both signs of it, the glass and the highlight.
    wheel->showFocus(false);
    EXPECT_FALSE(wheel->m_pGlass->isVisible());
    EXPECT_FALSE(wheel->m_pItemBtn->isHighlighted());
}

}  // namespace
