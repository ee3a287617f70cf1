// The battle screen's input tables: which keyboard keys, pad buttons and axes change which part of
// the game-pad state sent to the game, and how the same inputs move the focus of the exit dialog.
// Pure functions over codes and values; the screen keeps the state and sends it whole.
#pragma once
#include <cstdint>
#include <map>

#include "GsConnect.h"

namespace arena {

using GamePad = Ostrel::GsConnect::XINPUT_GAMEPAD;

// Bits of GamePad::wButtons.
namespace padbit {
constexpr uint16_t kUp = 0x0001, kDown = 0x0002, kLeft = 0x0004, kRight = 0x0008, kStart = 0x0010,
                   kBack = 0x0020, kLeftShoulder = 0x0100, kRightShoulder = 0x0200, kA = 0x1000,
                   kB = 0x2000, kX = 0x4000, kY = 0x8000;
}

// The part of the pad state one input drives.
struct PadTarget {
    enum Kind { None, Button, LeftTrigger, RightTrigger, ThumbLX, ThumbLY, ThumbRX, ThumbRY };
    Kind kind = None;
    uint16_t bit = 0;  // Button only
};

PadTarget PadTargetForKey(int keyCode);        // keyboard: Back (and BackSpace), Enter, W S A D, P O, J K U I, ; L
PadTarget PadTargetForPadButton(int keyCode);  // A B X Y, d-pad, shoulders, Start, Select
PadTarget PadTargetForAxis(int axisCode);      // both sticks and both triggers

// A press sets the bit (a trigger key goes to 255), a release clears it (0). False, and the state
// unchanged, for an input the tables do not hold: nothing is to be sent then.
bool ApplyKey(GamePad* pad, int keyCode, bool down);
bool ApplyPadButton(GamePad* pad, int keyCode, bool down);
// Sticks take the raw value as a 16-bit integer, triggers as an 8-bit one, rounded to the nearest
// (out-of-range values are clamped rather than wrapped, so a full deflection never flips sign).
bool ApplyAxis(GamePad* pad, int axisCode, float rawValue);

// What each input source (the keyboard, each controller by its device id) holds of the shared pad
// state, so that a controller's removal releases what it held: its buttons (unless another source
// still holds the same one), and its sticks and triggers back to rest.
class PadSources {
public:
    static constexpr int kKeyboard = -1;
    // The source's own record (made on first use), changed by the same Apply functions.
    GamePad* Of(int source) { return &m_held[source]; }
    // `state` without what `source` held, and the source forgotten.
    GamePad Release(const GamePad& state, int source);
    void Clear() { m_held.clear(); }

private:
    std::map<int, GamePad> m_held;
};

// Enter (keyboard) and Start (pad): holding one for kExitHoldSeconds opens the exit dialog.
constexpr float kExitHoldSeconds = 2.0f;
bool IsExitHoldKey(int keyCode);
bool IsExitHoldPadButton(int keyCode);

// The exit dialog's inputs: Left focuses yes, Right focuses no, Choose acts on the focus.
enum class DialogInput { None, Left, Right, Choose };
DialogInput DialogInputForKey(int keyCode);
DialogInput DialogInputForPadButton(int keyCode);
// Left stick only, its value taken as the pad state's 16-bit integer over 32767: X at or below
// -0.98 is Left, at or above 0.98 Right; Y at or above 0.98 is Left, at or below -0.98 Right.
DialogInput DialogInputForAxis(int axisCode, float rawValue);

}  // namespace arena
