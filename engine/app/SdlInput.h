// Turns SDL events into engine input: keyboard keys, game controllers (with hot-plug), the mouse
// as a single touch, typed text for the attached text field, and window close. Main-thread only.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>

#include "base/EventKeyboard.h"
#include "base/Types.h"

namespace engine {

namespace sdl {
// KEY_NONE for keys the engine does not know. Escape and the Android back key are Back.
EventKeyboard::KeyCode keyCodeFromSdl(SDL_Keycode key);
// Controller::KEY_NONE for unknown buttons / axes.
int controllerButtonFromSdl(int sdlButton);
int controllerAxisFromSdl(int sdlAxis);
// Sticks -32767..32767 with up positive (SDL reports down positive), triggers 0..255.
float axisValueFromSdl(int sdlAxis, int16_t raw);
}  // namespace sdl

class SdlInput {
public:
    SdlInput();
    ~SdlInput();

    // Handles one event; true when it was one of ours (input, text, or quit).
    bool handleEvent(const SDL_Event& event);
    // Opens every controller that is already attached.
    void openAttachedControllers();
    void closeControllers();

    // Window pixel -> design space. Default: the view's own conversion, else a flip of y.
    void setWindowToDesign(std::function<Vec2(int x, int y)> convert) { m_windowToDesign = std::move(convert); }

private:
    Vec2 toDesign(int x, int y) const;
    void openController(int deviceIndex);

    std::map<int, SDL_GameController*> m_controllers;  // by joystick instance id
    std::function<Vec2(int, int)> m_windowToDesign;
    bool m_mouseDown = false;
};

}  // namespace engine
