// The key and focus convention every browsing screen follows: which keyboard keys, pad buttons and
// stick deflections mean which focus operation, the listeners each screen registers on entering
// and removes on leaving, and focus graphs kept as tables. There is no common screen base class:
// a screen implements FocusMoveUp/Down/Left/Right, FocusEnter and keyBackClicked, and these helpers
// route input to them. Main-thread only.
#pragma once
#include <initializer_list>
#include <vector>

#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListener.h"
#include "ui/Widget.h"

namespace browse {

enum class FocusAction { None, Up, Down, Left, Right, Enter, Back };

// Stick deflections beyond this fraction of full scale are one step each (no repeat timer).
constexpr float kStickThreshold = 0.98f;
// Sticks report -32768..32767 (up positive).
constexpr float kStickFullScale = 32767.0f;

// Keyboard: Back/Escape 6, arrows 26-29, Enter 35; everything else None.
FocusAction ActionForKey(int keyCode);
// Pad buttons: A 1004 Enter, B 1005 and Select 1022 Back, d-pad 1010-1013; everything else None.
FocusAction ActionForPadKey(int keyCode);
// Left stick: horizontal 1000 (Right / Left), vertical 1001 (Up / Down) past the threshold.
FocusAction ActionForAxis(int axisCode, float rawValue);

// Runs the screen's operation for an action.
template <typename Screen>
void Perform(Screen* screen, FocusAction action) {
    switch (action) {
        case FocusAction::Up: screen->FocusMoveUp(); break;
        case FocusAction::Down: screen->FocusMoveDown(); break;
        case FocusAction::Left: screen->FocusMoveLeft(); break;
        case FocusAction::Right: screen->FocusMoveRight(); break;
        case FocusAction::Enter: screen->FocusEnter(); break;
        case FocusAction::Back: screen->keyBackClicked(); break;
        case FocusAction::None: break;
    }
}

// The two input listeners of a screen (retained while registered).
struct InputListeners {
    engine::EventListenerKeyboard* keyboard = nullptr;
    engine::EventListenerController* pad = nullptr;
};

// Creates both listeners bound to the screen's OnKeyDown/OnKeyUp/OnGameControllerKeyDown/
// OnGameControllerKeyUp/OnGameControllerAxis and registers them with scene-graph priority on it.
template <typename Screen>
InputListeners RegisterInput(Screen* screen) {
    InputListeners l;
    l.pad = engine::EventListenerController::create();
    l.pad->onKeyDown = [screen](engine::Controller* c, int key, engine::Event* e) { screen->OnGameControllerKeyDown(c, key, e); };
    l.pad->onKeyUp = [screen](engine::Controller* c, int key, engine::Event* e) { screen->OnGameControllerKeyUp(c, key, e); };
    l.pad->onAxisEvent = [screen](engine::Controller* c, int axis, engine::Event* e) { screen->OnGameControllerAxis(c, axis, e); };
    l.keyboard = engine::EventListenerKeyboard::create();
    l.keyboard->onKeyPressed = [screen](engine::EventKeyboard::KeyCode k, engine::Event* e) { screen->OnKeyDown(k, e); };
    l.keyboard->onKeyReleased = [screen](engine::EventKeyboard::KeyCode k, engine::Event* e) { screen->OnKeyUp(k, e); };
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(l.pad, screen);
    dispatcher->addEventListenerWithSceneGraphPriority(l.keyboard, screen);
    return l;
}

// Removes exactly these two listeners.
void RemoveInput(InputListeners* listeners);

// The raw value of an axis event.
float AxisValue(engine::Controller* controller, int axisCode);

// Focus: the flag, the highlighted style and the engine's keyboard focus together.
void GiveFocus(engine::ui::Widget* widget, bool highlight = true);
// Clears flag and highlight.
void ClearFocus(engine::ui::Widget* widget);
void ClearFocus(std::initializer_list<engine::ui::Widget*> widgets);

// One edge of a focus graph: from `from`, `action` leads to `to`.
struct FocusEdge {
    engine::ui::Widget* from;
    FocusAction action;
    engine::ui::Widget* to;
};

// The target of the focused widget's edge for `action` in the table (the first focused `from`
// wins), or null: an edge, or nothing focused.
engine::ui::Widget* FocusTarget(const std::vector<FocusEdge>& graph, FocusAction action);

}  // namespace browse
