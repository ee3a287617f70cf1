/*
 * Shows part of an inner container through a clipped view by moving the container's lower-left
 * corner. On the vertical axis that corner runs from minY(), where the top of the content shows,
 * up to 0, where the bottom shows; horizontally it runs from 0 (left edge) down to minX() (right
 * edge). Drags, jumps, timed scrolls and direct position changes end in moveInnerTo(), which
 * clamps the position, calls the subclass hook and then fires the listener. A resize places the
 * container itself and calls only the hook. Jumps are scrolls with a time of zero, so they fire
 * the same closing events.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "base/Touch.h"

namespace engine {
namespace ui {

namespace {
const char* const kAutoScrollKey = "ui_scrollview_autoscroll";
}  // namespace

ScrollView* ScrollView::create() {
    ScrollView* view = new (std::nothrow) ScrollView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    m_inner = Layout::create();
    if (!m_inner) return false;
    m_inner->setAnchorPoint(Vec2(0, 0));
    // Node's version is called directly because this class's addChild() redirects to m_inner once
    // it is set, which would add the container to itself.
    Node::addChild(m_inner, 0);
    setClippingEnabled(true);
    setTouchEnabled(true);
    onSizeChanged();
    return true;
}

// --- Children ---------------------------------------------------------------------------------

void ScrollView::addChild(Node* child, int localZOrder) {
    if (m_inner)
        m_inner->addChild(child, localZOrder);
    else
        Layout::addChild(child, localZOrder);
}
// Content is taken out of the inner container. A request to remove m_inner itself is ignored,
// because the geometry and scrolling code uses it without a null check.
void ScrollView::removeChild(Node* child, bool cleanup) {
    if (child && m_inner && child->getParent() == m_inner)
        m_inner->removeChild(child, cleanup);
    else if (child != m_inner)
        Layout::removeChild(child, cleanup);
}
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_inner) m_inner->removeAllChildrenWithCleanup(cleanup);
}

// --- Geometry ---------------------------------------------------------------------------------

float ScrollView::minX() const { return std::min(0.0f, getContentSize().width - m_inner->getContentSize().width); }
float ScrollView::minY() const { return std::min(0.0f, getContentSize().height - m_inner->getContentSize().height); }

// minX() and minY() are never above 0, so the bounds stay in the order std::clamp requires. An
// axis on which the content just fits has 0 as its single position.
Vec2 ScrollView::clampPosition(const Vec2& p) const {
    return Vec2(std::clamp(p.x, minX(), 0.0f), std::clamp(p.y, minY(), 0.0f));
}

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    // m_inner is null until init() has created it; a size change before that has nothing to fit.
    if (!m_inner) return;
    setInnerContainerSize(m_inner->getContentSize());
}

// The y axis points up, so keeping the top in place means moving the lower-left corner. With a
// view 100 high and content 300 high at y = -200, top is 100; growing the content to 500 gives y =
// 100 - 500 = -400, still the top. The hook runs even if the position is unchanged, since the
// visible part may differ.
void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    Size fitted(std::max(size.width, view.width), std::max(size.height, view.height));
    const Size old = m_inner->getContentSize();
    // Keep the top-left corner of the content where it is.
    float top = m_inner->getPositionY() + old.height;
    m_inner->setContentSize(fitted);
    Vec2 p(m_inner->getPositionX(), top - fitted.height);
    // An inner container without height has no meaningful top yet, so the content starts with its
    // top at the top of the view.
    if (old.height <= 0) p.y = view.height - fitted.height;
    m_inner->setPosition(clampPosition(p));
    onInnerContainerMoved();
}

const Size& ScrollView::getInnerContainerSize() const { return m_inner->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& position) { moveInnerTo(position); }

const Vec2& ScrollView::getInnerContainerPosition() const { return m_inner->getPosition(); }

void ScrollView::moveInnerTo(const Vec2& position) {
    Vec2 p = clampPosition(position);
    // Pushing against an edge clamps to the current position, so neither the hook nor
    // CONTAINER_MOVED repeats.
    if (p == m_inner->getPosition()) return;
    m_inner->setPosition(p);
    onInnerContainerMoved();
    fire(EventType::CONTAINER_MOVED);
}

// Inverted because y is at minY() when the top shows. With minY() = -200, y = -200 gives 0 % and y
// = -50 gives (1 - 0.25) * 100 = 75 %. Content that fits reports 0, which also avoids dividing by
// zero.
float ScrollView::getScrolledPercentVertical() const {
    float range = -minY();
    return range <= 0 ? 0.0f : (1.0f - m_inner->getPositionY() / minY()) * 100.0f;
}

float ScrollView::getScrolledPercentHorizontal() const {
    float range = -minX();
    return range <= 0 ? 0.0f : m_inner->getPositionX() / minX() * 100.0f;
}

// --- Jumps and scrolls ------------------------------------------------------------------------

namespace {
// NaN would pass through std::clamp and end up in the position, so non-finite values become 0;
// that includes positive infinity, which does not become 100.
float clampPercent(float percent) { return std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f; }
}  // namespace

// Replaces a running scroll, which then ends without AUTOSCROLL_ENDED. The target is clamped
// first, so the scroll spends its whole time inside the range. A zero, negative or NaN time, or a
// target already reached, finishes within this call, including the edge and ended events;
// m_autoTime is therefore above zero whenever autoScrollStep() divides by it.
void ScrollView::startAutoScroll(const Vec2& target, float time, bool attenuated) {
    stopAutoScroll();
    Vec2 to = clampPosition(target);
    if (!(time > 0) || to == m_inner->getPosition()) {
        moveInnerTo(to);
        fireEdgeEvents();
        fire(EventType::AUTOSCROLL_ENDED);
        return;
    }
    m_autoScrolling = true;
    m_autoStart = m_inner->getPosition();
    m_autoTarget = to;
    m_autoTime = time;
    m_autoElapsed = 0;
    m_autoAttenuated = attenuated;
    schedule([this](float dt) { autoScrollStep(dt); }, kAutoScrollKey);
}

void ScrollView::autoScrollStep(float dt) {
    if (!m_autoScrolling) return;
    m_autoElapsed += dt;
    float t = std::min(1.0f, m_autoElapsed / m_autoTime);
    float f = m_autoAttenuated ? easeOut(t) : t;
    // Listeners called below may drop the last outside reference to this view, so it holds itself
    // until the step is done.
    retain();
    moveInnerTo(m_autoStart + (m_autoTarget - m_autoStart) * f);
    fire(EventType::SCROLLING);
    // The flag is tested again because a listener may have stopped the scroll during the two calls
    // above; in that case no closing events follow.
    if (t >= 1.0f && m_autoScrolling) {
        stopAutoScroll();
        fireEdgeEvents();
        fire(EventType::AUTOSCROLL_ENDED);
    }
    release();
}

void ScrollView::stopAutoScroll() {
    if (!m_autoScrolling) return;
    m_autoScrolling = false;
    unschedule(kAutoScrollKey);
}

// When the content fits an enabled axis, minX() or minY() is 0 and both ends of that axis are
// reported, for example SCROLL_TO_TOP and then SCROLL_TO_BOTTOM.
void ScrollView::fireEdgeEvents() {
    const Vec2& p = m_inner->getPosition();
    bool vertical = m_direction == Direction::VERTICAL || m_direction == Direction::BOTH;
    bool horizontal = m_direction == Direction::HORIZONTAL || m_direction == Direction::BOTH;
    if (vertical && p.y <= minY()) fire(EventType::SCROLL_TO_TOP);
    if (vertical && p.y >= 0) fire(EventType::SCROLL_TO_BOTTOM);
    if (horizontal && p.x >= 0) fire(EventType::SCROLL_TO_LEFT);
    if (horizontal && p.x <= minX()) fire(EventType::SCROLL_TO_RIGHT);
}

void ScrollView::scrollToTop(float time, bool attenuated) {
    startAutoScroll(Vec2(m_inner->getPositionX(), minY()), time, attenuated);
}
void ScrollView::scrollToBottom(float time, bool attenuated) {
    startAutoScroll(Vec2(m_inner->getPositionX(), 0), time, attenuated);
}
void ScrollView::scrollToLeft(float time, bool attenuated) {
    startAutoScroll(Vec2(0, m_inner->getPositionY()), time, attenuated);
}
void ScrollView::scrollToRight(float time, bool attenuated) {
    startAutoScroll(Vec2(minX(), m_inner->getPositionY()), time, attenuated);
}
// Inverse of getScrolledPercentVertical(): with minY() = -200, 25 % gives y = -200 * 0.75 = -150.
void ScrollView::scrollToPercentVertical(float percent, float time, bool attenuated) {
    float y = minY() * (1.0f - clampPercent(percent) / 100.0f);
    startAutoScroll(Vec2(m_inner->getPositionX(), y), time, attenuated);
}
void ScrollView::scrollToPercentHorizontal(float percent, float time, bool attenuated) {
    float x = minX() * clampPercent(percent) / 100.0f;
    startAutoScroll(Vec2(x, m_inner->getPositionY()), time, attenuated);
}
void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float time, bool attenuated) {
    Vec2 target(minX() * clampPercent(percent.x) / 100.0f, minY() * (1.0f - clampPercent(percent.y) / 100.0f));
    startAutoScroll(target, time, attenuated);
}
void ScrollView::jumpToTop() { scrollToTop(0, false); }
void ScrollView::jumpToBottom() { scrollToBottom(0, false); }
void ScrollView::jumpToLeft() { scrollToLeft(0, false); }
void ScrollView::jumpToRight() { scrollToRight(0, false); }
void ScrollView::jumpToPercentVertical(float percent) { scrollToPercentVertical(percent, 0, false); }
void ScrollView::jumpToPercentHorizontal(float percent) { scrollToPercentHorizontal(percent, 0, false); }

void ScrollView::fire(EventType type) {
    if (!m_callback) return;
    // The copy keeps the function alive while it runs, even if the listener replaces m_callback
    // through addEventListener().
    auto callback = m_callback;
    callback(this, type);
}

// --- Dragging ---------------------------------------------------------------------------------

void ScrollView::dragBegan(const Vec2& location) {
    stopAutoScroll();
    m_touching = true;
    m_dragging = false;
    m_dragStart = location;
}

// Returns false until the touch has travelled kDragThreshold along an enabled axis from where it
// began. After that each call moves the content by the step since the previous location, so the
// distance used up by the threshold is not caught up with a jump. SCROLLING fires even when the
// content is held at an edge.
bool ScrollView::dragMoved(const Vec2& location, const Vec2& previous) {
    if (!m_touching) return false;
    if (!m_dragging) {
        Vec2 d = location - m_dragStart;
        float along = 0;
        switch (m_direction) {
            case Direction::VERTICAL: along = std::fabs(d.y); break;
            case Direction::HORIZONTAL: along = std::fabs(d.x); break;
            case Direction::BOTH: along = std::hypot(d.x, d.y); break;
            case Direction::NONE: return false;
        }
        if (along < kDragThreshold) return false;
        m_dragging = true;
    }
    Vec2 delta = location - previous;
    if (m_direction == Direction::VERTICAL) delta.x = 0;
    if (m_direction == Direction::HORIZONTAL) delta.y = 0;
    moveInnerTo(m_inner->getPosition() + delta);
    fire(EventType::SCROLLING);
    return true;
}

// The flags are cleared before the edge events, so listeners already see the drag as over. A touch
// that never became a drag fires nothing.
void ScrollView::dragEnded() {
    bool dragged = m_dragging;
    m_touching = false;
    m_dragging = false;
    if (dragged) fireEdgeEvents();
}

}  // namespace ui
}  // namespace engine
