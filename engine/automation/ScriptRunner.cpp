/*
 * Plays a loaded script against the running application, from a scheduler update that start()
 * registers. Each frame step() runs commands from m_next on: run() returns true when a command is
 * complete, and false when it needs another frame or the script has finished. m_phase and
 * m_elapsed belong to the current command and are reset when the next one begins. Success, failure
 * and the end of the list all go through finish(), which takes effect once. Load a script before
 * start(), as an empty list finishes at the first step.
 */
#include "automation/ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "app/Application.h"
#include "app/FileUtils.h"
#include "automation/TreeDump.h"
#include "automation/VirtualPads.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "render/GLView.h"
#include "ui/TextField.h"

namespace engine {
namespace automation {

namespace {
// Connects a pad under this device number when there is none, so a script can press buttons with
// no hardware attached. It is looked up again for each command, so no pointer is held between
// frames.
Controller* padFor(int device) {
    if (Controller* pad = Controller::getControllerByDeviceId(device)) return pad;
    return Controller::connect(device, "automation pad");
}

// %g keeps messages short: 10 prints as "10" and 0.5 as "0.5", where std::to_string would give
// "10.000000".
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// "out/a.png" gives "out". Both "a.png" and "/a.png" give an empty string, which callers take as
// no folder to create.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}
}  // namespace

ScriptRunner::~ScriptRunner() {
    // The scheduled callback captures `this`, so it must not outlive the runner.
    if (m_started) Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

bool ScriptRunner::loadFile(const std::string& path, std::string& error) { return m_script.load(path, error); }

bool ScriptRunner::loadText(const std::string& text, std::string& error) { return m_script.parse(text, error); }

// Builds a three-line script and parses it like any other. A delay of 1 and the file a.png give
// "wait 1.000000", "shot a.png" and "quit", so a delay that `wait` refuses makes this fail as
// well.
bool ScriptRunner::loadShot(const std::string& file, double delay) {
    std::string error;
    std::string quoted;
    for (char c : file) {
        if (c == '\n' || c == '\r') return false;
        quoted.push_back(c);
    }
    // The name goes into the script as a single word: a blank would split it, and a leading '#'
    // would turn it into a comment. Such names are refused, as are line breaks above, which would
    // start a new command.
    if (quoted.empty() || quoted.find_first_of(" \t#") != std::string::npos) return false;
    return m_script.parse("wait " + std::to_string(delay) + "\nshot " + quoted + "\nquit\n", error);
}

void ScriptRunner::start() {
    // finish() does not clear this flag, so a runner plays once and a later start() does nothing.
    if (m_started) return;
    m_started = true;
    // Runs before every node's update, so a step sees the state the previous frame left.
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { step(dt); }, this, INT_MIN, false);
}

void ScriptRunner::finish(int status, const std::string& reason) {
    // The first result stands; a later call cannot replace the status or reason already recorded.
    if (m_finished) return;
    m_finished = true;
    m_status = status;
    m_failure = reason;
    Director* director = Director::getInstance();
    director->getScheduler()->unscheduleUpdate(this);
    // A handler takes over the ending completely: nothing is printed and the director keeps
    // running. The local copy keeps the function alive if m_finishHandler is reassigned during the
    // call. After a failure step() still reads m_finished, so the handler must not destroy the
    // runner.
    if (m_finishHandler) {
        auto handler = m_finishHandler;
        handler(status, reason);
        return;
    }
    if (status != 0) std::fprintf(stderr, "script: %s\n", reason.c_str());
    director->end();
}

bool ScriptRunner::fail(const Command& command, const std::string& reason) {
    finish(1, "line " + std::to_string(command.line) + ": " + command.source + ": " + reason);
    return false;
}

void ScriptRunner::step(float dt) {
    if (m_finished) return;
    const auto& commands = m_script.commands();
    // Commands that complete at once run in the same frame; a wait or a press ends the frame.
    while (!m_finished) {
        // Running off the end counts as success, so a script needs no closing `quit`.
        if (m_next >= commands.size()) {
            finish(0, std::string());
            return;
        }
        const Command& command = commands[m_next];
        if (!run(command, dt)) {
            askForDueFrame(command);
            return;
        }
        ++m_next;
        m_phase = Phase::START;
        // Time beyond the end of a wait is not carried over. With `wait 0.5` twice and frames of
        // 0.3 s, the first ends at 0.6 and the second starts from 0, so it ends two frames later
        // and not at 1.0.
        m_elapsed = 0;
        dt = 0;  // time of this frame belongs to the command that was waiting
        // A press-and-release command completing hands the rest of the frame over.
        if (command.kind == Command::Kind::KEY || command.kind == Command::Kind::PAD ||
            command.kind == Command::Kind::TAP)
            return;
    }
}

void ScriptRunner::askForDueFrame(const Command& command) {
    using Kind = Command::Kind;
    // A finished script has nothing left to wait for. Kinds not listed below, such as AWAIT and
    // VPAD, ask for no special frame and are looked at again on the loop's next one.
    if (m_finished) return;
    if (command.kind != Kind::WAIT && command.kind != Kind::UNTIL && command.kind != Kind::SHOWN &&
        command.kind != Kind::HIDDEN && command.kind != Kind::SHOWING && command.kind != Kind::SCENE)
        return;
    // The loop wakes when the wait ends (or the time-out comes), so the next step runs at the time
    // the script chose rather than at the next frame after it. Frames' times add up to at least
    // the real time since this one started, so the frame at that time finds the wait over.
    const double left = std::max(0.0, command.seconds - m_elapsed);
    // For `wait 2` with 1.4 s elapsed this asks for a frame in 0.6 s. A condition that comes true
    // earlier is still noticed on any frame that runs before then.
    Application::requestFrameAt(std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(left)));
}

bool ScriptRunner::run(const Command& c, float dt) {
    using Kind = Command::Kind;
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    Scene* scene = director->getRunningScene();
    // Added before the switch, so the tests below include the frame that has just passed. When
    // several commands run in one frame, the later ones get a dt of 0.
    m_elapsed += dt;

    switch (c.kind) {
        case Kind::WAIT: return m_elapsed >= c.seconds;

        case Kind::UNTIL:
        case Kind::SHOWN:
        case Kind::HIDDEN:
        case Kind::SHOWING: {
            const bool done = c.kind == Kind::UNTIL    ? findVisibleNode(scene, c.name) != nullptr
                              : c.kind == Kind::SHOWN  ? findShownNode(scene, c.name) != nullptr
                              : c.kind == Kind::HIDDEN ? findShownNode(scene, c.name) == nullptr
                                                       : findShownNodeWithText(scene, c.name, c.text) != nullptr;
            // The condition is tested before the time-out, so one that comes true on the very last
            // frame still passes. `hidden` is met when the search finds nothing, which includes a
            // name that no node has.
            if (done) return true;
            if (m_elapsed >= c.seconds) return fail(c, "timed out after " + seconds(c.seconds) + " s");
            return false;
        }

        case Kind::SCENE:
            // The class name alone is not enough: while a transition runs or another scene is
            // queued, the next command could act on a scene about to change.
            if (scene && !director->isTransitionRunning() && !director->getNextScene() &&
                sceneClassName(scene) == c.name)
                return true;
            if (m_elapsed >= c.seconds)
                return fail(c, "timed out after " + seconds(c.seconds) + " s (running: " +
                                   sceneClassName(scene) + ")");
            return false;

        case Kind::KEY:
            // Press and release need separate frames so that the application can update in
            // between. The press goes out in one frame, the release in the next, and the command
            // after it starts in the third. KEYDOWN and KEYUP each complete at once.
            if (m_phase == Phase::START) {
                dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode(c.code), true);
                m_phase = Phase::RELEASE;
                return false;
            }
            dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode(c.code), false);
            return true;
        case Kind::KEYDOWN: dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode(c.code), true); return true;
        case Kind::KEYUP: dispatcher->dispatchKeyboardEvent(EventKeyboard::KeyCode(c.code), false); return true;

        case Kind::PAD:
            if (m_phase == Phase::START) {
                padFor(c.device)->receiveButton(c.code, true, 1.0f);
                m_phase = Phase::RELEASE;
                return false;
            }
            padFor(c.device)->receiveButton(c.code, false, 0.0f);
            return true;
        case Kind::PADDOWN: padFor(c.device)->receiveButton(c.code, true, 1.0f); return true;
        case Kind::PADUP: padFor(c.device)->receiveButton(c.code, false, 0.0f); return true;
        case Kind::AXIS: {
            // Scripts speak in fractions of full scale; the engine's axes are on the pad's own scale.
            const bool trigger = c.code == Controller::AXIS_LEFT_TRIGGER || c.code == Controller::AXIS_RIGHT_TRIGGER;
            // Half scale, 0.5, becomes 16383.5 on a stick and 127.5 on a trigger.
            padFor(c.device)->receiveAxis(c.code, c.value * (trigger ? 255.0f : 32767.0f));
            return true;
        }

        case Kind::VPAD: return runVirtualPad(c);

        case Kind::AWAIT:
            // Asks only whether the file exists, through the search paths, so one left from an
            // earlier run passes at once.
            if (FileUtils::getInstance()->isFileExist(c.name)) return true;
            if (m_elapsed >= c.seconds) return fail(c, "timed out after " + seconds(c.seconds) + " s");
            return false;

        case Kind::TAP: {
            if (m_phase == Phase::START) {
                Node* node = findVisibleNode(scene, c.name);
                // A tap does not wait for its target; put an `until` or `shown` before it when the
                // widget may still be on its way.
                if (!node) return fail(c, "no visible widget of that name");
                const Size& size = node->getContentSize();
                // The centre of the node: a size of 200 by 80 gives the local point (100, 40),
                // then converted to world space. The point is stored so that the touch ends where
                // it began even if the node has moved or gone by the next frame.
                m_tapPoint = node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
                dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, kTouchId, m_tapPoint);
                m_phase = Phase::RELEASE;
                return false;
            }
            dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, kTouchId, m_tapPoint);
            return true;
        }

        case Kind::TEXT:
            // Without an attached field there is nowhere for the text to go, so the script fails
            // here instead of carrying on as if it had typed.
            if (!ui::TextField::getAttachedField()) return fail(c, "no text field is attached to the keyboard");
            director->dispatchTextInput(c.name);
            return true;

        case Kind::SHOT: {
            GLView* view = director->getOpenGLView();
            if (!view) return fail(c, "no view to take a screenshot of");
            std::string folder = folderOf(c.name);
            // The result is not looked at, since a folder that could not be made shows up as a
            // failed screenshot just below.
            if (!folder.empty()) FileUtils::getInstance()->createDirectory(folder);
            if (!view->saveScreenshot(c.name)) return fail(c, "the screenshot could not be written");
            return true;
        }

        case Kind::DUMP: {
            std::string folder = folderOf(c.name);
            if (!folder.empty()) FileUtils::getInstance()->createDirectory(folder);
            if (!FileUtils::getInstance()->writeStringToFile(c.name, dumpScene(scene)))
                return fail(c, "the dump could not be written");
            return true;
        }

        // Returning false keeps step() from moving on, so commands after `quit` do not run.
        case Kind::QUIT: finish(0, std::string()); return false;
    }
    return true;
}

// Each vpad step acts on SDL, then holds until the engine has seen its effect: the pad's arrival
// or removal announced, the button's or axis's new state taken by SDL (its events are then queued
// and handled before the next step), so that a press and its release never fall into one update.
bool ScriptRunner::runVirtualPad(const Command& c) {
    const int slot = c.device;
    std::string error;
    // The action is sent once; later frames skip this block and only check for its effect. The
    // first check follows in the same frame, so a step whose effect is already there completes at
    // once.
    if (m_phase == Phase::START) {
        bool ok = true;
        // For detach, the instance id is read before the pad is removed, because the check below
        // needs the old id to see that the engine has dropped that controller.
        if (c.name == "attach")
            ok = m_pads.attach(slot, c.text == "joystick" ? VirtualPads::Kind::Joystick : VirtualPads::Kind::Controller, error);
        else if (c.name == "detach")
            m_detachedId = m_pads.instanceId(slot), ok = m_pads.detach(slot, error);
        else if (c.name == "button")
            ok = m_pads.setButton(slot, c.code, c.value != 0, error);
        else
            ok = m_pads.setAxis(slot, c.code, int(c.value), error);
        if (!ok) return fail(c, error);
        // The device number is assigned at run time, so it is printed for whoever has to match
        // later pad commands to this slot.
        if (c.name == "attach")
            std::fprintf(stderr, "automation: vpad %d is device %d\n", slot, m_pads.instanceId(slot));
        m_phase = Phase::RELEASE;
    }
    bool done = false;
    if (c.name == "attach")
        // A joystick that SDL cannot map never becomes a controller: its arrival is SDL's alone.
        done = Controller::getControllerByDeviceId(m_pads.instanceId(slot)) != nullptr || !m_pads.isGameController(slot);
    else if (c.name == "detach")
        done = Controller::getControllerByDeviceId(m_detachedId) == nullptr;
    else if (c.name == "button")
        done = m_pads.buttonIs(slot, c.code, c.value != 0);
    else
        done = m_pads.axisIs(slot, c.code, int(c.value));
    if (done) return true;
    // The limit is the default 10 s set by the parser; a vpad line has no argument to change it.
    if (m_elapsed >= c.seconds) return fail(c, "timed out after " + seconds(c.seconds) + " s");
    return false;
}

}  // namespace automation
}  // namespace engine
