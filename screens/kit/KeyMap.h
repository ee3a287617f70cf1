// The one mapping of keys, pad buttons and the left stick to focus actions, shared by every screen:
// keyboard Back 6 (Escape), BackSpace 7 as Back too unless a text field is being typed into (where
// it deletes), arrows 26-29, Enter 35; pad A 1004, B 1005, Select 1022, d-pad 1010-1013; the
// left stick (1000 horizontal, 1001 vertical, up positive) one step per report past +-0.98 of full
// scale. Everything else, and every release, maps to None.
#pragma once

namespace engine {
class Controller;
}

namespace kit {

enum class FocusAction { None, Up, Down, Left, Right, Enter, Back };

// Stick deflections beyond this fraction of full scale are one step each (no repeat timer).
constexpr float kStickThreshold = 0.98f;
// Sticks report -32768..32767.
constexpr float kStickFullScale = 32767.0f;

// `typing`: a text field takes the keyboard's text (BackSpace then deletes in it).
FocusAction ActionForKey(int keyCode, bool typing = false);
FocusAction ActionForPadKey(int keyCode);
FocusAction ActionForAxis(int axisCode, float rawValue);
// The raw value of an axis of a pad (0 without one).
float AxisValue(engine::Controller* controller, int axisCode);

// Runs the screen's operation of the convention for an action.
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

}  // namespace kit
