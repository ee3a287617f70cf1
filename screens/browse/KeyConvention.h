// The key and focus convention every browsing screen follows: which keyboard keys, pad buttons and
// stick deflections mean which focus operation, the listeners each screen registers on entering
// and removes on leaving, and focus graphs kept as tables. There is no common screen base class:
// a screen implements FocusMoveUp/Down/Left/Right, FocusEnter and keyBackClicked, and these helpers
// route input to them. Main-thread only.
#pragma once
#include <vector>

#include "FocusTable.h"
#include "KeyMap.h"

#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListener.h"
#include "ui/Widget.h"

namespace browse {

using kit::ActionForAxis;
using kit::ActionForKey;
using kit::ActionForPadKey;
using kit::AxisValue;
using kit::ClearFocus;
using kit::FocusAction;
using kit::GiveFocus;
using kit::Perform;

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
