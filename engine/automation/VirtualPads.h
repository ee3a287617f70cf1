// Game pads for automation scripts that enter at SDL's own level: SDL's virtual joysticks, so that
// a script's pad arrives, is mapped, scaled and removed by SDL exactly as a pad on a USB port is
// (device arrival and removal events, the controller mapping, the axes' raw range), and reaches
// the engine through the same input glue. Main-thread only; SDL's joystick subsystem must be up
// (the application's loop starts it).
#pragma once

#include <SDL.h>

#include <map>
#include <string>

namespace engine {
namespace automation {

class VirtualPads {
public:
    // controller: a standard pad (SDL's 15 buttons and 6 axes, which SDL maps itself: button i is
    // SDL_GameControllerButton i, axis i SDL_GameControllerAxis i). joystick: 16 buttons and 6 axes
    // that SDL knows no mapping for; it is a game controller only when the user's mapping
    // (SDL_GAMECONTROLLERCONFIG) names its GUID.
    enum class Kind { Controller, Joystick };
    static constexpr int kMaxSlots = 8;
    static constexpr int kJoystickButtons = 16;

    ~VirtualPads();

    // The description SDL gets for a slot's pad (the same every time: a test can learn its GUID).
    static SDL_VirtualJoystickDesc Describe(int slot, Kind kind);
    // SDL's GUID text of that pad, attached and detached at once to ask SDL; "" when SDL cannot.
    static std::string GuidOf(int slot, Kind kind);

    bool attach(int slot, Kind kind, std::string& error);
    bool detach(int slot, std::string& error);
    bool setButton(int slot, int button, bool down, std::string& error);
    bool setAxis(int slot, int axis, int raw, std::string& error);
    bool attached(int slot) const { return m_pads.count(slot) != 0; }
    // The pad's joystick instance id (the engine's device id), -1 when not attached.
    int instanceId(int slot) const;
    // SDL's joystick state has taken the value (its update ran, so the events are queued).
    bool buttonIs(int slot, int button, bool down) const;
    bool axisIs(int slot, int axis, int raw) const;
    // SDL has a controller mapping for the pad (its own or the user's).
    bool isGameController(int slot) const;
    void detachAll();

private:
    struct Pad {
        SDL_Joystick* joystick = nullptr;
        Kind kind = Kind::Controller;
    };
    std::map<int, Pad> m_pads;
};

}  // namespace automation
}  // namespace engine
