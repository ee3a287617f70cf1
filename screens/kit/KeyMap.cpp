#include "KeyMap.h"

#include "base/Controller.h"
#include "base/EventKeyboard.h"

namespace kit {

using engine::Controller;
using Key = engine::EventKeyboard::KeyCode;

FocusAction ActionForKey(int keyCode, bool typing) {
    switch (keyCode) {
        case int(Key::KEY_BACK): return FocusAction::Back;
        case int(Key::KEY_BACKSPACE): return typing ? FocusAction::None : FocusAction::Back;
        case int(Key::KEY_LEFT_ARROW): return FocusAction::Left;
        case int(Key::KEY_RIGHT_ARROW): return FocusAction::Right;
        case int(Key::KEY_UP_ARROW): return FocusAction::Up;
        case int(Key::KEY_DOWN_ARROW): return FocusAction::Down;
        case int(Key::KEY_ENTER): return FocusAction::Enter;
        default: return FocusAction::None;
    }
}

FocusAction ActionForPadKey(int keyCode) {
    switch (keyCode) {
        case Controller::BUTTON_A: return FocusAction::Enter;
        case Controller::BUTTON_B:
        case Controller::BUTTON_SELECT: return FocusAction::Back;
        case Controller::BUTTON_DPAD_UP: return FocusAction::Up;
        case Controller::BUTTON_DPAD_DOWN: return FocusAction::Down;
        case Controller::BUTTON_DPAD_LEFT: return FocusAction::Left;
        case Controller::BUTTON_DPAD_RIGHT: return FocusAction::Right;
        default: return FocusAction::None;
    }
}

FocusAction ActionForAxis(int axisCode, float rawValue) {
    // Scaled, the threshold falls at about 32111.7 raw: 32112 counts as a step and 32111 does not.
    // The lowest reading, -32768, comes out just below -1 and still passes the negative test.
    const float v = rawValue / kStickFullScale;
    if (axisCode == Controller::JOYSTICK_LEFT_X) {
        if (v >= kStickThreshold) return FocusAction::Right;
        if (v <= -kStickThreshold) return FocusAction::Left;
    } else if (axisCode == Controller::JOYSTICK_LEFT_Y) {
        if (v >= kStickThreshold) return FocusAction::Up;
        if (v <= -kStickThreshold) return FocusAction::Down;
    }
    return FocusAction::None;
}

float AxisValue(Controller* controller, int axisCode) {
    // The 0 for a null controller lies between the two thresholds, so ActionForAxis turns it into
    // None.
    return controller ? controller->getKeyStatus(axisCode).value : 0.0f;
}

}  // namespace kit
