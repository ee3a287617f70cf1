// The scene-graph node: children ordered by local z-order (equal z keep their order of adding),
// geometry, visibility, opacity and colour that cascade to children, the enter/exit lifecycle, and
// per-node timers and actions. Main-thread only.
//
// Geometry: `position` is where the anchor point lands in the parent; the anchor point is a fraction
// (0..1) of the content size; rotation is in degrees, clockwise; scale is about the anchor point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Touch;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init() { return true; }

    // --- Children -----------------------------------------------------------------------------
    // The parent keeps a reference to each child. Adding a child to a running parent enters it.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <typename T>
    T getChildByName(const std::string& name) const { return dynamic_cast<T>(getChildByName(name)); }
    // Depth-first search of the whole subtree (children in drawing order, each before its own).
    Node* getChildByNameRecursive(const std::string& name) const;
    // Always in drawing order: ascending local z-order, equal z in order of arrival.
    const std::vector<Node*>& getChildren() const { return m_children; }
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }

    // Removing exits the child when it was running; `cleanup` also stops its actions and timers.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    // Moves the child behind every sibling of the same z-order that arrived before.
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void setLocalZOrder(int localZOrder);
    int getLocalZOrder() const { return m_localZOrder; }

    // --- Identity -----------------------------------------------------------------------------
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }
    // The class name automation and dumps show ("Node", "Scene", ...).
    virtual const char* getTypeName() const { return "Node"; }

    // --- Geometry -----------------------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return m_contentSize; }
    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    virtual void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // --- Opacity and colour -------------------------------------------------------------------
    // The displayed value is the node's own value times its parent's displayed value when the
    // parent cascades (every node does by default).
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return m_realOpacity; }
    uint8_t getDisplayedOpacity() const { return m_displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return m_realColor; }
    const Color3B& getDisplayedColor() const { return m_displayedColor; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return m_cascadeColor; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // --- Transforms ---------------------------------------------------------------------------
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    // The content rectangle in the parent's space (axis-aligned bounds when rotated).
    Rect getBoundingBox() const;

    // --- Lifecycle ----------------------------------------------------------------------------
    // onEnter: the node joined the running scene (timers and actions resume). onEnterTransition-
    // DidFinish: the scene's entering transition is over. onExit: it left (timers and actions pause).
    // cleanup: stop actions and timers for good (node and children). Overrides call the base.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return m_running; }
    // The scene at the root of this node's tree, or null.
    Scene* getScene() const;

    // --- Drawing ------------------------------------------------------------------------------
    // Frames are drawn only after a change (Director::markDirty). Node's own setters and the
    // children's list mark already; a node kind whose draw() or visit() reads state of its own must
    // call markDirty() whenever that state changes, and must not change state while drawing.
    void markDirty();
    // Visits the children with z < 0, draws itself, then the other children; skipped when
    // invisible. Override to clip (Renderer::pushClip) or to draw differently.
    virtual void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags);
    virtual void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags);
    // Appends the visible nodes of this subtree in drawing order (what visit would draw).
    virtual void collectDrawOrder(std::vector<Node*>& out);

    // --- Timers (named, on the director's scheduler; paused while the node is not running) -----
    using ScheduleCallback = std::function<void(float dt)>;
    void schedule(const ScheduleCallback& callback, const std::string& key);  // every frame
    void schedule(const ScheduleCallback& callback, float interval, const std::string& key);
    void schedule(const ScheduleCallback& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const ScheduleCallback& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Calls update(dt) every frame before the timers.
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    // Pause or resume this node's timers and actions.
    void pause();
    void resume();

    // --- Actions ------------------------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopAllActions();
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

protected:
    Node();
    ~Node() override;

    // Calls fn on each child in order; safe when fn adds or removes children.
    void forEachChildSafely(const std::function<void(Node*)>& fn);
    // What this node hands on to its children: its displayed opacity and colour when it cascades
    // them, else full opacity and white.
    uint8_t opacityForChildren() const { return m_cascadeOpacity ? m_displayedOpacity : 255; }
    Color3B colorForChildren() const { return m_cascadeColor ? m_displayedColor : Color3B::WHITE; }

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, bool cleanup);

    Node* m_parent = nullptr;
    std::vector<Node*> m_children;  // retained, in drawing order
    int m_localZOrder = 0;
    unsigned long m_orderOfArrival = 0;
    int m_tag = INVALID_TAG;
    std::string m_name;
    void* m_userData = nullptr;

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    bool m_visible = true;

    uint8_t m_realOpacity = 255, m_displayedOpacity = 255;
    Color3B m_realColor, m_displayedColor;
    bool m_cascadeOpacity = true, m_cascadeColor = true;

    bool m_running = false;
    bool m_beingRemoved = false;  // its exit is running: a nested remove of it does nothing
};

}  // namespace engine
