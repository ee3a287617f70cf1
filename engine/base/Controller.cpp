/*
 * Keeps the list of connected pads and turns raw input into controller events. The static calls
 * own the Controller objects through one registry; the receive calls go to a pad from that
 * registry, store its new state where there is one, and then dispatch, so a listener that queries
 * the pad sees the new values.
 */
#include "base/Controller.h"

#include <algorithm>
#include <memory>

#include "base/Director.h"
#include "base/EventDispatcher.h"

namespace engine {

namespace {
std::vector<Controller*>& registry() {
    // Allocated once and never freed, so the list remains usable during static destruction.
    static std::vector<Controller*>* controllers = new std::vector<Controller*>();
    return *controllers;
}

void dispatch(EventController& event) { Director::getInstance()->getEventDispatcher()->dispatchEvent(&event); }
}  // namespace

// This is the live list: connecting or disconnecting a pad while iterating over it invalidates the
// iterators.
const std::vector<Controller*>& Controller::getAllController() { return registry(); }

Controller* Controller::getControllerByDeviceId(int deviceId) {
    for (Controller* c : registry())
        if (c->m_deviceId == deviceId) return c;
    return nullptr;
}

Controller::KeyStatus Controller::getKeyStatus(int keyCode) const {
    auto found = m_status.find(keyCode);
    return found == m_status.end() ? KeyStatus{} : found->second;
}

Controller* Controller::connect(int deviceId, const std::string& deviceName) {
    // A known id keeps its first name and sends no second event.
    if (Controller* known = getControllerByDeviceId(deviceId)) return known;
    Controller* controller = new Controller(deviceId, deviceName);
    registry().push_back(controller);
    EventController event(controller, true);
    dispatch(event);
    return controller;
}

void Controller::disconnect(int deviceId) {
    auto& controllers = registry();
    auto it = std::find_if(controllers.begin(), controllers.end(),
                           [deviceId](Controller* c) { return c->m_deviceId == deviceId; });
    if (it == controllers.end()) return;
    std::unique_ptr<Controller> controller(*it);
    // Removed before the dispatch, so listeners no longer find the pad by id, and a nested
    // disconnect of the same id returns early.
    controllers.erase(it);
    controller->m_connected = false;
    // Listeners see it one last time; it is freed after the dispatch.
    EventController event(controller.get(), false);
    dispatch(event);
}

// Looks at the registry afresh each round, since listeners run inside disconnect() and may change
// it.
void Controller::disconnectAll() {
    while (!registry().empty()) disconnect(registry().back()->m_deviceId);
}

void Controller::receiveButton(int keyCode, bool isPressed, float value, bool isAnalog) {
    KeyStatus& status = m_status[keyCode];
    status.isPressed = isPressed;
    status.value = value;
    status.isAnalog = isAnalog;
    EventController event(EventController::ControllerEventType::BUTTON_STATUS_CHANGED, this, keyCode);
    dispatch(event);
}

// Leaves the stored status as it is.
void Controller::receiveKeyRepeat(int keyCode) {
    EventController event(EventController::ControllerEventType::BUTTON_REPEAT, this, keyCode);
    dispatch(event);
}

void Controller::receiveAxis(int axisCode, float value) {
    KeyStatus& status = m_status[axisCode];
    const bool trigger = axisCode == AXIS_LEFT_TRIGGER || axisCode == AXIS_RIGHT_TRIGGER;
    // Triggers are held to 0..255 and other axes to a symmetric range, so a raw -32768 becomes
    // -32767.
    status.value = trigger ? std::clamp(value, 0.0f, 255.0f) : std::clamp(value, -32767.0f, 32767.0f);
    status.isAnalog = true;
    EventController event(EventController::ControllerEventType::AXIS_STATUS_CHANGED, this, axisCode);
    dispatch(event);
}

}  // namespace engine
