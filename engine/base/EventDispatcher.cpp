/*
 * Files listeners in one map by listener id and hands each event to those stored under its id.
 * dispatchEvent chooses the id from the event type, and delivery walks a sorted, retained
 * snapshot, so callbacks may change the map meanwhile. Touches differ: a begin event records which
 * listeners claimed the touch, and its later events go to those claimants. Listeners and touches
 * are counted by hand, so each retain needs its matching release.
 */
#include "base/EventDispatcher.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventListener.h"

namespace engine {

struct EventDispatcher::Impl {
    // Registered listeners by listener id, each retained, in order of adding.
    std::map<std::string, std::vector<EventListener*>> listeners;
    unsigned long nextOrder = 1;
    // Checked in dispatchEvent alone, so registration, touch bookkeeping and focus changes go on
    // while dispatching is off.
    bool enabled = true;
    bool inputEnabled = true;
    // Live touches by id (retained) and, per touch, the listeners that claimed it (retained).
    std::map<int, Touch*> touches;
    // A claim holds its own reference, apart from the one in `listeners`: a listener removed in
    // mid-touch stays a valid object, and callable() keeps it from being called.
    std::map<int, std::vector<EventListener*>> claimants;
    Node* focused = nullptr;  // not retained: a node clears it when destroyed

    // Takes one reference for the map. The node is kept as a plain pointer without a retain, so
    // its listeners must be removed before it is destroyed. A listener already registered is left
    // unchanged; to move it to another priority or node, remove it first.
    void add(EventListener* listener, Node* target, int fixedPriority) {
        if (!listener || listener->m_registered) return;
        listener->retain();
        listener->m_registered = true;
        listener->m_node = target;
        listener->m_fixedPriority = target ? 0 : fixedPriority;
        listener->m_order = nextOrder++;
        listeners[listener->getListenerID()].push_back(listener);
    }

    void remove(EventListener* listener) {
        if (!listener || !listener->m_registered) return;
        auto found = listeners.find(listener->getListenerID());
        if (found == listeners.end()) return;
        auto& list = found->second;
        auto it = std::find(list.begin(), list.end(), listener);
        if (it == list.end()) return;
        list.erase(it);
        if (list.empty()) listeners.erase(found);
        listener->m_registered = false;
        listener->m_node = nullptr;
        // Last, because this may free the listener. A dispatch in progress holds its own reference
        // and sees m_registered false.
        listener->release();
    }

    // The listeners of an id in calling order, retained (release with releaseAll): fixed priority
    // < 0, then scene-graph listeners of visible running nodes (topmost first), then fixed >= 0.
    // Scene-graph listeners whose node is not on screen are left out.
    std::vector<EventListener*> ordered(const std::string& id) {
        std::vector<EventListener*> result;
        auto found = listeners.find(id);
        if (found == listeners.end()) return result;
        const auto& list = found->second;

        // Position of each node in the running scene's draw order. The tree is walked only if a
        // scene-graph listener is present. With no running scene the map stays empty and those
        // listeners are left out.
        std::unordered_map<Node*, size_t> drawIndex;
        bool anySceneGraph = std::any_of(list.begin(), list.end(), [](EventListener* l) { return l->m_node; });
        if (anySceneGraph) {
            std::vector<Node*> drawOrder;
            if (Scene* scene = Director::getInstance()->getRunningScene())
                scene->collectDrawOrder(drawOrder);
            for (size_t i = 0; i < drawOrder.size(); ++i) drawIndex[drawOrder[i]] = i;
        }

        std::vector<EventListener*> negative, sceneGraph, positive;
        for (EventListener* l : list) {
            if (l->m_node) {
                auto at = drawIndex.find(l->m_node);
                if (at != drawIndex.end() && l->m_node->isRunning()) sceneGraph.push_back(l);
            } else if (l->m_fixedPriority < 0) {
                negative.push_back(l);
            } else {
                positive.push_back(l);
            }
        }
        // Fixed priorities 5, -2, 1, 1 are called as -2, 1, 1, 5, the two equal ones in order of
        // adding. m_order is unique, so no ties remain and the unstable std::sort still gives a
        // definite order.
        auto byPriority = [](EventListener* a, EventListener* b) {
            return a->m_fixedPriority != b->m_fixedPriority ? a->m_fixedPriority < b->m_fixedPriority
                                                            : a->m_order < b->m_order;
        };
        std::sort(negative.begin(), negative.end(), byPriority);
        std::sort(positive.begin(), positive.end(), byPriority);
        // Topmost (drawn last) first; several listeners on one node keep their order of adding.
        std::sort(sceneGraph.begin(), sceneGraph.end(), [&drawIndex](EventListener* a, EventListener* b) {
            // Both nodes were found in drawIndex above, so operator[] inserts nothing. A node at
            // index 7 comes before one at index 3.
            size_t ia = drawIndex[a->m_node], ib = drawIndex[b->m_node];
            return ia != ib ? ia > ib : a->m_order < b->m_order;
        });
        result.reserve(negative.size() + sceneGraph.size() + positive.size());
        result.insert(result.end(), negative.begin(), negative.end());
        result.insert(result.end(), sceneGraph.begin(), sceneGraph.end());
        result.insert(result.end(), positive.begin(), positive.end());
        // A callback may remove, and so release, a listener that is still waiting its turn.
        for (EventListener* l : result) l->retain();
        return result;
    }

    static void releaseAll(std::vector<EventListener*>& list) {
        for (EventListener* l : list) l->release();
        list.clear();
    }

    static bool callable(EventListener* l) { return l->m_registered && l->m_enabled; }

    // Calls `deliver` on each listener of `id` in order until the event is stopped.
    template <typename Fn>
    void deliver(const std::string& id, Event* event, Fn&& fn) {
        std::vector<EventListener*> list = ordered(id);
        for (EventListener* l : list) {
            if (!callable(l)) continue;  // removed or disabled by an earlier listener
            event->setCurrentTarget(l->m_node);
            fn(l);
            if (event->isStopped()) break;
        }
        event->setCurrentTarget(nullptr);
        releaseAll(list);
    }

    void dispatchTouchEvent(EventTouch* event);
};

EventDispatcher::EventDispatcher() : m_impl(new Impl) {}

EventDispatcher::~EventDispatcher() {
    // This also cancels live touches, which still works through m_impl, so it must come before the
    // delete.
    removeAllEventListeners();
    delete m_impl;
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    auto found = m_impl->listeners.find(eventName);
    if (found == m_impl->listeners.end()) return;
    // A copy, since remove() erases from the original and drops the map entry along with its last
    // listener.
    std::vector<EventListener*> list = found->second;
    for (EventListener* l : list)
        if (l->getType() == EventListener::Type::CUSTOM) m_impl->remove(l);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName, userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event || !m_impl->enabled) return;
    switch (event->getType()) {
        case Event::Type::CUSTOM: {
            auto* custom = static_cast<EventCustom*>(event);
            m_impl->deliver(custom->getEventName(), event, [custom](EventListener* l) {
                // A custom event may bear the same name as a built-in listener id; this test keeps
                // the cast below to custom listeners.
                if (l->getType() != EventListener::Type::CUSTOM) return;
                auto* listener = static_cast<EventListenerCustom*>(l);
                if (listener->onEvent) listener->onEvent(custom);
            });
            break;
        }
        case Event::Type::KEYBOARD: {
            auto* key = static_cast<EventKeyboard*>(event);
            // A release passes even with input off, so a listener that saw the key go down can
            // also see it come up.
            if (key->isPressed() && !m_impl->inputEnabled) return;
            m_impl->deliver(EventListenerKeyboard::LISTENER_ID, event, [key](EventListener* l) {
                auto* listener = static_cast<EventListenerKeyboard*>(l);
                auto& fn = key->isPressed() ? listener->onKeyPressed : listener->onKeyReleased;
                if (fn) {
                    auto copy = fn;  // the listener may drop itself
                    copy(key->getKeyCode(), key);
                }
            });
            break;
        }
        case Event::Type::GAME_CONTROLLER: {
            auto* pad = static_cast<EventController*>(event);
            using T = EventController::ControllerEventType;
            Controller* controller = pad->getController();
            int code = pad->getKeyCode();
            // Read once, so each listener is told the same direction. Without a controller it is
            // false and a status change counts as a release. With input off, presses, repeats and
            // axis moves stop below, while releases and connection changes pass.
            bool pressed = controller && controller->getKeyStatus(code).isPressed;
            bool isNewInput = (pad->getControllerEventType() == T::BUTTON_STATUS_CHANGED && pressed) ||
                              pad->getControllerEventType() == T::BUTTON_REPEAT ||
                              pad->getControllerEventType() == T::AXIS_STATUS_CHANGED;
            if (isNewInput && !m_impl->inputEnabled) return;
            m_impl->deliver(EventListenerController::LISTENER_ID, event, [&](EventListener* l) {
                auto* listener = static_cast<EventListenerController*>(l);
                switch (pad->getControllerEventType()) {
                    case T::CONNECTION: {
                        // fn is a copy, as in the cases below, so the running callback stays
                        // intact if the listener replaces or clears it.
                        auto fn = pad->isConnected() ? listener->onConnected : listener->onDisconnected;
                        if (fn) fn(controller, pad);
                        break;
                    }
                    case T::BUTTON_STATUS_CHANGED: {
                        auto fn = pressed ? listener->onKeyDown : listener->onKeyUp;
                        if (fn) fn(controller, code, pad);
                        break;
                    }
                    case T::BUTTON_REPEAT: {
                        auto fn = listener->onKeyRepeat;
                        if (fn) fn(controller, code, pad);
                        break;
                    }
                    case T::AXIS_STATUS_CHANGED: {
                        auto fn = listener->onAxisEvent;
                        if (fn) fn(controller, code, pad);
                        break;
                    }
                }
            });
            break;
        }
        case Event::Type::TOUCH:
            m_impl->dispatchTouchEvent(static_cast<EventTouch*>(event));
            break;
        case Event::Type::FOCUS: {
            auto* focus = static_cast<EventFocus*>(event);
            m_impl->deliver(EventListenerFocus::LISTENER_ID, event, [focus](EventListener* l) {
                auto fn = static_cast<EventListenerFocus*>(l)->onFocusChanged;
                if (fn) fn(focus->getLostFocus(), focus->getGainedFocus());
            });
            break;
        }
    }
}

// A touch belongs to the listeners that returned true for its begin event. If A declines, B claims
// without swallowing and C claims and swallows, D is not asked, and moves go to B, then C.
void EventDispatcher::Impl::dispatchTouchEvent(EventTouch* event) {
    for (Touch* touch : event->getTouches()) {
        if (!touch) continue;
        int id = touch->getId();
        if (event->getEventCode() == EventTouch::EventCode::BEGAN) {
            // A touch that begins with input off gets no claimants, so its later events reach no
            // one even if input comes back on before it ends.
            if (!inputEnabled) continue;
            std::vector<EventListener*> list = ordered(EventListenerTouchOneByOne::LISTENER_ID);
            for (EventListener* l : list) {
                if (!callable(l)) continue;
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                if (!listener->onTouchBegan) continue;
                event->setCurrentTarget(l->m_node);
                auto began = listener->onTouchBegan;
                if (!began(touch, event)) continue;
                if (!l->m_registered) continue;  // removed itself while claiming
                l->retain();
                claimants[id].push_back(l);
                if (listener->isSwallowTouches() || event->isStopped()) break;
            }
            releaseAll(list);
        } else {
            auto found = claimants.find(id);
            if (found == claimants.end()) continue;
            std::vector<EventListener*> list = found->second;
            bool ending = event->getEventCode() != EventTouch::EventCode::MOVED;
            // Both branches balance the releaseAll below. On an end or cancel the copied list
            // takes over the claim's references; on a move the claim stays, so the copy needs its
            // own. Erasing first lets a callback start a new touch with the same id.
            if (ending) claimants.erase(found);  // released below, after the calls
            else
                for (EventListener* l : list) l->retain();
            for (EventListener* l : list) {
                if (!callable(l)) continue;
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                event->setCurrentTarget(l->m_node);
                std::function<void(Touch*, Event*)> fn;
                switch (event->getEventCode()) {
                    case EventTouch::EventCode::MOVED: fn = listener->onTouchMoved; break;
                    case EventTouch::EventCode::ENDED: fn = listener->onTouchEnded; break;
                    default: fn = listener->onTouchCancelled; break;
                }
                if (fn) fn(touch, event);
                if (listener->isSwallowTouches() || event->isStopped()) break;
            }
            releaseAll(list);
        }
        event->setCurrentTarget(nullptr);
    }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!node) return;
    m_impl->add(listener, node, 0);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    m_impl->add(listener, nullptr, fixedPriority);
}

void EventDispatcher::removeEventListener(EventListener* listener) { m_impl->remove(listener); }

void EventDispatcher::setFocusedNode(Node* node) {
    // The new focus is stored before the event goes out, so getFocusedNode() inside a listener
    // already gives the gained node. Setting the same node again sends nothing.
    Node* lost = m_impl->focused;
    if (lost == node) return;
    m_impl->focused = node;
    EventFocus event(lost, node);
    dispatchEvent(&event);
}

Node* EventDispatcher::getFocusedNode() const { return m_impl->focused; }

void EventDispatcher::clearFocusSilently() { m_impl->focused = nullptr; }

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    // Collected first, because remove() changes the lists and may erase map entries under these
    // loops.
    std::vector<EventListener*> doomed;
    for (auto& entry : m_impl->listeners)
        for (EventListener* l : entry.second)
            if (l->getSceneGraphNode() == target) doomed.push_back(l);
    for (EventListener* l : doomed) m_impl->remove(l);
    if (recursive)
        for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
}

// Listeners go before the touches are cancelled: the claimants among them are unregistered by
// then, so callable() skips them and they get no onTouchCancelled.
void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> all;
    for (auto& entry : m_impl->listeners) all.insert(all.end(), entry.second.begin(), entry.second.end());
    for (EventListener* l : all) m_impl->remove(l);
    cancelAllTouches();
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const {
    return m_impl->listeners.count(listenerID) != 0;
}

void EventDispatcher::setEnabled(bool enabled) { m_impl->enabled = enabled; }
bool EventDispatcher::isEnabled() const { return m_impl->enabled; }
void EventDispatcher::setInputEnabled(bool enabled) { m_impl->inputEnabled = enabled; }
bool EventDispatcher::isInputEnabled() const { return m_impl->inputEnabled; }

void EventDispatcher::dispatchKeyboardEvent(EventKeyboard::KeyCode keyCode, bool isPressed) {
    EventKeyboard event(keyCode, isPressed);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int touchId, const Vec2& location) {
    auto found = m_impl->touches.find(touchId);
    if (code == EventTouch::EventCode::BEGAN) {
        // The id is still live. Cancelling takes the old touch out of the map and releases it;
        // overwriting its entry would lose that reference.
        if (found != m_impl->touches.end()) dispatchTouch(EventTouch::EventCode::CANCELLED, touchId, location);
        Touch* touch = new Touch(touchId, location);
        m_impl->touches[touchId] = touch;
        EventTouch event(code, touch);
        touch->retain();  // survives a cancelAllTouches from inside a listener
        dispatchEvent(&event);
        touch->release();
        return;
    }
    if (found == m_impl->touches.end()) return;
    Touch* touch = found->second;
    touch->moveTo(location);
    // On an end or cancel the map's reference passes to this function, and the release below gives
    // it back. On a move the map keeps its own, so a second one is taken for the dispatch.
    if (code != EventTouch::EventCode::MOVED) m_impl->touches.erase(found);
    else
        touch->retain();
    EventTouch event(code, touch);
    dispatchEvent(&event);
    touch->release();
}

void EventDispatcher::cancelAllTouches() {
    // begin() is fetched afresh because callbacks may change the map. Each pass erases its touch
    // before dispatching, so the loop advances even with dispatching off; claims are not consumed
    // then, and the loop below releases them.
    while (!m_impl->touches.empty()) {
        auto first = m_impl->touches.begin();
        dispatchTouch(EventTouch::EventCode::CANCELLED, first->first, first->second->getLocation());
    }
    for (auto& entry : m_impl->claimants) Impl::releaseAll(entry.second);
    m_impl->claimants.clear();
}

}  // namespace engine
