/*
 * Turns raw key, button and axis codes into changes of a game-pad state, and the same codes into
 * moves of the exit dialog. Each Apply function looks its code up in a table and writes the part
 * of the pad that the row names, or returns false and leaves the pad alone. PadSources keeps one
 * pad record per input source, so Release can work out which parts of the shared state go when a
 * source does. Apart from those records nothing is remembered between calls.
 */
#include "BattleInput.h"

#include <cmath>

#include "base/Controller.h"
#include "base/EventKeyboard.h"

namespace arena {

namespace {

using Key = engine::EventKeyboard::KeyCode;
using engine::Controller;

// In whole stick units the limit lies between 32111 (0.97998) and 32112 (0.98001), so 32112 is the
// first value that counts.
constexpr float kStickThreshold = 0.98f;
constexpr float kStickFullScale = 32767.0f;

struct KeyRow {
    int code;
    PadTarget target;
};

constexpr PadTarget Bit(uint16_t b) { return {PadTarget::Button, b}; }
constexpr PadTarget Of(PadTarget::Kind k) { return {k, 0}; }

// The arrow keys have no row, so ApplyKey returns false for them; they steer the exit dialog
// instead.
constexpr KeyRow kKeyboard[] = {
    {int(Key::KEY_BACK), Bit(padbit::kBack)},
    {int(Key::KEY_BACKSPACE), Bit(padbit::kBack)},
    {int(Key::KEY_ENTER), Bit(padbit::kStart)},
    {int(Key::KEY_W), Bit(padbit::kUp)},
    {int(Key::KEY_S), Bit(padbit::kDown)},
    {int(Key::KEY_A), Bit(padbit::kLeft)},
    {int(Key::KEY_D), Bit(padbit::kRight)},
    {int(Key::KEY_P), Bit(padbit::kLeftShoulder)},
    {int(Key::KEY_O), Bit(padbit::kRightShoulder)},
    {int(Key::KEY_J), Bit(padbit::kA)},
    {int(Key::KEY_K), Bit(padbit::kB)},
    {int(Key::KEY_U), Bit(padbit::kX)},
    {int(Key::KEY_I), Bit(padbit::kY)},
    {int(Key::KEY_SEMICOLON), Of(PadTarget::LeftTrigger)},
    {int(Key::KEY_L), Of(PadTarget::RightTrigger)},
};

constexpr KeyRow kPadButtons[] = {
    {Controller::BUTTON_A, Bit(padbit::kA)},
    {Controller::BUTTON_B, Bit(padbit::kB)},
    {Controller::BUTTON_X, Bit(padbit::kX)},
    {Controller::BUTTON_Y, Bit(padbit::kY)},
    {Controller::BUTTON_DPAD_UP, Bit(padbit::kUp)},
    {Controller::BUTTON_DPAD_DOWN, Bit(padbit::kDown)},
    {Controller::BUTTON_DPAD_LEFT, Bit(padbit::kLeft)},
    {Controller::BUTTON_DPAD_RIGHT, Bit(padbit::kRight)},
    {Controller::BUTTON_LEFT_SHOULDER, Bit(padbit::kLeftShoulder)},
    {Controller::BUTTON_RIGHT_SHOULDER, Bit(padbit::kRightShoulder)},
    {Controller::BUTTON_START, Bit(padbit::kStart)},
    {Controller::BUTTON_SELECT, Bit(padbit::kBack)},
};

// Here the triggers are analog and take values in between, while the keyboard rows for them can
// give just 0 or 255.
constexpr KeyRow kAxes[] = {
    {Controller::JOYSTICK_LEFT_X, Of(PadTarget::ThumbLX)},
    {Controller::JOYSTICK_LEFT_Y, Of(PadTarget::ThumbLY)},
    {Controller::JOYSTICK_RIGHT_X, Of(PadTarget::ThumbRX)},
    {Controller::JOYSTICK_RIGHT_Y, Of(PadTarget::ThumbRY)},
    {Controller::AXIS_LEFT_TRIGGER, Of(PadTarget::LeftTrigger)},
    {Controller::AXIS_RIGHT_TRIGGER, Of(PadTarget::RightTrigger)},
};

// Returns the first row with this code. With no match the target is a default one of kind None,
// which the Apply functions answer with false.
template <size_t N>
PadTarget Find(const KeyRow (&rows)[N], int code) {
    for (const KeyRow& r : rows)
        if (r.code == code) return r.target;
    return {};
}

int16_t ToInt16(float v) {
    // NaN compares false with both limits and would reach lround, so it is caught first. Infinity
    // also becomes 0, not the nearest limit.
    if (!std::isfinite(v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    // The limits are dealt with above, so the cast cannot overflow. Halves round away from zero:
    // 1234.5 gives 1235 and -0.5 gives -1.
    return static_cast<int16_t>(std::lround(v));
}

uint8_t ToUint8(float v) {
    // Negative values count as a trigger at rest. Further up, 127.5 becomes 128 and 300 becomes
    // 255.
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

bool ApplyPress(GamePad* pad, PadTarget t, bool down) {
    switch (t.kind) {
        case PadTarget::Button:
            // Only this input's bit changes: with A held (0x1000), pressing Up gives 0x1001, and
            // letting go of A then leaves 0x0001. A repeated press changes nothing.
            pad->wButtons = down ? uint16_t(pad->wButtons | t.bit) : uint16_t(pad->wButtons & ~t.bit);
            return true;
        case PadTarget::LeftTrigger: pad->bLeftTrigger = down ? 255 : 0; return true;
        case PadTarget::RightTrigger: pad->bRightTrigger = down ? 255 : 0; return true;
        default: return false;
    }
}

// The stick's deflection as the dialogs read it: the 16-bit value over full scale.
float Deflection(float rawValue) { return ToInt16(rawValue) / kStickFullScale; }

}  // namespace

PadTarget PadTargetForKey(int keyCode) { return Find(kKeyboard, keyCode); }
PadTarget PadTargetForPadButton(int keyCode) { return Find(kPadButtons, keyCode); }
PadTarget PadTargetForAxis(int axisCode) { return Find(kAxes, axisCode); }

bool ApplyKey(GamePad* pad, int keyCode, bool down) { return ApplyPress(pad, PadTargetForKey(keyCode), down); }

bool ApplyPadButton(GamePad* pad, int keyCode, bool down) {
    return ApplyPress(pad, PadTargetForPadButton(keyCode), down);
}

// The raw value is not scaled, so sticks must arrive in the 16-bit range and triggers in 0 to 255;
// a trigger value of 1.0 is stored as 1, not as fully pressed.
bool ApplyAxis(GamePad* pad, int axisCode, float rawValue) {
    switch (PadTargetForAxis(axisCode).kind) {
        case PadTarget::ThumbLX: pad->sThumbLX = ToInt16(rawValue); return true;
        case PadTarget::ThumbLY: pad->sThumbLY = ToInt16(rawValue); return true;
        case PadTarget::ThumbRX: pad->sThumbRX = ToInt16(rawValue); return true;
        case PadTarget::ThumbRY: pad->sThumbRY = ToInt16(rawValue); return true;
        case PadTarget::LeftTrigger: pad->bLeftTrigger = ToUint8(rawValue); return true;
        case PadTarget::RightTrigger: pad->bRightTrigger = ToUint8(rawValue); return true;
        default: return false;
    }
}

GamePad PadSources::Release(const GamePad& state, int source) {
    auto found = m_held.find(source);
    // A source without a record held nothing, so the state goes back unchanged.
    if (found == m_held.end()) return state;
    // Copied because the erase destroys the record. The erase comes before the loop, or the
    // source's own buttons would count as held by another.
    const GamePad gone = found->second;
    m_held.erase(found);
    GamePad out = state;
    uint16_t othersButtons = 0;
    for (const auto& held : m_held) othersButtons |= held.second.wButtons;
    // Clears just the buttons nobody else holds. If the state and this source have 0x3000 and
    // another source has 0x1000, then 0x2000 is cleared and 0x1000 stays.
    out.wButtons = uint16_t(state.wButtons & ~(gone.wButtons & ~othersButtons));
    // An analog part the removed source had moved goes back to rest, as when it is let go (the last
    // change of a stick or trigger wins, whichever source made it).
    if (gone.bLeftTrigger) out.bLeftTrigger = 0;
    if (gone.bRightTrigger) out.bRightTrigger = 0;
    // A part at zero in the removed record is left as it is in the state, since another source may
    // have set it.
    if (gone.sThumbLX) out.sThumbLX = 0;
    if (gone.sThumbLY) out.sThumbLY = 0;
    if (gone.sThumbRX) out.sThumbRX = 0;
    if (gone.sThumbRY) out.sThumbRY = 0;
    return out;
}

// Enter is also the Start bit in kKeyboard and Choose in the dialog; which meaning applies is up
// to the caller.
bool IsExitHoldKey(int keyCode) { return keyCode == int(Key::KEY_ENTER); }
bool IsExitHoldPadButton(int keyCode) { return keyCode == Controller::BUTTON_START; }

DialogInput DialogInputForKey(int keyCode) {
    switch (keyCode) {
        case int(Key::KEY_LEFT_ARROW): return DialogInput::Left;
        case int(Key::KEY_RIGHT_ARROW): return DialogInput::Right;
        case int(Key::KEY_ENTER): return DialogInput::Choose;
        default: return DialogInput::None;
    }
}

// A chooses here, while Start has no part in the dialog.
DialogInput DialogInputForPadButton(int keyCode) {
    switch (keyCode) {
        case Controller::BUTTON_DPAD_LEFT: return DialogInput::Left;
        case Controller::BUTTON_DPAD_RIGHT: return DialogInput::Right;
        case Controller::BUTTON_A: return DialogInput::Choose;
        default: return DialogInput::None;
    }
}

// Keeps no memory of earlier reports, so a stick held past the limit gives the same answer on each
// call.
DialogInput DialogInputForAxis(int axisCode, float rawValue) {
    const float d = Deflection(rawValue);
    if (axisCode == Controller::JOYSTICK_LEFT_X) {
        if (d <= -kStickThreshold) return DialogInput::Left;
        if (d >= kStickThreshold) return DialogInput::Right;
    } else if (axisCode == Controller::JOYSTICK_LEFT_Y) {
        // The sign runs opposite to X: a positive Y is Left, where a positive X is Right.
        if (d >= kStickThreshold) return DialogInput::Left;
        if (d <= -kStickThreshold) return DialogInput::Right;
    }
    return DialogInput::None;
}

}  // namespace arena
