// SDL input glue: key and controller code mapping, axis normalisation, and synthetic SDL events
// routed to listeners (keyboard, controller with hot-plug, mouse as touch, text input, quit).
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/SdlInput.h"
#include "base/Controller.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;

namespace {

// Holds the expected code as a plain int, so the table pins the numeric value itself: renumbering
// the key enum fails here even if every enumerator keeps its name.
struct KeyCase {
    SDL_Keycode sdl;
    int code;
};

TEST(SdlKeyMapping, KeysTheScreensUseHaveTheirFixedNumbers) {
    // The mapping is many to one, so it can't be inverted: escape and AC_BACK both give 6, return
    // and keypad enter both give 35. The letters listed fit one run from 124, so SDLK_s, the
    // nineteenth letter, gives 124 + 18 = 142. F13 expects 0, the answer for a key that has no
    // code, and the keyboard test below relies on that key being refused.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 6},     {SDLK_AC_BACK, 6},    {SDLK_LEFT, 26},  {SDLK_RIGHT, 27}, {SDLK_UP, 28},
        {SDLK_DOWN, 29},      {SDLK_RETURN, 35},    {SDLK_KP_ENTER, 35}, {SDLK_SEMICOLON, 87},
        {SDLK_a, 124},        {SDLK_d, 127},        {SDLK_i, 132},    {SDLK_j, 133},    {SDLK_k, 134},
        {SDLK_l, 135},        {SDLK_o, 138},        {SDLK_p, 139},    {SDLK_s, 142},    {SDLK_u, 144},
        {SDLK_w, 146},        {SDLK_z, 149},        {SDLK_BACKSPACE, 7}, {SDLK_SPACE, 59}, {SDLK_0, 76},
        {SDLK_9, 85},         {SDLK_F1, 47},        {SDLK_CAPSLOCK, 11}, {SDLK_F13, 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(static_cast<int>(sdl::keyCodeFromSdl(c.sdl)), c.code) << SDL_GetKeyName(c.sdl);
}

TEST(SdlControllerMapping, ButtonsAndAxesHaveTheirFixedNumbers) {
    // No single offset turns SDL's numbering into these codes: A is 0 in SDL and gives 1004, while
    // X is 2 and gives 1007. Each button therefore needs its own entry in the mapping.
    const std::pair<int, int> buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 1004},           {SDL_CONTROLLER_BUTTON_B, 1005},
        {SDL_CONTROLLER_BUTTON_X, 1007},           {SDL_CONTROLLER_BUTTON_Y, 1008},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 1010},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1011},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1012},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1013},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1015}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1016},
        {SDL_CONTROLLER_BUTTON_START, 1021},       {SDL_CONTROLLER_BUTTON_BACK, 1022},
    };
    for (auto [sdlButton, code] : buttons) EXPECT_EQ(sdl::controllerButtonFromSdl(sdlButton), code) << sdlButton;
    // Axes share one number range with the buttons. The triggers, 1017 and 1018, fall between the
    // right shoulder at 1016 and start at 1021, so among the controls listed a code names one
    // control whether it is a button or an axis.
    const std::pair<int, int> axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 1000},        {SDL_CONTROLLER_AXIS_LEFTY, 1001},
        {SDL_CONTROLLER_AXIS_RIGHTX, 1002},       {SDL_CONTROLLER_AXIS_RIGHTY, 1003},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1017},  {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1018},
    };
    for (auto [sdlAxis, code] : axes) EXPECT_EQ(sdl::controllerAxisFromSdl(sdlAxis), code) << sdlAxis;
}

TEST(SdlControllerMapping, AxisValuesAreNormalisedWithStickUpPositive) {
    struct AxisCase {
        int axis;
        int16_t raw;
        float expected;
    };
    // Raw -32768 has no positive 16-bit counterpart, so it is limited to -32767; with the vertical
    // axes negated, a stick pushed fully up then gives exactly 32767. Triggers are scaled to
    // 0..255 and rounded: 16384 * 255 / 32767 is about 127.504, and 128 is expected.
    const AxisCase cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, 32767.0f},   {SDL_CONTROLLER_AXIS_LEFTX, -32768, -32767.0f},
        {SDL_CONTROLLER_AXIS_LEFTX, 0, 0.0f},           {SDL_CONTROLLER_AXIS_LEFTY, -32768, 32767.0f},  // pushed up
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, -32767.0f},  {SDL_CONTROLLER_AXIS_RIGHTY, 16384, -16384.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 255.0f}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 0.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384, 128.0f},
    };
    for (const AxisCase& c : cases)
        EXPECT_NEAR(sdl::axisValueFromSdl(c.axis, c.raw), c.expected, 1e-3) << c.axis << " " << c.raw;
    // 0.98 of full scale, as the screens compute it, stays on the right side of their threshold.
    EXPECT_GE(sdl::axisValueFromSdl(SDL_CONTROLLER_AXIS_LEFTX, 32112) / 32767.0f, 0.98f);
    // The threshold lies at 0.98 * 32767 = 32111.66, so 32112 above is the first raw value to
    // reach it. 31784 comes to about 0.970 and has to stay below.
    EXPECT_LT(sdl::axisValueFromSdl(SDL_CONTROLLER_AXIS_LEFTX, 31784) / 32767.0f, 0.98f);
}

// Drives SdlInput with hand-filled events, so no window or device is needed. Listeners append to
// the inherited log, and each test compares the whole log, which checks order and unwanted extra
// calls as well as content.
class SdlInputTest : public enginetest::DirectorTest {
protected:
    SdlInput input;
    // Member initialisers run after the base class is constructed but before SetUp, so director
    // has to be usable by the end of the base constructor.
    EventDispatcher* dispatcher = director->getEventDispatcher();
    Scene* scene = nullptr;
    // Puts an empty scene on stage first, because the keyboard and touch listeners are tied to a
    // node of the scene graph.
    void SetUp() override { scene = runScene(Scene::create()); }
    // Pads are reached through static Controller functions, not held by the fixture, so one left
    // connected by a test could show up in the next. They are dropped before the base class takes
    // down its own state.
    void TearDown() override {
        Controller::disconnectAll();
        enginetest::DirectorTest::TearDown();
    }

    // Only the type, the keycode and the repeat flag are filled; the scancode and modifiers stay
    // zero, so the result has to come from the keycode alone.
    static SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    // The joystick id given as which is what listeners later see as the controller's device id.
    static SDL_Event button(Uint32 type, SDL_JoystickID which, int b) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.which = which;
        e.cbutton.button = static_cast<Uint8>(b);
        return e;
    }
    // SDL_Event is a union, so only the member that belongs to the event type may be filled;
    // writing both would overwrite one with the other. A motion event is left with an empty button
    // state, so the drag below works only if the press before it is remembered.
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
};

TEST_F(SdlInputTest, KeyboardEventsIncludingRepeatsReachKeyboardListeners) {
    auto* l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](EventKeyboard::KeyCode k, Event*) { log.push_back("down" + std::to_string(int(k))); };
    l->onKeyReleased = [&](EventKeyboard::KeyCode k, Event*) { log.push_back("up" + std::to_string(int(k))); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, scene);
    EXPECT_TRUE(input.handleEvent(key(SDL_KEYDOWN, SDLK_ESCAPE)));
    input.handleEvent(key(SDL_KEYUP, SDLK_ESCAPE));
    input.handleEvent(key(SDL_KEYDOWN, SDLK_DOWN));
    // A held key arrives as another press with the repeat flag set and is passed on like the
    // first, giving a second "down29" with no release between. A listener that wants one action
    // per press has to filter this itself.
    input.handleEvent(key(SDL_KEYDOWN, SDLK_DOWN, true));
    input.handleEvent(key(SDL_KEYUP, SDLK_DOWN));
    EXPECT_FALSE(input.handleEvent(key(SDL_KEYDOWN, SDLK_F13)));  // unknown keys are not sent
    EXPECT_EQ(log, (Log{"down6", "up6", "down29", "down29", "up29"}));
}

// No device-added event is sent. The first button event from an unknown id is enough to announce
// the pad, and "connected7" has to come before that button's own callback.
TEST_F(SdlInputTest, ControllerEventsAnnounceThePadAndCarryItsDeviceId) {
    auto* l = EventListenerController::create();
    l->onConnected = [&](Controller* c, Event*) { log.push_back("connected" + std::to_string(c->getDeviceId())); };
    l->onKeyDown = [&](Controller* c, int code, Event*) {
        log.push_back(std::to_string(c->getDeviceId()) + ":down" + std::to_string(code));
    };
    l->onKeyUp = [&](Controller* c, int code, Event*) {
        log.push_back(std::to_string(c->getDeviceId()) + ":up" + std::to_string(code));
    };
    l->onAxisEvent = [&](Controller* c, int code, Event*) {
        char text[64];
        // The callback gets only the axis code and reads the value from the controller, so the
        // stored state must be updated before listeners are called.
        std::snprintf(text, sizeof text, "axis%d=%.2f", code, c->getKeyStatus(code).value);
        log.push_back(text);
    };
    l->onDisconnected = [&](Controller* c, Event*) { log.push_back("gone" + std::to_string(c->getDeviceId())); };
    dispatcher->addEventListenerWithFixedPriority(l, 1);

    input.handleEvent(button(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_A));
    input.handleEvent(button(SDL_CONTROLLERBUTTONUP, 7, SDL_CONTROLLER_BUTTON_A));
    input.handleEvent(button(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 7;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // Full upward push: the raw value is limited and negated, so the listener reads 32767.00.
    axis.caxis.value = -32768;
    input.handleEvent(axis);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 7;
    input.handleEvent(removed);
    // D-pad left is still held when the pad goes away, yet no "7:up1012" is expected. Code that
    // tracks held buttons has to clear them in onDisconnected instead of waiting for a release.
    EXPECT_EQ(log, (Log{"connected7", "7:down1004", "7:up1004", "7:down1012", "axis1001=32767.00", "gone7"}));
    EXPECT_TRUE(Controller::getAllController().empty());
}

TEST_F(SdlInputTest, LeftMouseButtonIsASingleTouchInDesignSpace) {
    auto* l = EventListenerTouchOneByOne::create();
    // Cuts the coordinates to whole numbers, so the log compares as text without float formatting.
    auto at = [](Touch* t) {
        return std::to_string(int(t->getLocation().x)) + "," + std::to_string(int(t->getLocation().y));
    };
    l->onTouchBegan = [&](Touch* t, Event*) {
        log.push_back("began " + at(t));
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) { log.push_back("moved " + at(t)); };
    l->onTouchEnded = [&](Touch* t, Event*) { log.push_back("ended " + at(t)); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, scene);
    input.handleEvent(mouse(SDL_MOUSEMOTION, 5, 5));  // no button held: no touch
    // The design space is 720 high, so window y 20 becomes 720 - 20 = 700, while x stays 100. The
    // move and the release follow the same rule: 30 gives 690 and 40 gives 680.
    input.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 100, 20));
    input.handleEvent(mouse(SDL_MOUSEMOTION, 110, 30));
    input.handleEvent(mouse(SDL_MOUSEBUTTONUP, 120, 40));
    // Without a view, window pixels are design units with y flipped (origin bottom left).
    EXPECT_EQ(log, (Log{"began 100,700", "moved 110,690", "ended 120,680"}));
}

TEST_F(SdlInputTest, TypedTextReachesTheHandlerOnlyWhileTheKeyboardIsOpen) {
    std::string typed;
    int deletes = 0;
    director->setTextInputHandler([&](const std::string& t) { typed += t; });
    director->setTextDeleteBackwardHandler([&] { ++deletes; });
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Bounded by the fixed array inside the event. The accented letter takes more than one byte in
    // UTF-8, so the final comparison also shows that multi-byte text arrives whole.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "héllo");
    input.handleEvent(text);
    // Backspace comes as a key press, not as text, so it has a handler of its own, and that
    // handler must stay silent too while text input is closed.
    input.handleEvent(key(SDL_KEYDOWN, SDLK_BACKSPACE));
    EXPECT_EQ(typed, "");
    EXPECT_EQ(deletes, 0);
    director->startTextInput();
    // Sends the very same event again; only the call to startTextInput differs, so the text that
    // now arrives is due to that alone.
    input.handleEvent(text);
    input.handleEvent(key(SDL_KEYDOWN, SDLK_BACKSPACE));
    director->stopTextInput();
    EXPECT_EQ(typed, "héllo");
    EXPECT_EQ(deletes, 1);
}

TEST_F(SdlInputTest, QuitEndsTheDirectorAtTheNextFrame) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(input.handleEvent(quit));
    // Handling the event only asks for the end. The director changes state inside mainLoop, so
    // code that runs between the event and the next frame still finds it alive.
    EXPECT_FALSE(director->isEnded());
    director->mainLoop(kFrame);
    EXPECT_TRUE(director->isEnded());
}

}  // namespace
