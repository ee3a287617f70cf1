// Listener kinds of the event dispatcher. A listener is reference counted; the dispatcher holds a
// reference while it is registered. Create with create(), fill in the callbacks, then add it to the
// dispatcher with a fixed priority or with a node (scene-graph priority). Main-thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Controller.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/EventFocus.h"
#include "base/EventKeyboard.h"
#include "base/Ref.h"
#include "base/Touch.h"

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Type { CUSTOM, KEYBOARD, GAME_CONTROLLER, TOUCH_ONE_BY_ONE, FOCUS };

    Type getType() const { return m_type; }
    // Listeners with the same id receive the same events (custom events: the event name).
    const std::string& getListenerID() const { return m_listenerID; }
    // A disabled listener stays registered but receives nothing.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    bool isRegistered() const { return m_registered; }
    Node* getSceneGraphNode() const { return m_node; }
    int getFixedPriority() const { return m_fixedPriority; }

protected:
    EventListener(Type type, const std::string& listenerID) : m_type(type), m_listenerID(listenerID) {}

private:
    friend struct EventDispatcher::Impl;
    Type m_type;
    std::string m_listenerID;
    bool m_enabled = true;
    bool m_registered = false;
    Node* m_node = nullptr;  // scene-graph priority target; null for fixed priority
    int m_fixedPriority = 0;
    unsigned long m_order = 0;  // order of adding, breaks ties
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);
    std::function<void(EventCustom*)> onEvent;

private:
    explicit EventListenerCustom(const std::string& eventName)
        : EventListener(Type::CUSTOM, eventName) {}
};

class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;
    static EventListenerKeyboard* create();
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD, LISTENER_ID) {}
};

class EventListenerController : public EventListener {
public:
    static const std::string LISTENER_ID;
    static EventListenerController* create();
    std::function<void(Controller*, Event*)> onConnected;
    std::function<void(Controller*, Event*)> onDisconnected;
    std::function<void(Controller*, int keyCode, Event*)> onKeyDown;
    std::function<void(Controller*, int keyCode, Event*)> onKeyUp;
    std::function<void(Controller*, int keyCode, Event*)> onKeyRepeat;
    std::function<void(Controller*, int axisCode, Event*)> onAxisEvent;

private:
    EventListenerController() : EventListener(Type::GAME_CONTROLLER, LISTENER_ID) {}
};

// Single-touch listener: a listener that returns true from onTouchBegan claims the touch and then
// receives its moves and its end (or cancel). A swallowing listener that claims a touch keeps it
// from the listeners after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { m_swallow = swallow; }
    bool isSwallowTouches() const { return m_swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE, LISTENER_ID) {}
    bool m_swallow = false;
};

// Told when the engine's keyboard focus moves (EventDispatcher::setFocusedNode); either may be null.
class EventListenerFocus : public EventListener {
public:
    static const std::string LISTENER_ID;
    static EventListenerFocus* create();
    std::function<void(Node* lost, Node* gained)> onFocusChanged;

private:
    EventListenerFocus() : EventListener(Type::FOCUS, LISTENER_ID) {}
};

}  // namespace engine
