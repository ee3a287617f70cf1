/*
 * Builds a one-item picker from a layout file and turns it by scrolling to a percentage of its
 * list. A successful init must come first, since the other methods use the widgets it looks up
 * without checking them again. setData then lays out the items and records their count, which
 * scroolToPostion uses to clamp its target. Both turn the selected index into a scroll percentage
 * through PercentForPosition, one jumping there and the other animating.
 */
#include "WheelView.h"

#include "2d/ActionInterval.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

using engine::Size;
using engine::Vec2;

namespace {

template <typename T>
T* Find(engine::Node* root, const char* name) {
    // A missing name and a widget of another type both give null, so one null check covers both.
    return dynamic_cast<T*>(engine::ui::Helper::seekWidgetByName(root, name));
}

}  // namespace

WheelView* WheelView::create() {
    auto* wheel = new WheelView();
    if (!wheel->init()) {
        delete wheel;
        return nullptr;
    }
    // The caller must add the wheel to a parent or retain it, or the autorelease pool frees it.
    wheel->autorelease();
    return wheel;
}

bool WheelView::init() {
    if (!Layout::init()) return false;
    engine::Node* root = engine::CSLoader::createNode("WheelLayer.csb");
    if (!root) return false;
    m_pUpBtn = Find<engine::ui::Button>(root, "button_wheel_up");
    m_pDownBtn = Find<engine::ui::Button>(root, "button_wheel_down");
    m_pItemBtn = Find<engine::ui::Button>(root, "button_wheel_item_bk");
    m_pTitle = Find<engine::ui::Text>(root, "text_wheellayer_title");
    m_pScrollView = Find<engine::ui::ScrollView>(root, "scrollView_wheel");
    m_pItemSelect = Find<engine::ui::ImageView>(root, "image_wheel_item_select");
    m_pTopBk = Find<engine::ui::ImageView>(root, "image_wheel_top_bk");
    m_pGlass = Find<engine::ui::ImageView>(root, "image_wheel_galss");
    // Any widget missing from the layout makes init fail, and create() then returns null.
    if (!m_pUpBtn || !m_pDownBtn || !m_pItemBtn || !m_pTitle || !m_pScrollView || !m_pItemSelect || !m_pTopBk ||
        !m_pGlass)
        return false;
    m_pScrollView->setPassFocusToChild(true);
    m_pGlass->setVisible(false);
    m_restPosition = m_pScrollView->getPosition();
    setContentSize(root->getContentSize());
    addChild(root);
    return true;
}

void WheelView::setData(const std::string& title, const std::vector<std::string>& items) {
    m_pTitle->setString(title);
    const int n = int(items.size());
    m_pUpBtn->setVisible(n >= 2);
    m_pDownBtn->setVisible(n >= 2);
    m_pScrollView->removeAllChildrenWithCleanup(true);
    m_pScrollView->setContentSize(Size(kItemWidth, kItemHeight));
    // An empty list still gets an inner area one item high, the same size as the window.
    m_pScrollView->setInnerContainerSize(Size(kItemWidth, kItemHeight * (n > 0 ? n : 1)));
    for (int i = 0; i < n; ++i) {
        engine::Node* item = engine::CSLoader::createNode("WheelBottomLayer.csb");
        // A skipped item leaves its slot empty; the others keep their places because positions
        // depend on i and n.
        if (!item) continue;
        if (auto* text = Find<engine::ui::Text>(item, "text_wheelitem")) text->setString(items[size_t(i)]);
        item->setContentSize(Size(kItemWidth, kItemHeight));
        item->setAnchorPoint(Vec2(0.5f, 0.5f));
        // y grows upwards, so item 0 gets the highest centre: with three items the centres are at
        // 155, 93 and 31.
        item->setPosition(Vec2(kItemWidth / 2, (n - i) * kItemHeight - kItemHeight / 2));
        item->setName("item_wheel_" + std::to_string(i));
        m_pScrollView->addChild(item);
    }
    m_iItemCount = n;
    m_scrollSize = m_pScrollView->getContentSize();
    m_innerSize = m_pScrollView->getInnerContainerSize();
    if (m_iSelectPosition >= n) m_iSelectPosition = 0;
    m_pScrollView->jumpToPercentVertical(PercentForPosition(m_iSelectPosition, n));
}

float WheelView::PercentForPosition(int position, int count) {
    // Also avoids dividing by zero when count is 1.
    if (count < 2) return 0;
    // The first item is at 0 and the last at 100; with three items, position 1 gives 50.
    return float(position) * (100.0f / float(count - 1));
}

int WheelView::scroolToPostion(int target) {
    const int n = m_iItemCount;
    const int old = m_iSelectPosition;
    int position = target;
    bool bounce = false;
    if (target < 0) {
        position = 0;
        bounce = true;
    } else if (target >= n) {
        // With no items, a target of 0 or more lands here and the position stays 0.
        position = n > 0 ? n - 1 : 0;
        bounce = true;
    }
    // Stored before the scroll finishes, so a caller reading it mid-turn gets the new position.
    m_iSelectPosition = position;
    m_pScrollView->scrollToPercentVertical(PercentForPosition(position, n), kScrollTime, true);
    if (bounce) {
        // A bounce still running ends where it started, so quick presses never shift the window.
        m_pScrollView->stopAllActionsByTag(kBounceTag);
        m_pScrollView->setPosition(m_restPosition);
        // The first move follows the direction of the turn: past the last item is up, below 0 is
        // down.
        const float s = target >= old ? 1.0f : -1.0f;
        // The four offsets add up to zero, so a completed bounce ends at the rest position after
        // 0.4 s.
        engine::Action* a =
            engine::Sequence::create(getMoveBy(20 * s), getMoveBy(-20 * s), getMoveBy(10 * s), getMoveBy(-10 * s), nullptr);
        a->setTag(kBounceTag);
        m_pScrollView->runAction(a);
    }
    return position;
}

engine::ActionInterval* WheelView::getMoveBy(float dy) { return engine::MoveBy::create(kBounceStepTime, Vec2(0, dy)); }

void WheelView::showFocus(bool focused) {
    m_pGlass->setVisible(focused);
    m_pItemBtn->setHighlighted(focused);
}
