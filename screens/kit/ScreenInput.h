// A screen's input plumbing: the keyboard listener and the game-pad listener, registered with
// scene-graph priority on the screen when it enters and removed (exactly those two) when it leaves,
// with an optional "any input" hook that runs before every key, button and axis event, releases
// and repeats included (the live screen restarts its idle timer there). Main-thread only.
#pragma once
#include <functional>
#include <type_traits>
#include <utility>

#include "KeyMap.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "base/Event.h"
#include "base/EventKeyboard.h"

namespace engine {
class EventListenerController;
class EventListenerKeyboard;
class Node;
}  // namespace engine

namespace kit {

using KeyCode = engine::EventKeyboard::KeyCode;

struct InputHandlers {
    std::function<void(KeyCode, engine::Event*)> keyDown, keyUp;
    std::function<void(engine::Controller*, int, engine::Event*)> padDown, padUp, padRepeat, axis;
    std::function<void(engine::Controller*, engine::Event*)> connected, disconnected;
    std::function<void()> any;  // before every handler above
};

namespace detail {
template <typename S, typename = void>
struct HasPadRepeat : std::false_type {};
template <typename S>
struct HasPadRepeat<S, std::void_t<decltype(std::declval<S*>()->OnGameControllerKeyRepeat(nullptr, 0, nullptr))>>
    : std::true_type {};
template <typename S, typename = void>
struct HasPadConnection : std::false_type {};
template <typename S>
struct HasPadConnection<S, std::void_t<decltype(std::declval<S*>()->OnGameControllerConnected(nullptr, nullptr)),
                                       decltype(std::declval<S*>()->OnGameControllerDisconnected(nullptr, nullptr))>>
    : std::true_type {};
}  // namespace detail

class ScreenInput {
public:
    ScreenInput() = default;
    ScreenInput(const ScreenInput&) = delete;
    ScreenInput& operator=(const ScreenInput&) = delete;
    ~ScreenInput() { Detach(); }

    // Creates both listeners and registers them on `screen`; a second Attach replaces the first.
    bool Attach(engine::Node* screen, InputHandlers handlers);

    // Binds the listeners to the screen's OnKeyDown, OnKeyUp, OnGameControllerKeyDown,
    // OnGameControllerKeyUp and OnGameControllerAxis (and OnGameControllerKeyRepeat,
    // OnGameControllerConnected, OnGameControllerDisconnected when the screen has them).
    template <typename Screen>
    bool Attach(Screen* screen, std::function<void()> any = {}) {
        InputHandlers h;
        h.keyDown = [screen](KeyCode k, engine::Event* e) { screen->OnKeyDown(k, e); };
        h.keyUp = [screen](KeyCode k, engine::Event* e) { screen->OnKeyUp(k, e); };
        h.padDown = [screen](engine::Controller* c, int k, engine::Event* e) { screen->OnGameControllerKeyDown(c, k, e); };
        h.padUp = [screen](engine::Controller* c, int k, engine::Event* e) { screen->OnGameControllerKeyUp(c, k, e); };
        h.axis = [screen](engine::Controller* c, int a, engine::Event* e) { screen->OnGameControllerAxis(c, a, e); };
        if constexpr (detail::HasPadRepeat<Screen>::value)
            h.padRepeat = [screen](engine::Controller* c, int k, engine::Event* e) { screen->OnGameControllerKeyRepeat(c, k, e); };
        if constexpr (detail::HasPadConnection<Screen>::value) {
            h.connected = [screen](engine::Controller* c, engine::Event* e) { screen->OnGameControllerConnected(c, e); };
            h.disconnected = [screen](engine::Controller* c, engine::Event* e) { screen->OnGameControllerDisconnected(c, e); };
        }
        h.any = std::move(any);
        return Attach(static_cast<engine::Node*>(screen), std::move(h));
    }

    // Removes both listeners (nothing when not attached).
    void Detach();
    bool Attached() const { return m_keyboard != nullptr; }

private:
    engine::EventListenerKeyboard* m_keyboard = nullptr;  // retained while attached
    engine::EventListenerController* m_pad = nullptr;     // retained while attached
};

// The focus convention's input handlers in one line each: a screen's OnKeyDown,
// OnGameControllerKeyDown and OnGameControllerAxis call these with `this`.
template <typename Screen>
void ConventionKeyDown(Screen* screen, KeyCode key) {
    Perform(screen, ActionForKey(int(key), engine::Director::getInstance()->isTextInputActive()));
}
template <typename Screen>
void ConventionPadDown(Screen* screen, int key) {
    Perform(screen, ActionForPadKey(key));
}
template <typename Screen>
void ConventionAxis(Screen* screen, engine::Controller* controller, int axis) {
    Perform(screen, ActionForAxis(axis, AxisValue(controller, axis)));
}

// The convention's five input handlers written once: a screen whose keys only follow the focus
// convention derives from ConventionInput<itself> and gets OnKeyDown, OnKeyUp,
// OnGameControllerKeyDown, OnGameControllerKeyUp and OnGameControllerAxis for ScreenInput::Attach.
template <typename Screen>
class ConventionInput {
public:
    void OnKeyDown(KeyCode key, engine::Event*) { ConventionKeyDown(self(), key); }
    void OnKeyUp(KeyCode, engine::Event*) {}
    void OnGameControllerKeyDown(engine::Controller*, int key, engine::Event*) { ConventionPadDown(self(), key); }
    void OnGameControllerKeyUp(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerAxis(engine::Controller* pad, int axis, engine::Event*) { ConventionAxis(self(), pad, axis); }

private:
    Screen* self() { return static_cast<Screen*>(this); }
};

}  // namespace kit
