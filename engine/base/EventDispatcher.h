// The event dispatcher (main-thread only). Custom events by name; keyboard, game-controller and
// touch listeners with fixed priority or scene-graph priority. Adding or removing listeners while a
// dispatch runs is safe: the dispatch works on a copy, and removed listeners are not called.
#pragma once

#include <functional>
#include <string>

#include "base/EventCustom.h"
#include "base/EventKeyboard.h"
#include "base/Touch.h"

namespace engine {

class EventListener;
class EventListenerCustom;
class Node;

class EventDispatcher {
public:
    // Convenience: a custom listener at fixed priority 1; returned listener is owned by the dispatcher.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);
    void removeCustomEventListeners(const std::string& eventName);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);
    // Any event kind (custom, keyboard, controller, touch).
    void dispatchEvent(Event* event);

    // Any listener kind. Scene-graph priority: ordered by the node's drawing order (topmost first),
    // active only while the node is running and visible. Fixed priority: lower value first; negative
    // before scene-graph listeners, positive after. Priority 0 is reserved for scene-graph listeners.
    // Equal priorities keep the order of adding. A listener can be registered once.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeAllEventListeners();
    bool hasEventListener(const std::string& listenerID) const;

    // Disabled: nothing at all is dispatched.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    // With input disabled (the director does so while a transition runs) no new key press, button
    // press, axis move or touch begin is delivered; releases and the rest of claimed touches are.
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const;

    // Input glue: a keyboard key went down or up.
    void dispatchKeyboardEvent(EventKeyboard::KeyCode keyCode, bool isPressed);
    // Input glue: one finger (or the mouse) at a design-space location. The dispatcher keeps the
    // Touch objects: BEGAN creates one, ENDED/CANCELLED ends it; a MOVED of no live touch is ignored.
    void dispatchTouch(EventTouch::EventCode code, int touchId, const Vec2& location);
    // Cancels every live touch (the window lost focus).
    void cancelAllTouches();

    // The engine's keyboard focus: the one node (a widget) that key navigation acts on. Changing it
    // tells the focus listeners (lost, gained). A destroyed node loses the focus silently.
    void setFocusedNode(Node* node);
    Node* getFocusedNode() const;
    void clearFocusSilently();

    EventDispatcher();
    ~EventDispatcher();

    struct Impl;
    Impl* impl() { return m_impl; }

private:
    Impl* m_impl;
};

}  // namespace engine
