// Game controllers: the connected pads with their button and axis state, and the controller event.
// The input glue (SDL, automation) feeds them; listeners receive them through the dispatcher.
// Main-thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/Event.h"

namespace engine {

class Controller {
public:
    // Stable numbering: screens and automation scripts use these numbers.
    enum Key {
        KEY_NONE = 0,
        JOYSTICK_LEFT_X = 1000,
        JOYSTICK_LEFT_Y = 1001,  // positive is up
        JOYSTICK_RIGHT_X = 1002,
        JOYSTICK_RIGHT_Y = 1003,  // positive is up
        BUTTON_A = 1004,
        BUTTON_B = 1005,
        BUTTON_C = 1006,
        BUTTON_X = 1007,
        BUTTON_Y = 1008,
        BUTTON_Z = 1009,
        BUTTON_DPAD_UP = 1010,
        BUTTON_DPAD_DOWN = 1011,
        BUTTON_DPAD_LEFT = 1012,
        BUTTON_DPAD_RIGHT = 1013,
        BUTTON_DPAD_CENTER = 1014,
        BUTTON_LEFT_SHOULDER = 1015,
        BUTTON_RIGHT_SHOULDER = 1016,
        AXIS_LEFT_TRIGGER = 1017,  // 0..255
        AXIS_RIGHT_TRIGGER = 1018,
        BUTTON_LEFT_THUMBSTICK = 1019,
        BUTTON_RIGHT_THUMBSTICK = 1020,
        BUTTON_START = 1021,
        BUTTON_SELECT = 1022,
        BUTTON_PAUSE = 1023,
        KEY_MAX
    };

    struct KeyStatus {
        bool isPressed = false;
        float value = 0;  // buttons 0 or 1; sticks -32767..32767; triggers 0..255
        bool isAnalog = false;
    };

    static const std::vector<Controller*>& getAllController();
    static Controller* getControllerByDeviceId(int deviceId);

    int getDeviceId() const { return m_deviceId; }
    const std::string& getDeviceName() const { return m_deviceName; }
    bool isConnected() const { return m_connected; }
    // Last known state of a button or axis (all zero when never reported).
    KeyStatus getKeyStatus(int keyCode) const;

    // Input glue. connect() registers a pad (or returns the known one) and announces it;
    // disconnect() announces its loss and forgets it (the pointer is invalid afterwards).
    static Controller* connect(int deviceId, const std::string& deviceName);
    static void disconnect(int deviceId);
    static void disconnectAll();
    // Records the new state and dispatches key down / key up (repeat: key repeat).
    void receiveButton(int keyCode, bool isPressed, float value, bool isAnalog = false);
    void receiveKeyRepeat(int keyCode);
    void receiveAxis(int axisCode, float value);

private:
    Controller(int deviceId, const std::string& deviceName)
        : m_deviceId(deviceId), m_deviceName(deviceName) {}
    int m_deviceId;
    std::string m_deviceName;
    bool m_connected = true;
    std::map<int, KeyStatus> m_status;
};

class EventController : public Event {
public:
    enum class ControllerEventType { CONNECTION, BUTTON_STATUS_CHANGED, BUTTON_REPEAT, AXIS_STATUS_CHANGED };

    EventController(ControllerEventType type, Controller* controller, int keyCode)
        : Event(Type::GAME_CONTROLLER), m_controllerEventType(type), m_controller(controller),
          m_keyCode(keyCode) {}
    EventController(Controller* controller, bool isConnected)
        : Event(Type::GAME_CONTROLLER), m_controllerEventType(ControllerEventType::CONNECTION),
          m_controller(controller), m_isConnected(isConnected) {}

    ControllerEventType getControllerEventType() const { return m_controllerEventType; }
    Controller* getController() const { return m_controller; }
    int getKeyCode() const { return m_keyCode; }
    bool isConnected() const { return m_isConnected; }

private:
    ControllerEventType m_controllerEventType;
    Controller* m_controller;
    int m_keyCode = 0;
    bool m_isConnected = true;
};

}  // namespace engine
