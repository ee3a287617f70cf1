// The event dispatcher (main-thread only). Custom events by name; keyboard, game-controller and
// touch listeners with fixed priority or scene-graph priority. Adding or removing listeners while a
// dispatch runs is safe: the dispatch works on a copy, and removed listeners are not called.
#pragma once

#include <functional>
#include <string>

#include "base/EventCustom.h"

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
    void dispatchEvent(EventCustom* event);

    // Any listener kind. Scene-graph priority: ordered by the node's drawing order (topmost first),
    // active only while the node is running and visible. Fixed priority: lower value first; negative
    // before scene-graph listeners, positive after. Priority 0 is reserved for scene-graph listeners.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeAllEventListeners();

    void setEnabled(bool enabled);
    bool isEnabled() const;

    EventDispatcher();
    ~EventDispatcher();

    struct Impl;
    Impl* impl() { return m_impl; }

private:
    Impl* m_impl;
};

}  // namespace engine
