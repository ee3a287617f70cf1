/*
 * Creates SDL virtual joysticks and feeds them button and axis values, keeping one open joystick
 * handle per attached slot in m_pads. attach fills a slot; detach, the setters and the queries
 * look it up first, so a slot that is not attached gives an error or a negative answer. Values are
 * read back from SDL, so buttonIs and axisIs tell the state as of its last joystick update, not
 * the last setter call.
 */
#include "automation/VirtualPads.h"

#include <string>

namespace engine {
namespace automation {

namespace {
// The pad names outlive every description handed to SDL.
const char* const kNames[VirtualPads::kMaxSlots] = {"Virtual pad 0", "Virtual pad 1", "Virtual pad 2", "Virtual pad 3",
                                                    "Virtual pad 4", "Virtual pad 5", "Virtual pad 6", "Virtual pad 7"};
const char* const kStickNames[VirtualPads::kMaxSlots] = {"Virtual stick 0", "Virtual stick 1", "Virtual stick 2",
                                                         "Virtual stick 3", "Virtual stick 4", "Virtual stick 5",
                                                         "Virtual stick 6", "Virtual stick 7"};

// SDL's device indexes shift when joysticks come and go, while an instance id stays with its
// device, so the index is looked up afresh before each use. Gives -1 when the device is gone.
int DeviceIndexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
}
}  // namespace

VirtualPads::~VirtualPads() { detachAll(); }

SDL_VirtualJoystickDesc VirtualPads::Describe(int slot, Kind kind) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.vendor_id = 0x1209;  // pid.codes' test vendor
    // Kind and slot both go into the id, so the pads differ from each other: slot 3 is 0x7a03 as a
    // Controller and 0x7a13 as a Joystick. Slots end at 7, so the two ranges do not meet.
    d.product_id = static_cast<Uint16>(0x7a00 + (kind == Kind::Controller ? 0 : 0x10) + slot);
    if (kind == Kind::Controller) {
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;  // a..dpright: the standard pad
        // One bit per button: 15 buttons give 0x7fff, and the 6 axes below give 0x3f.
        d.button_mask = (1u << d.nbuttons) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = kNames[slot];
    } else {
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.nbuttons = kJoystickButtons;
        d.name = kStickNames[slot];
    }
    return d;
}

std::string VirtualPads::GuidOf(int slot, Kind kind) {
    if (slot < 0 || slot >= kMaxSlots) return "";
    // The subsystem is started only when it was down, and only then stopped at the end, so a
    // running application keeps its joysticks.
    const bool started = SDL_WasInit(SDL_INIT_JOYSTICK) == 0;
    if (started && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return "";
    std::string guid;
    const SDL_VirtualJoystickDesc d = Describe(slot, kind);
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index >= 0) {
        char text[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
        guid = text;
        SDL_JoystickDetachVirtual(index);
    }
    if (started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return guid;
}

bool VirtualPads::attach(int slot, Kind kind, std::string& error) {
    if (slot < 0 || slot >= kMaxSlots) return error = "no such pad slot", false;
    if (attached(slot)) return error = "that pad is attached already", false;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return error = "SDL's joysticks are not running", false;
    const SDL_VirtualJoystickDesc d = Describe(slot, kind);
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return error = std::string("SDL refused the virtual pad: ") + SDL_GetError(), false;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        // Without this the device would stay in SDL with no m_pads entry through which detach
        // could remove it.
        SDL_JoystickDetachVirtual(index);
        return error = std::string("the virtual pad does not open: ") + SDL_GetError(), false;
    }
    m_pads[slot] = Pad{joystick, kind};
    return true;
}

bool VirtualPads::detach(int slot, std::string& error) {
    auto found = m_pads.find(slot);
    if (found == m_pads.end()) return error = "that pad is not attached", false;
    // The id has to be read while the handle is open; it finds the device index after the close.
    const SDL_JoystickID id = SDL_JoystickInstanceID(found->second.joystick);
    SDL_JoystickClose(found->second.joystick);
    // The slot is given up before SDL is asked to detach, so it is free even when that fails, and
    // detachAll's loop loses an entry each time round.
    m_pads.erase(found);
    const int index = DeviceIndexOf(id);
    if (index < 0 || SDL_JoystickDetachVirtual(index) != 0) return error = "SDL did not detach the pad", false;
    return true;
}

void VirtualPads::detachAll() {
    std::string ignored;
    while (!m_pads.empty()) detach(m_pads.begin()->first, ignored);
}

int VirtualPads::instanceId(int slot) const {
    auto found = m_pads.find(slot);
    return found == m_pads.end() ? -1 : int(SDL_JoystickInstanceID(found->second.joystick));
}

bool VirtualPads::setButton(int slot, int button, bool down, std::string& error) {
    auto found = m_pads.find(slot);
    if (found == m_pads.end()) return error = "that pad is not attached", false;
    // The count comes from the open pad: valid buttons are 0 to 14 for a Controller, 0 to 15 for a
    // Joystick.
    if (button < 0 || button >= SDL_JoystickNumButtons(found->second.joystick)) return error = "no such button", false;
    if (SDL_JoystickSetVirtualButton(found->second.joystick, button, down ? SDL_PRESSED : SDL_RELEASED) != 0)
        return error = SDL_GetError(), false;
    return true;
}

bool VirtualPads::setAxis(int slot, int axis, int raw, std::string& error) {
    auto found = m_pads.find(slot);
    if (found == m_pads.end()) return error = "that pad is not attached", false;
    if (axis < 0 || axis >= SDL_JoystickNumAxes(found->second.joystick)) return error = "no such axis", false;
    // Checked before the cast below, which would wrap 40000 to -25536.
    if (raw < -32768 || raw > 32767) return error = "an axis runs from -32768 to 32767", false;
    if (SDL_JoystickSetVirtualAxis(found->second.joystick, axis, static_cast<Sint16>(raw)) != 0)
        return error = SDL_GetError(), false;
    return true;
}

bool VirtualPads::buttonIs(int slot, int button, bool down) const {
    auto found = m_pads.find(slot);
    // A pad that is not attached matches neither down nor up.
    return found != m_pads.end() && (SDL_JoystickGetButton(found->second.joystick, button) != 0) == down;
}

bool VirtualPads::isGameController(int slot) const {
    auto found = m_pads.find(slot);
    if (found == m_pads.end()) return false;
    // SDL_IsGameController takes a device index, not an instance id.
    const int index = DeviceIndexOf(SDL_JoystickInstanceID(found->second.joystick));
    return index >= 0 && SDL_IsGameController(index);
}

bool VirtualPads::axisIs(int slot, int axis, int raw) const {
    auto found = m_pads.find(slot);
    return found != m_pads.end() && SDL_JoystickGetAxis(found->second.joystick, axis) == raw;
}

}  // namespace automation
}  // namespace engine
