#include "KeyConvention.h"

namespace browse {

using engine::Controller;
using Key = engine::EventKeyboard::KeyCode;

FocusAction ActionForKey(int keyCode) {
    switch (keyCode) {
        case int(Key::KEY_BACK): return FocusAction::Back;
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

void RemoveInput(InputListeners* l) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (l->pad) dispatcher->removeEventListener(l->pad);
    if (l->keyboard) dispatcher->removeEventListener(l->keyboard);
    l->pad = nullptr;
    l->keyboard = nullptr;
}

float AxisValue(Controller* controller, int axisCode) {
    return controller ? controller->getKeyStatus(axisCode).value : 0.0f;
}

void GiveFocus(engine::ui::Widget* widget, bool highlight) {
    if (!widget) return;
    widget->setFocused(true);
    if (highlight) widget->setHighlighted(true);
    widget->requestFocus();
}

void ClearFocus(engine::ui::Widget* widget) {
    if (!widget) return;
    widget->setFocused(false);
    widget->setHighlighted(false);
}

void ClearFocus(std::initializer_list<engine::ui::Widget*> widgets) {
    for (engine::ui::Widget* w : widgets) ClearFocus(w);
}

engine::ui::Widget* FocusTarget(const std::vector<FocusEdge>& graph, FocusAction action) {
    for (const FocusEdge& edge : graph)
        if (edge.from && edge.from->isFocused() && edge.action == action) return edge.to;
    return nullptr;
}

}  // namespace browse
