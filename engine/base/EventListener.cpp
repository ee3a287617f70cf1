/*
 * Builds the listener kinds and defines the ids under which the dispatcher files the built-in
 * ones. Each create() returns an autoreleased object, or null when allocation fails, so a listener
 * lasts only if something retains it, as the dispatcher does on registration.
 */
#include "base/EventListener.h"

#include <new>

namespace engine {

// These ids share one map with custom event names, so an event name should not equal any of them.
const std::string EventListenerKeyboard::LISTENER_ID = "__engine_keyboard";
const std::string EventListenerController::LISTENER_ID = "__engine_game_controller";
const std::string EventListenerTouchOneByOne::LISTENER_ID = "__engine_touch_one_by_one";
const std::string EventListenerFocus::LISTENER_ID = "__engine_focus";

namespace {
template <typename T>
T* autoreleased(T* listener) {
    // Gives up the creator's reference; a null from the nothrow new passes through.
    if (listener) listener->autorelease();
    return listener;
}
}  // namespace

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = new (std::nothrow) EventListenerCustom(eventName);
    if (listener) listener->onEvent = callback;
    return autoreleased(listener);
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return autoreleased(new (std::nothrow) EventListenerKeyboard());
}

EventListenerController* EventListenerController::create() {
    return autoreleased(new (std::nothrow) EventListenerController());
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new (std::nothrow) EventListenerTouchOneByOne());
}

EventListenerFocus* EventListenerFocus::create() { return autoreleased(new (std::nothrow) EventListenerFocus()); }

}  // namespace engine
