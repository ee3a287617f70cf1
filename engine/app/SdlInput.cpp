/*
 * Translates SDL events into calls on the engine's Director, EventDispatcher and Controller. The
 * functions in the sdl namespace are stateless lookups from SDL codes and ranges to engine ones;
 * handleEvent switches on the event type, runs the code through them and forwards the result. Two
 * pieces of state outlive an event: the map of opened pads, and the mouse-down flag that turns
 * left-button events into one touch. Codes without an engine equivalent come back as KEY_NONE, and
 * handleEvent then reports the event as not handled.
 */
#include "app/SdlInput.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"

#include "render/GLView.h"

namespace engine {

using K = EventKeyboard::KeyCode;

namespace sdl {

// Letters, digits and function keys are mapped by their distance from the first key of the run, so
// both SDL's codes and the engine's must stay consecutive within each run. For example SDLK_d is
// SDLK_a + 3 and becomes KEY_A + 3. Everything else goes through the switch.
EventKeyboard::KeyCode keyCodeFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<K>(static_cast<int>(K::KEY_A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<K>(static_cast<int>(K::KEY_0) + (key - SDLK_0));
    // Keypad digits give the same codes as the top row. SDL numbers keypad 0 after keypad 9, not
    // before keypad 1, so it cannot join this range and has its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<K>(static_cast<int>(K::KEY_1) + (key - SDLK_KP_1));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<K>(static_cast<int>(K::KEY_F1) + (key - SDLK_F1));
    // Several SDL keys may share one engine code, such as the three Enter keys. The keypad's
    // period also merges with the main one, while its plus, minus, multiply and divide keep
    // separate KP codes.
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return K::KEY_BACK;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return K::KEY_ENTER;
        case SDLK_LEFT: return K::KEY_LEFT_ARROW;
        case SDLK_RIGHT: return K::KEY_RIGHT_ARROW;
        case SDLK_UP: return K::KEY_UP_ARROW;
        case SDLK_DOWN: return K::KEY_DOWN_ARROW;
        case SDLK_PAUSE: return K::KEY_PAUSE;
        case SDLK_SCROLLLOCK: return K::KEY_SCROLL_LOCK;
        case SDLK_PRINTSCREEN: return K::KEY_PRINT;
        case SDLK_SYSREQ: return K::KEY_SYSREQ;
        case SDLK_BACKSPACE: return K::KEY_BACKSPACE;
        case SDLK_TAB: return K::KEY_TAB;
        case SDLK_CAPSLOCK: return K::KEY_CAPS_LOCK;
        case SDLK_LSHIFT: return K::KEY_LEFT_SHIFT;
        case SDLK_RSHIFT: return K::KEY_RIGHT_SHIFT;
        case SDLK_LCTRL: return K::KEY_LEFT_CTRL;
        case SDLK_RCTRL: return K::KEY_RIGHT_CTRL;
        case SDLK_LALT: return K::KEY_LEFT_ALT;
        case SDLK_RALT: return K::KEY_RIGHT_ALT;
        case SDLK_MENU:
        case SDLK_APPLICATION: return K::KEY_MENU;
        case SDLK_INSERT: return K::KEY_INSERT;
        case SDLK_HOME: return K::KEY_HOME;
        case SDLK_PAGEUP: return K::KEY_PG_UP;
        case SDLK_DELETE: return K::KEY_DELETE;
        case SDLK_END: return K::KEY_END;
        case SDLK_PAGEDOWN: return K::KEY_PG_DOWN;
        case SDLK_NUMLOCKCLEAR: return K::KEY_NUM_LOCK;
        case SDLK_KP_PLUS: return K::KEY_KP_PLUS;
        case SDLK_KP_MINUS: return K::KEY_KP_MINUS;
        case SDLK_KP_MULTIPLY: return K::KEY_KP_MULTIPLY;
        case SDLK_KP_DIVIDE: return K::KEY_KP_DIVIDE;
        case SDLK_KP_0: return K::KEY_0;
        case SDLK_KP_PERIOD: return K::KEY_PERIOD;
        case SDLK_SPACE: return K::KEY_SPACE;
        case SDLK_EXCLAIM: return K::KEY_EXCLAM;
        case SDLK_QUOTEDBL: return K::KEY_QUOTE;
        case SDLK_HASH: return K::KEY_NUMBER;
        case SDLK_DOLLAR: return K::KEY_DOLLAR;
        case SDLK_PERCENT: return K::KEY_PERCENT;
        case SDLK_CARET: return K::KEY_CIRCUMFLEX;
        case SDLK_AMPERSAND: return K::KEY_AMPERSAND;
        case SDLK_QUOTE: return K::KEY_APOSTROPHE;
        case SDLK_LEFTPAREN: return K::KEY_LEFT_PARENTHESIS;
        case SDLK_RIGHTPAREN: return K::KEY_RIGHT_PARENTHESIS;
        case SDLK_ASTERISK: return K::KEY_ASTERISK;
        case SDLK_PLUS: return K::KEY_PLUS;
        case SDLK_COMMA: return K::KEY_COMMA;
        case SDLK_MINUS: return K::KEY_MINUS;
        case SDLK_PERIOD: return K::KEY_PERIOD;
        case SDLK_SLASH: return K::KEY_SLASH;
        case SDLK_COLON: return K::KEY_COLON;
        case SDLK_SEMICOLON: return K::KEY_SEMICOLON;
        case SDLK_LESS: return K::KEY_LESS_THAN;
        case SDLK_EQUALS: return K::KEY_EQUAL;
        case SDLK_GREATER: return K::KEY_GREATER_THAN;
        case SDLK_QUESTION: return K::KEY_QUESTION;
        case SDLK_AT: return K::KEY_AT;
        case SDLK_LEFTBRACKET: return K::KEY_LEFT_BRACKET;
        case SDLK_BACKSLASH: return K::KEY_BACK_SLASH;
        case SDLK_RIGHTBRACKET: return K::KEY_RIGHT_BRACKET;
        case SDLK_UNDERSCORE: return K::KEY_UNDERSCORE;
        case SDLK_BACKQUOTE: return K::KEY_GRAVE;
        case SDLK_AC_SEARCH: return K::KEY_SEARCH;
        case SDLK_AUDIOPLAY: return K::KEY_PLAY;
        // KEY_NONE makes handleEvent return false without dispatching a key event.
        default: return K::KEY_NONE;
    }
}

// The names do not match one to one: SDL's Back becomes SELECT and Guide becomes PAUSE. A button
// outside the list gives KEY_NONE, and its events are then dropped before any Controller is looked
// up.
int controllerButtonFromSdl(int sdlButton) {
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_A: return Controller::BUTTON_A;
        case SDL_CONTROLLER_BUTTON_B: return Controller::BUTTON_B;
        case SDL_CONTROLLER_BUTTON_X: return Controller::BUTTON_X;
        case SDL_CONTROLLER_BUTTON_Y: return Controller::BUTTON_Y;
        case SDL_CONTROLLER_BUTTON_BACK: return Controller::BUTTON_SELECT;
        case SDL_CONTROLLER_BUTTON_GUIDE: return Controller::BUTTON_PAUSE;
        case SDL_CONTROLLER_BUTTON_START: return Controller::BUTTON_START;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return Controller::BUTTON_LEFT_THUMBSTICK;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return Controller::BUTTON_RIGHT_THUMBSTICK;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Controller::BUTTON_LEFT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Controller::BUTTON_RIGHT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Controller::BUTTON_DPAD_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Controller::BUTTON_DPAD_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Controller::BUTTON_DPAD_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Controller::BUTTON_DPAD_RIGHT;
        default: return Controller::KEY_NONE;
    }
}

// Uses the same KEY_NONE marker as the buttons, so handleEvent can reject an unknown axis before
// it converts the value.
int controllerAxisFromSdl(int sdlAxis) {
    switch (sdlAxis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return Controller::JOYSTICK_LEFT_X;
        case SDL_CONTROLLER_AXIS_LEFTY: return Controller::JOYSTICK_LEFT_Y;
        case SDL_CONTROLLER_AXIS_RIGHTX: return Controller::JOYSTICK_RIGHT_X;
        case SDL_CONTROLLER_AXIS_RIGHTY: return Controller::JOYSTICK_RIGHT_Y;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return Controller::AXIS_LEFT_TRIGGER;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return Controller::AXIS_RIGHT_TRIGGER;
        default: return Controller::KEY_NONE;
    }
}

// Converts a raw reading by the kind of axis it came from. A left stick pushed fully up reads
// -32768, is clamped to -32767 and returned as 32767. A trigger reading of 16384 gives 16384 * 255
// / 32767, about 127.5, which rounds to 128.
float axisValueFromSdl(int sdlAxis, int16_t raw) {
    // Sticks keep SDL's 16-bit scale (screens divide by 32767, the game pad takes the value as it
    // is); the low end is clamped so that both directions reach the same full scale.
    float value = std::clamp(static_cast<float>(raw), -32767.0f, 32767.0f);
    // The sign is flipped for the two vertical stick axes only. Because the clamp came first, the
    // negated value stays within the same limits.
    switch (sdlAxis) {
        case SDL_CONTROLLER_AXIS_LEFTY:
        case SDL_CONTROLLER_AXIS_RIGHTY: return -value;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            // Triggers as an 8-bit pressure, the pad record's trigger width.
            return std::round(std::max(0.0f, value) * 255.0f / 32767.0f);
        default: return value;
    }
}

}  // namespace sdl


SdlInput::SdlInput() = default;

// Gives back the SDL handles still held, so the object has to be destroyed while SDL's game
// controller subsystem is still running.
SdlInput::~SdlInput() { closeControllers(); }

// Picks the conversion in order: the function given to setWindowToDesign, then the view, then a
// plain flip of y. In the last case, with a visible height of 720, a click at y = 20 becomes 700,
// since window y grows downwards and design y grows upwards.
Vec2 SdlInput::toDesign(int x, int y) const {
    if (m_windowToDesign) return m_windowToDesign(x, y);
    if (GLView* view = Director::getInstance()->getOpenGLView())
        return view->convertWindowToDesign(static_cast<float>(x), static_cast<float>(y));
    // No view: window pixels are design units, y pointing down.
    return Vec2(static_cast<float>(x), Director::getInstance()->getVisibleSize().height - y);
}

// Takes SDL's device index, which is just a position in the current list of joysticks, and stores
// the pad under its instance id, which stays the same while the pad is attached. Later button,
// axis and removal events carry the instance id. A joystick that is not a game controller, or one
// that fails to open, is skipped silently.
void SdlInput::openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL counts the opens of a device, so closing the second one only balances that count and the
    // handle already in the map remains valid.
    if (m_controllers.count(id)) {
        SDL_GameControllerClose(pad);  // already open: SDL reports attached pads twice at start
        return;
    }
    m_controllers[id] = pad;
    // SDL may have no name for a pad and return null, hence the fallback text.
    const char* name = SDL_GameControllerName(pad);
    Controller::connect(id, name ? name : "Game controller");
}

// May overlap with the device-added events for the same pads; openController's check on the
// instance id keeps each pad in the map once.
void SdlInput::openAttachedControllers() {
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) openController(i);
}

// Emptying the map after closing keeps a second call, such as the destructor's after an explicit
// one, from closing a handle twice.
void SdlInput::closeControllers() {
    for (auto& entry : m_controllers) SDL_GameControllerClose(entry.second);
    m_controllers.clear();
}

// Returns true once an event has been acted on. False means that it has no engine meaning here or
// does not apply at the moment, such as mouse motion with no button held.
bool SdlInput::handleEvent(const SDL_Event& event) {
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    switch (event.type) {
        case SDL_QUIT:
            director->end();
            return true;
        case SDL_WINDOWEVENT:
            // Closing the window ends the application in the same way as SDL_QUIT does.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                director->end();
                return true;
            }
            // The button may be released while another window has the focus, so the touch is
            // cancelled here. With the flag cleared, a later release or motion is not sent on for
            // a touch that was already cancelled.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                m_mouseDown = false;
                dispatcher->cancelAllTouches();
                return true;
            }
            return false;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool pressed = event.type == SDL_KEYDOWN;
            // SDL sends no text event for Backspace, so the deletion is issued from the key press.
            // The key then continues to the normal dispatch below, so keyboard listeners receive
            // it too. Releases do not delete.
            if (pressed && event.key.keysym.sym == SDLK_BACKSPACE && director->isTextInputActive())
                director->dispatchTextDeleteBackward();
            K code = sdl::keyCodeFromSdl(event.key.keysym.sym);
            if (code == K::KEY_NONE) return false;
            // A held key repeats as further presses, as a remote's key does.
            dispatcher->dispatchKeyboardEvent(code, pressed);
            return true;
        }
        case SDL_TEXTINPUT:
            // Typed text arrives separately from the key events, already composed as UTF-8. It is
            // dropped unless text input is active.
            if (!director->isTextInputActive()) return false;
            director->dispatchTextInput(std::string(event.text.text));
            return true;
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device SDL's `which` is a device index, which is what openController
            // expects.
            openController(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED: {
            // For a removed device `which` is the instance id instead, so it can be looked up in
            // the map directly.
            int id = event.cdevice.which;
            auto found = m_controllers.find(id);
            if (found != m_controllers.end()) {
                SDL_GameControllerClose(found->second);
                m_controllers.erase(found);
            }
            // Called even when the map has no entry, because the button and axis cases below can
            // connect a pad that was never opened here.
            Controller::disconnect(id);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int code = sdl::controllerButtonFromSdl(event.cbutton.button);
            // Checked before connect, so an unmapped button does not announce a pad.
            if (code == Controller::KEY_NONE) return false;
            bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
            // A pad we did not see arrive (opened before us) is announced on first use.
            Controller* pad = Controller::connect(event.cbutton.which, "Game controller");
            // A digital button is reported with full or zero pressure as its analog value.
            pad->receiveButton(code, pressed, pressed ? 1.0f : 0.0f);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int code = sdl::controllerAxisFromSdl(event.caxis.axis);
            if (code == Controller::KEY_NONE) return false;
            Controller* pad = Controller::connect(event.caxis.which, "Game controller");
            // The SDL axis is passed along with the reading because the sign and the scale depend
            // on it.
            pad->receiveAxis(code, sdl::axisValueFromSdl(event.caxis.axis, event.caxis.value));
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Only the left button acts as a finger, with touch id 0 throughout, so there is at
            // most one mouse touch at a time.
            if (event.button.button != SDL_BUTTON_LEFT) return false;
            m_mouseDown = true;
            dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 0, toDesign(event.button.x, event.button.y));
            return true;
        case SDL_MOUSEMOTION:
            // Motion counts only as a drag; hovering without a press has no touch equivalent.
            if (!m_mouseDown) return false;
            dispatcher->dispatchTouch(EventTouch::EventCode::MOVED, 0, toDesign(event.motion.x, event.motion.y));
            return true;
        case SDL_MOUSEBUTTONUP:
            // A release without a recorded press is ignored, so ENDED is sent only for a touch
            // that began here and was not cancelled by loss of focus.
            if (event.button.button != SDL_BUTTON_LEFT || !m_mouseDown) return false;
            m_mouseDown = false;
            dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, 0, toDesign(event.button.x, event.button.y));
            return true;
        default:
            return false;
    }
}

}  // namespace engine
