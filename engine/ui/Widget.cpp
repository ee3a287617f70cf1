/*
 * Implements what the widgets share: look, keyboard focus, touch phases, size and internal nodes.
 * A touch listener, present only while touch is enabled, feeds the four onTouch methods; each
 * tells the widget ancestors first and then fires this widget's own callbacks. m_touchCancelled
 * marks a touch as finished for this widget, so later phases still reach the ancestors but not its
 * callbacks. Size changes set the node's size and then call onSizeChanged, where subclasses place
 * their protected nodes. Callbacks may release the widget, so code that runs them holds a
 * reference meanwhile.
 */
#include "ui/Widget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Touch.h"
#include "ui/Layout.h"

namespace engine {
namespace ui {

namespace {
Widget* g_focusedWidget = nullptr;  // holder of the keyboard focus; main-thread only
std::function<void(Widget*, Widget*)> g_focusChanged;

Rect worldBounds(const Node* node) {
    return node->getNodeToWorldTransform().applyToBounds(node->getContentSize());
}
}  // namespace

Widget* Widget::create() {
    Widget* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget::Widget() = default;

Widget::~Widget() {
    if (g_focusedWidget == this) g_focusedWidget = nullptr;
    // The listener's functions capture this widget, so they are cleared before it is gone.
    removeTouchListener();
    // Gives back the references taken in addProtectedChild.
    for (Node* child : m_protectedChildren) child->release();
}

bool Widget::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

// --- Enabled and look -------------------------------------------------------------------------

void Widget::setEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    markDirty();
    onLookChanged();
}

void Widget::setBright(bool bright) {
    if (m_bright == bright) return;
    m_bright = bright;
    if (bright && m_brightStyle == BrightStyle::NONE) m_brightStyle = BrightStyle::NORMAL;
    markDirty();
    onLookChanged();
}

void Widget::setBrightStyle(BrightStyle style) {
    if (style == BrightStyle::NONE || style == m_brightStyle) return;
    m_brightStyle = style;
    markDirty();
    onLookChanged();
}

Widget::Look Widget::currentLook() const {
    // Disabled or not bright wins over the highlight. The style itself is kept, so a highlighted
    // widget looks pressed again once it is enabled and bright.
    if (!m_enabled || !m_bright) return Look::DISABLED;
    return m_brightStyle == BrightStyle::HIGHLIGHT ? Look::PRESSED : Look::NORMAL;
}

// --- Focus ------------------------------------------------------------------------------------

void Widget::setFocused(bool focused) {
    if (focused != m_focused) markDirty();  // a widget kind may draw its focus
    m_focused = focused;
    // Clearing the flag also gives up the keyboard focus, without calling the focus callback.
    // Setting the flag doesn't take the keyboard focus; requestFocus does that.
    if (!focused && g_focusedWidget == this) g_focusedWidget = nullptr;
}

void Widget::requestFocus() {
    if (g_focusedWidget == this) {
        m_focused = true;
        return;
    }
    Widget* lost = g_focusedWidget;
    // This also empties g_focusedWidget, so the new holder is stored afterwards.
    if (lost) lost->setFocused(false);
    if (!m_focused) markDirty();
    m_focused = true;
    g_focusedWidget = this;
    if (g_focusChanged) {
        // Called once both widgets and the global holder are up to date. The copy lets the
        // callback install another one while it runs.
        auto callback = g_focusChanged;
        callback(lost, this);
    }
}

Widget* Widget::getCurrentFocusedWidget() { return g_focusedWidget; }

void Widget::setFocusChangedCallback(std::function<void(Widget*, Widget*)> callback) {
    g_focusChanged = std::move(callback);
}

namespace {
// Collects candidates depth first, parents before their children. A hidden node takes its whole
// subtree out. The root is not a candidate itself and is entered even if it is a layout that
// doesn't pass focus on.
void collectFocusable(Node* node, std::vector<Widget*>& out, bool isRoot) {
    if (!node->isVisible()) return;
    auto* widget = dynamic_cast<Widget*>(node);
    if (widget && !isRoot && widget->isFocusEnabled() && widget->isEnabled()) out.push_back(widget);
    // Containers are entered when they pass focus on; plain nodes always are.
    if (widget && !isRoot && dynamic_cast<Layout*>(widget) && !widget->isPassFocusToChild()) return;
    for (Node* child : node->getChildren()) collectFocusable(child, out, false);
}
}  // namespace

Widget* Widget::findNextFocusedWidget(Node* root, Widget* current, FocusDirection direction) {
    if (!root) return nullptr;
    std::vector<Widget*> candidates;
    collectFocusable(root, candidates, true);
    // With no starting widget the first candidate in tree order is taken, whatever the direction.
    if (!current) return candidates.empty() ? nullptr : candidates.front();
    auto centre = [](const Node* n) {
        const Size& s = n->getContentSize();
        return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    };
    Vec2 from = centre(current);
    Widget* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Widget* w : candidates) {
        if (w == current) continue;
        Vec2 d = centre(w) - from;
        // Splits the offset between the centres into the distance in the wanted direction and the
        // sideways distance. Y grows upwards, so UP takes d.y as it is and DOWN negates it.
        float along = 0, across = 0;
        switch (direction) {
            case FocusDirection::LEFT: along = -d.x; across = d.y; break;
            case FocusDirection::RIGHT: along = d.x; across = d.y; break;
            case FocusDirection::UP: along = d.y; across = d.x; break;
            case FocusDirection::DOWN: along = -d.y; across = d.x; break;
        }
        // Drops widgets that lie behind or are level with the current one, with half a unit of
        // tolerance. Nothing wraps round: at the edge the result is null.
        if (along <= 0.5f) continue;
        // Prefer what lies straight ahead over what is merely close.
        float score = along + 2.0f * std::fabs(across);
        // The lowest score wins, and on a tie the earlier candidate stays. Going RIGHT, a widget
        // 100 ahead and level scores 100; one 60 ahead and 30 aside scores 60 + 2 * 30 = 120 and
        // loses.
        if (score < bestScore) {
            bestScore = score;
            best = w;
        }
    }
    return best;
}

// --- Touch ------------------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    if (enabled)
        createTouchListener();
    else
        removeTouchListener();
}

void Widget::setSwallowTouches(bool swallow) {
    // Stored even without a listener, as createTouchListener reads it when touch is enabled later.
    m_swallowTouches = swallow;
    if (m_touchListener) m_touchListener->setSwallowTouches(swallow);
}

void Widget::createTouchListener() {
    if (m_touchListener) return;
    m_touchListener = EventListenerTouchOneByOne::create();
    // The widget's own reference, given back in removeTouchListener; it keeps m_touchListener
    // valid whatever the dispatcher does with its own.
    m_touchListener->retain();
    m_touchListener->setSwallowTouches(m_swallowTouches);
    m_touchListener->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    m_touchListener->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    m_touchListener->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    m_touchListener->onTouchCancelled = [this](Touch* touch, Event*) { onTouchCancelled(touch); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(m_touchListener, this);
}

void Widget::removeTouchListener() {
    if (!m_touchListener) return;
    getEventDispatcher()->removeEventListener(m_touchListener);
    // The functions hold a raw pointer to the widget. Clearing them means that a listener still
    // referenced elsewhere can no longer call into it.
    m_touchListener->onTouchBegan = nullptr;
    m_touchListener->onTouchMoved = nullptr;
    m_touchListener->onTouchEnded = nullptr;
    m_touchListener->onTouchCancelled = nullptr;
    m_touchListener->release();
    m_touchListener = nullptr;
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Testing in the widget's own space takes its position, scale and rotation into account. The
    // edges count as inside: for a size of 100 x 40 the point (100, 40) hits and (100.5, 10)
    // misses.
    Vec2 p = convertToNodeSpace(worldPoint);
    const Size& s = getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    // Starts at the parent, so the widget's own clipping plays no part. Every clipping layout on
    // the way up must contain the point; with none, the result is true.
    for (const Node* p = getParent(); p; p = p->getParent()) {
        auto* layout = dynamic_cast<const Layout*>(p);
        if (layout && layout->isClippingEnabled() && !worldBounds(layout).containsPoint(worldPoint)) return false;
    }
    return true;
}

bool Widget::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

void Widget::fireTouchEvent(TouchEventType type) {
    // A callback may remove the widget from its parent or tear its whole tree down.
    retain();
    if (m_touchCallback) {
        // Calls a copy, because the callback may replace the listener while it is running.
        auto callback = m_touchCallback;
        callback(this, type);
    }
    // The click follows the ENDED touch callback, and its listener is read only now, so a change
    // made by that callback already counts.
    if (type == TouchEventType::ENDED && m_clickCallback) {
        auto callback = m_clickCallback;
        callback(this);
    }
    release();
}

void Widget::propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!m_propagateTouchEvents) return;
    // Stops at the nearest widget ancestor. If that one doesn't override interceptTouchEvent, it
    // passes the event further up with the same sender, until an ancestor with propagation
    // switched off ends the chain.
    for (Node* p = getParent(); p; p = p->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(p)) {
            widget->interceptTouchEvent(type, sender, touch);
            return;
        }
    }
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // Plain widgets pass the news on to the next widget up.
    propagateTouchEvent(type, sender, touch);
}

void Widget::cancelCurrentTouch() {
    if (m_touchCancelled) return;
    // Set before the callback, so a nested call returns at once and CANCELED is sent only once per
    // touch.
    m_touchCancelled = true;
    setHighlighted(false);
    fireTouchEvent(TouchEventType::CANCELED);
}

bool Widget::onTouchBegan(Touch* touch) {
    Vec2 location = touch->getLocation();
    // Returning false leaves the touch unclaimed. The clipping test rejects points on a part of
    // the widget that a scrolled or clipped container hides.
    if (!isRunning() || !isVisibleInTree() || !m_enabled || !hitTest(location) ||
        !isClippingParentContainsPoint(location))
        return false;
    retain();
    // The previous touch left this flag set, so it must be reset before the new one is reported.
    m_touchCancelled = false;
    m_touchBeganPosition = m_touchMovePosition = location;
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, touch);
    fireTouchEvent(TouchEventType::BEGAN);
    release();
    return true;
}

void Widget::onTouchMoved(Touch* touch) {
    retain();
    m_touchMovePosition = touch->getLocation();
    // Ancestors hear of the move first, and one that takes the touch over calls
    // cancelCurrentTouch, so the check below then sends no MOVED. They are told even after a
    // cancel, which lets a container go on following the finger.
    propagateTouchEvent(TouchEventType::MOVED, touch);
    if (!m_touchCancelled) {
        if (hitTest(m_touchMovePosition) && isClippingParentContainsPoint(m_touchMovePosition))
            fireTouchEvent(TouchEventType::MOVED);
        else
            cancelCurrentTouch();
    }
    release();
}

void Widget::onTouchEnded(Touch* touch) {
    retain();
    m_touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::ENDED, touch);
    if (!m_touchCancelled) {
        // Marks the touch as finished before the callbacks, so a cancelCurrentTouch call made by
        // one of them can't send CANCELED after ENDED.
        m_touchCancelled = true;
        setHighlighted(false);
        bool inside = hitTest(m_touchEndPosition) && isClippingParentContainsPoint(m_touchEndPosition);
        // A widget disabled during the touch gets CANCELED even if the finger lifts inside, and so
        // no click.
        fireTouchEvent(inside && m_enabled ? TouchEventType::ENDED : TouchEventType::CANCELED);
    }
    release();
}

void Widget::onTouchCancelled(Touch* touch) {
    retain();
    m_touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::CANCELED, touch);
    // Does nothing if the touch already left the widget or was taken over, so the callback doesn't
    // get a second CANCELED.
    cancelCurrentTouch();
    release();
}

// --- Size -------------------------------------------------------------------------------------

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    m_ignoreSize = ignore;
    // The Node version leaves m_customSize alone, so the fixed size survives a period of adapting
    // and is restored when it ends.
    Node::setContentSize(ignore ? getVirtualRendererSize() : m_customSize);
    onSizeChanged();
}

void Widget::setContentSize(const Size& size) {
    // Remembered even while adapting. With text of 80 x 20, setting 200 x 50 leaves 80 x 20 in
    // force until ignoreContentAdaptWithSize(false) applies 200 x 50.
    m_customSize = size;
    Node::setContentSize(m_ignoreSize ? getVirtualRendererSize() : size);
    onSizeChanged();
}

void Widget::updateContentSizeFromRenderer() {
    if (m_ignoreSize) Node::setContentSize(getVirtualRendererSize());
    // Also called for a fixed size, since the changed content may have to be laid out again within
    // it.
    onSizeChanged();
}

// --- Drawing ----------------------------------------------------------------------------------

void Widget::addProtectedChild(Node* child, int localZOrder) {
    if (!child) return;
    child->retain();
    child->setLocalZOrder(localZOrder);
    // Finds the place after all nodes of the same or a lower z, so equal ones keep the order in
    // which they were added. Adding z 0 to nodes of z 0, 0, 5 inserts at index 2.
    auto pos = std::upper_bound(m_protectedChildren.begin(), m_protectedChildren.end(), localZOrder,
                                [](int z, const Node* n) { return z < n->getLocalZOrder(); });
    m_protectedChildren.insert(pos, child);
    markDirty();
    // Hands over the current opacity and colour at once; otherwise the node would get them only at
    // the widget's next update.
    child->updateDisplayedOpacity(opacityForChildren());
    child->updateDisplayedColor(colorForChildren());
}

void Widget::removeProtectedChild(Node* child) {
    auto it = std::find(m_protectedChildren.begin(), m_protectedChildren.end(), child);
    if (it == m_protectedChildren.end()) return;
    // Taken off the list before the release, which may destroy the node. A node that isn't on the
    // list is left alone.
    m_protectedChildren.erase(it);
    child->release();
    markDirty();
}

void Widget::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    // Protected nodes are not among getChildren(), so they are passed the value here, after Node
    // has taken in the parent's.
    for (Node* child : m_protectedChildren) child->updateDisplayedOpacity(opacityForChildren());
}

void Widget::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    for (Node* child : m_protectedChildren) child->updateDisplayedColor(colorForChildren());
}

void Widget::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) {
    // The nodes get the widget's own transform, so their positions are relative to it. The list is
    // in ascending z, so higher nodes are visited later.
    for (Node* child : m_protectedChildren) child->visit(renderer, toWorld, flags);
}

}  // namespace ui
}  // namespace engine
