// A scrolling container: a clipped view onto an inner container that is at least as large as the
// view. Children added to the scroll view go into the inner container. The content moves by
// dragging (a touch that starts on a child button and moves more than a few points becomes a drag:
// the button's touch is cancelled) and by code: jump or scroll (over a time, optionally slowing
// down at the end) to the top, bottom, left, right or to a percentage. Main-thread only.
//
// Percentages: vertical 0 % shows the top of the inner container and 100 % its bottom; horizontal
// 0 % shows its left edge and 100 % its right edge.
#pragma once

#include <functional>

#include "ui/DragLayout.h"

namespace engine {
namespace ui {

class ScrollView : public DragLayout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType {
        SCROLL_TO_TOP,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        CONTAINER_MOVED,
        AUTOSCROLL_ENDED
    };
    using ccScrollViewCallback = std::function<void(Ref*, EventType)>;

    static ScrollView* create();
    bool init() override;
    const char* getTypeName() const override { return "ScrollView"; }

    void setDirection(Direction direction) { m_direction = direction; }
    Direction getDirection() const { return m_direction; }

    Layout* getInnerContainer() const { return m_inner; }
    // Never smaller than the view; the top-left corner of the content stays where it was.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Lower-left corner of the inner container in the view, kept within the scrollable range.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void scrollToTop(float time, bool attenuated);
    void scrollToBottom(float time, bool attenuated);
    void scrollToLeft(float time, bool attenuated);
    void scrollToRight(float time, bool attenuated);
    void scrollToPercentVertical(float percent, float time, bool attenuated);
    void scrollToPercentHorizontal(float percent, float time, bool attenuated);
    void scrollToPercentBothDirection(const Vec2& percent, float time, bool attenuated);
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    float getScrolledPercentVertical() const;
    float getScrolledPercentHorizontal() const;
    bool isAutoScrolling() const { return m_autoScrolling; }
    void stopAutoScroll();

    // Recorded; the content never moves past its edges.
    void setBounceEnabled(bool enabled) { m_bounce = enabled; }
    bool isBounceEnabled() const { return m_bounce; }
    void setInertiaScrollEnabled(bool enabled) { m_inertia = enabled; }
    bool isInertiaScrollEnabled() const { return m_inertia; }

    void addEventListener(const ccScrollViewCallback& callback) { m_callback = callback; }

    // Children go into the inner container.
    // The other overloads (Node's) end up here.
    using DragLayout::addChild;
    void addChild(Node* child, int localZOrder) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

protected:
    ScrollView() = default;
    void onSizeChanged() override;
    // The inner container moved (by drag, jump or scroll).
    virtual void onInnerContainerMoved() {}

    float minX() const;
    float minY() const;
    Vec2 clampPosition(const Vec2& position) const;
    void startAutoScroll(const Vec2& target, float time, bool attenuated);
    void fire(EventType type);
    void dragBegan(const Vec2& location) override;
    bool dragMoved(const Vec2& location, const Vec2& previous) override;
    void dragEnded() override;
    bool isDragging() const { return m_dragging; }

private:
    void autoScrollStep(float dt);
    void moveInnerTo(const Vec2& position);
    void fireEdgeEvents();

    Layout* m_inner = nullptr;  // a real child (the only one)
    Direction m_direction = Direction::VERTICAL;
    bool m_bounce = false;
    bool m_inertia = false;
    ccScrollViewCallback m_callback;

    bool m_autoScrolling = false;
    Vec2 m_autoStart, m_autoTarget;
    float m_autoTime = 0, m_autoElapsed = 0;
    bool m_autoAttenuated = false;

    bool m_touching = false;
    bool m_dragging = false;
    Vec2 m_dragStart;
};

}  // namespace ui
}  // namespace engine
