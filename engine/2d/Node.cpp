/*
 * Implements the scene tree: each node holds references to its children, and position, scale,
 * rotation, opacity and colour combine down the tree. m_children stays sorted by z order, which
 * both insertion and drawing depend on. Adding a child to a running node enters it at once, and
 * detaching runs exit, then optional cleanup, then release. Timers and actions live in the
 * director's scheduler and action manager, keyed by node; entering resumes them and exiting pauses
 * them. Changes that affect the picture go through markDirty, which asks the director for a
 * redraw.
 */
#include "2d/Node.h"

#include <algorithm>
#include <cmath>

#include "2d/Action.h"
#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/Touch.h"

namespace engine {

namespace {
unsigned long g_nextOrderOfArrival = 1;
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

Node* Node::create() {
    Node* node = new (std::nothrow) Node();
    // A node whose init() fails has not been autoreleased yet, so it is deleted directly; if the
    // allocation itself failed, deleting null does nothing.
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

Node::Node() = default;

Node::~Node() {
    for (Node* child : m_children) {
        // A child that someone else still retains outlives this node, so its parent pointer must
        // not be left dangling. Children get neither exit nor cleanup calls here.
        child->m_parent = nullptr;
        child->release();
    }
    m_children.clear();
    Director* director = Director::getInstance();
    // The managers refer to this node by raw pointer, so each has to drop it before the memory
    // goes. Actions are forgotten rather than stopped, as stop() would act on a node that is
    // already half destroyed.
    director->getActionManager()->forgetTarget(this);
    director->getScheduler()->unscheduleAllForTarget(this);
    EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->removeEventListenersForTarget(this);
    if (dispatcher->getFocusedNode() == this) dispatcher->clearFocusSilently();
}

Scheduler* Node::getScheduler() const { return Director::getInstance()->getScheduler(); }
ActionManager* Node::getActionManager() const { return Director::getInstance()->getActionManager(); }
EventDispatcher* Node::getEventDispatcher() const { return Director::getInstance()->getEventDispatcher(); }

// --- Children ---------------------------------------------------------------------------------

void Node::insertChild(Node* child, int localZOrder) {
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = g_nextOrderOfArrival++;
    // After every child of the same z: equal z keep their order of arrival.
    auto pos = std::upper_bound(m_children.begin(), m_children.end(), localZOrder,
                                [](int z, const Node* n) { return z < n->m_localZOrder; });
    // The binary search needs m_children sorted by z. With existing z values 0, 0, 1, a new child
    // of z 0 lands at index 2, behind its equals and before the 1.
    m_children.insert(pos, child);
    markDirty();
}

void Node::addChild(Node* child) { addChild(child, child ? child->m_localZOrder : 0); }

void Node::addChild(Node* child, int localZOrder) {
    // A child that already has a parent is refused, not moved: it must be removed from the old
    // parent first.
    if (!child || child == this || child->m_parent) return;
    child->retain();
    insertChild(child, localZOrder);
    // The parent link and the displayed opacity and colour are set before onEnter, so enter
    // handlers see the child in its final place in the tree.
    child->m_parent = this;
    child->updateDisplayedOpacity(opacityForChildren());
    child->updateDisplayedColor(colorForChildren());
    if (m_running) {
        child->onEnter();
        // A child added to a settled scene is settled too.
        if (child->m_running && child->m_parent == this) child->onEnterTransitionDidFinish();
    }
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    // Set before the child is added, because addChild may run onEnter, which can then already look
    // at the tag.
    child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->setName(name);
    addChild(child, localZOrder);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children)
        if (child->m_tag == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : m_children)
        if (child->m_name == name) return child;
    return nullptr;
}

Node* Node::getChildByNameRecursive(const std::string& name) const {
    // Depth first: a child's whole subtree is searched before its next sibling, so a deep match
    // under an early child wins over a direct child further on.
    for (Node* child : m_children) {
        if (child->m_name == name) return child;
        if (Node* found = child->getChildByNameRecursive(name)) return found;
    }
    return nullptr;
}

void Node::detachChild(Node* child, bool cleanup) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    // Keep it alive through its exit and cleanup even when we hold the last reference.
    child->retain();
    // While this is set removeChild returns early, so an exit handler that removes the same node
    // again does not start a second exit.
    child->m_beingRemoved = true;
    if (child->m_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Comes after the exit calls, so exit handlers still find the node's actions and timers in
    // place, though paused once Node::onExit has run.
    if (cleanup) child->cleanup();
    child->m_beingRemoved = false;
    it = std::find(m_children.begin(), m_children.end(), child);  // exit handlers may reorder
    if (it != m_children.end()) {
        m_children.erase(it);
        child->m_parent = nullptr;
        // Gives back the reference taken in addChild. The temporary one from the top of this
        // method keeps the child valid until the last line.
        child->release();
        markDirty();
    }
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->m_parent != this || child->m_beingRemoved) return;
    detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }

void Node::removeChildByName(const std::string& name, bool cleanup) {
    removeChild(getChildByName(name), cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children = m_children;
    for (Node* child : children) child->retain();
    for (Node* child : children) {
        // An exit handler of an earlier child may have removed this one already, or given it
        // another parent; the check skips it then.
        if (child->m_parent == this) detachChild(child, cleanup);
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->m_parent != this) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    // The parent's reference stays with the pointer while it is out of the list, so no retain or
    // release is needed. Reinserting gives a new order of arrival, which puts the child last among
    // those of equal z.
    m_children.erase(it);
    insertChild(child, localZOrder);
}

void Node::setLocalZOrder(int localZOrder) {
    if (m_parent) {
        // The parent has to move the node within its list; writing m_localZOrder alone would break
        // the sorting. An unchanged z is skipped so that the node keeps its place among its
        // equals.
        if (localZOrder != m_localZOrder) m_parent->reorderChild(this, localZOrder);
    } else if (localZOrder != m_localZOrder) {
        m_localZOrder = localZOrder;
        markDirty();
    }
}

void Node::forEachChildSafely(const std::function<void(Node*)>& fn) {
    // Works on a retained copy, as fn may add, remove or reorder children. Children added
    // meanwhile are not visited, and those removed before their turn are skipped.
    std::vector<Node*> children = m_children;
    for (Node* child : children) child->retain();
    for (Node* child : children) {
        if (child->m_parent == this) fn(child);
        child->release();
    }
}

// --- Geometry ---------------------------------------------------------------------------------

// Geometry setters mark a redraw only for a real change: layouts and actions set the same values
// again every frame, and an idle screen must stay idle.
void Node::setPosition(const Vec2& position) {
    if (position == m_position) return;
    m_position = position;
    markDirty();
}
void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor == m_anchorPoint) return;
    m_anchorPoint = anchor;
    markDirty();
}
Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the content size: (0.5, 0.5) on a 200 by 100 node gives the
    // point (100, 50).
    return Vec2(m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height);
}
void Node::setContentSize(const Size& size) {
    if (size == m_contentSize) return;
    m_contentSize = size;
    markDirty();
}
void Node::setScale(float scale) { setScale(scale, scale); }
void Node::setScale(float scaleX, float scaleY) {
    if (scaleX == m_scaleX && scaleY == m_scaleY) return;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    markDirty();
}
// The Node:: qualifier binds the call to this class's setScale, so a subclass's own setScale is
// not reached from here.
void Node::setScaleX(float scaleX) { Node::setScale(scaleX, m_scaleY); }
void Node::setScaleY(float scaleY) { Node::setScale(m_scaleX, scaleY); }
void Node::setRotation(float degrees) {
    if (degrees == m_rotation) return;
    m_rotation = degrees;
    markDirty();
}
void Node::setVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    markDirty();
}

void Node::markDirty() { Director::getInstance()->markDirty(); }

// --- Opacity and colour -----------------------------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    m_realOpacity = opacity;
    // A node without a parent uses 255, which leaves its own opacity unchanged.
    updateDisplayedOpacity(m_parent ? m_parent->opacityForChildren() : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product is computed as int, so it cannot overflow a byte, and the division rounds down:
    // 128 under a parent value of 128 gives 16384 / 255 = 64. m_realOpacity stays untouched, so
    // the node's own setting survives later changes in the parent.
    const auto displayed = static_cast<uint8_t>(m_realOpacity * parentOpacity / 255);
    if (displayed != m_displayedOpacity) markDirty();
    m_displayedOpacity = displayed;
    // Runs even when the displayed value did not change, so the whole subtree is walked on each
    // call.
    for (Node* child : m_children) child->updateDisplayedOpacity(opacityForChildren());
}

void Node::setColor(const Color3B& color) {
    m_realColor = color;
    updateDisplayedColor(m_parent ? m_parent->colorForChildren() : Color3B::WHITE);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    Color3B displayed;
    // Each channel is scaled on its own in the same way as opacity: 200 under a parent value of
    // 100 shows as 78.
    displayed.r = static_cast<uint8_t>(m_realColor.r * parentColor.r / 255);
    displayed.g = static_cast<uint8_t>(m_realColor.g * parentColor.g / 255);
    displayed.b = static_cast<uint8_t>(m_realColor.b * parentColor.b / 255);
    if (!(displayed == m_displayedColor)) markDirty();
    m_displayedColor = displayed;
    for (Node* child : m_children) child->updateDisplayedColor(colorForChildren());
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    m_cascadeOpacity = enabled;
    // The switch alters only what children inherit; the node's own displayed opacity stays as it
    // is.
    for (Node* child : m_children) child->updateDisplayedOpacity(opacityForChildren());
}

void Node::setCascadeColorEnabled(bool enabled) {
    m_cascadeColor = enabled;
    for (Node* child : m_children) child->updateDisplayedColor(colorForChildren());
}

// --- Transforms -------------------------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    // translate(position) * rotate(clockwise) * scale * translate(-anchor)
    float radians = m_rotation * kPi / 180.0f;
    float c = std::cos(radians), s = std::sin(radians);
    AffineTransform t;
    // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so the node's x axis
    // points to negative y in the parent: clockwise when y runs upwards.
    t.a = c * m_scaleX;
    t.b = -s * m_scaleX;
    t.c = s * m_scaleY;
    t.d = c * m_scaleY;
    Vec2 anchor = getAnchorPointInPoints();
    // Chosen so that the anchor lands exactly on m_position. With position (100, 100), anchor
    // point (100, 50), scale 2 and no rotation, tx is -100 and ty is 0, and the anchor maps to
    // (200 - 100, 100 + 0).
    t.tx = m_position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = m_position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor goes on the left, so a point passes through the nearest transform first and
    // the root's last. Nothing is cached; the cost grows with the depth of the node.
    for (const Node* p = m_parent; p; p = p->m_parent) t = p->getNodeToParentTransform().concat(t);
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    // The result is in the parent's coordinates, not in world space.
    return getNodeToParentTransform().applyToBounds(m_contentSize);
}

// --- Lifecycle --------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children enter, so a child added from one of their handlers is entered by
    // addChild itself. The m_running test below then avoids entering a child twice.
    m_running = true;
    resume();
    forEachChildSafely([](Node* child) {
        if (!child->m_running) child->onEnter();
    });
}

void Node::onEnterTransitionDidFinish() {
    forEachChildSafely([](Node* child) { child->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafely([](Node* child) { child->onExitTransitionDidStart(); });
}

void Node::onExit() {
    // Timers and actions are only paused here. Unless cleanup() follows, they carry on when the
    // node enters again.
    pause();
    m_running = false;
    forEachChildSafely([](Node* child) {
        if (child->m_running) child->onExit();
    });
}

void Node::cleanup() {
    // Drops actions and timers for good, through the whole subtree. A node removed without cleanup
    // keeps them and can be added back later.
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChildSafely([](Node* child) { child->cleanup(); });
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->m_parent) root = root->m_parent;
    // Gives null when the topmost node is not a Scene, as in a tree that has not been attached to
    // one.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// --- Drawing ----------------------------------------------------------------------------------

void Node::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags) {
    // Hiding a node hides its whole subtree, since the children are not visited either.
    if (!m_visible) return;
    AffineTransform toWorld = parentToWorld.concat(getNodeToParentTransform());
    size_t i = 0;
    // Relies on the z sorting: children below 0 come first and are drawn behind this node, and the
    // second loop continues from the same index to draw the rest in front. With z values -1, 0, 2
    // the order is -1, the node, 0, 2.
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i)
        m_children[i]->visit(renderer, toWorld, parentFlags);
    draw(renderer, toWorld, parentFlags);
    for (; i < m_children.size(); ++i) m_children[i]->visit(renderer, toWorld, parentFlags);
}

void Node::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) {
    (void)renderer;
    (void)toWorld;
    (void)flags;
}

void Node::collectDrawOrder(std::vector<Node*>& out) {
    if (!m_visible) return;
    size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i)
        m_children[i]->collectDrawOrder(out);
    // Must keep the same order as visit(). Nodes at the back come first, so the last entry is the
    // one drawn on top.
    out.push_back(this);
    for (; i < m_children.size(); ++i) m_children[i]->collectDrawOrder(out);
}

// --- Timers -----------------------------------------------------------------------------------

void Node::schedule(const ScheduleCallback& callback, const std::string& key) {
    schedule(callback, 0.0f, kRepeatForever, 0.0f, key);
}

void Node::schedule(const ScheduleCallback& callback, float interval, const std::string& key) {
    schedule(callback, interval, kRepeatForever, 0.0f, key);
}

void Node::schedule(const ScheduleCallback& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    // Passing !m_running as the paused flag lets a timer be set up before the node enters; it
    // waits until onEnter resumes the target.
    getScheduler()->schedule(callback, this, interval, repeat, delay, !m_running, key);
}

void Node::scheduleOnce(const ScheduleCallback& callback, float delay, const std::string& key) {
    getScheduler()->schedule(callback, this, 0.0f, 0, delay, !m_running, key);
}

void Node::unschedule(const std::string& key) { getScheduler()->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const { return getScheduler()->isScheduled(key, this); }

void Node::unscheduleAllCallbacks() { getScheduler()->unscheduleAllForTarget(this); }

void Node::scheduleUpdateWithPriority(int priority) {
    // The callback captures a bare this and does not keep the node alive; the destructor
    // unschedules it.
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, priority, !m_running);
}

void Node::unscheduleUpdate() { getScheduler()->unscheduleUpdate(this); }

void Node::update(float dt) { (void)dt; }

void Node::pause() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void Node::resume() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

// --- Actions ----------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is not running yet, the action is started at once but does not advance until
    // onEnter resumes it. An action that is already running elsewhere stays there, yet is still
    // returned.
    getActionManager()->addAction(action, this, !m_running);
    return action;
}

void Node::stopAction(Action* action) { getActionManager()->removeAction(action); }
void Node::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }
void Node::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { getActionManager()->removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return getActionManager()->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

}  // namespace engine
