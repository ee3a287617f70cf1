/*
 * Registers one pad and one keyboard listener for a screen and forwards their events to the given
 * handlers. Attach wraps the key, button and axis handlers so that the shared hook runs first, and
 * Detach takes both listeners off again. Between the two calls the object holds its own reference
 * to each listener.
 */
#include "ScreenInput.h"

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"

namespace kit {

namespace {
// Runs the hook, then the handler (when set).
template <typename F, typename... Args>
auto Guarded(std::function<void()> any, F handler) {
    // Both functions are captured by value because the lambda outlives Attach. The hook does not
    // depend on the handler: with padRepeat unset, a repeat still runs it.
    return [any = std::move(any), handler = std::move(handler)](Args... args) {
        if (any) any();
        if (handler) handler(args...);
    };
}
}  // namespace

bool ScreenInput::Attach(engine::Node* screen, InputHandlers h) {
    // Comes before the null test, so a call with a null screen also drops the earlier listeners.
    Detach();
    if (!screen) return false;
    auto* pad = engine::EventListenerController::create();
    auto* keyboard = engine::EventListenerKeyboard::create();
    if (!pad || !keyboard) return false;
    using engine::Controller;
    using engine::Event;
    pad->onKeyDown = Guarded<decltype(h.padDown), Controller*, int, Event*>(h.any, h.padDown);
    pad->onKeyUp = Guarded<decltype(h.padUp), Controller*, int, Event*>(h.any, h.padUp);
    pad->onKeyRepeat = Guarded<decltype(h.padRepeat), Controller*, int, Event*>(h.any, h.padRepeat);
    pad->onAxisEvent = Guarded<decltype(h.axis), Controller*, int, Event*>(h.any, h.axis);
    // Connection events go straight to their handlers, without the hook.
    pad->onConnected = h.connected;
    pad->onDisconnected = h.disconnected;
    keyboard->onKeyPressed = Guarded<decltype(h.keyDown), KeyCode, Event*>(h.any, h.keyDown);
    keyboard->onKeyReleased = Guarded<decltype(h.keyUp), KeyCode, Event*>(h.any, h.keyUp);
    // These references keep m_pad and m_keyboard valid until Detach, even if the dispatcher lets
    // go of its own earlier.
    pad->retain();
    keyboard->retain();
    m_pad = pad;
    m_keyboard = keyboard;
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(m_pad, screen);
    dispatcher->addEventListenerWithSceneGraphPriority(m_keyboard, screen);
    return true;
}

void ScreenInput::Detach() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (m_pad) {
        // Removal comes before release, as the dispatcher call needs a live listener.
        dispatcher->removeEventListener(m_pad);
        m_pad->release();
        m_pad = nullptr;
    }
    if (m_keyboard) {
        dispatcher->removeEventListener(m_keyboard);
        m_keyboard->release();
        m_keyboard = nullptr;
    }
}

}  // namespace kit
