// Runs an automation script against the running app, one step a frame, from inside the frame loop
// (it registers a per-frame update on the director's scheduler, so it works with any loop that
// calls Director::mainLoop: the application's, a headless one, or a test's manual clock). Under the
// application's loop a wait ends at its time: the runner asks the loop for a frame then.
//
// Input goes through the real paths: keys and pad buttons through the event dispatcher and the
// controller objects, taps through the dispatcher's touch path at the centre of the named widget
// (so a tap reaches whatever a finger there would reach), text through the director's text-input
// hook into the attached text field. A press and its release are one frame apart.
//
// When the script has run to its end (or `quit`), or a command fails or times out, the runner
// finishes: the finish handler is called (by default: a failure's one-line reason goes to stderr)
// and the director is ended. exitStatus() then gives 0 or 1; when the app ended first, the app's own
// status stands. Main-thread only.
#pragma once

#include <functional>
#include <string>

#include "automation/Script.h"
#include "automation/VirtualPads.h"
#include "base/Types.h"

namespace engine {
namespace automation {

class ScriptRunner {
public:
    // Touch id used for taps (kept clear of the mouse's id 0).
    static constexpr int kTouchId = 4242;

    ScriptRunner() = default;
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    bool loadFile(const std::string& path, std::string& error);
    bool loadText(const std::string& text, std::string& error);
    // The script of --shot FILE: wait `delay` seconds, save the screenshot, quit.
    bool loadShot(const std::string& file, double delay = 1.0);

    // Starts stepping with the director's frames.
    void start();
    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    // 0 when the script ran to its end, 1 when a command failed or timed out.
    int getStatus() const { return m_status; }
    const std::string& getFailure() const { return m_failure; }
    // The process exit status: the script's once it has finished, else the app's.
    int exitStatus(int appStatus) const { return m_finished ? m_status : appStatus; }

    // Replaces the default finish behaviour (report and end the director).
    void setFinishHandler(std::function<void(int status, const std::string& reason)> handler) {
        m_finishHandler = std::move(handler);
    }

    // One frame of dt seconds (called by the scheduler; public for drivers without one).
    void step(float dt);

private:
    enum class Phase { START, RELEASE };
    // Runs the current command; true when it is complete.
    bool run(const Command& command, float dt);
    // A held step with a time (a wait, a time-out) asks the main loop for a frame when it is due.
    void askForDueFrame(const Command& command);
    bool runVirtualPad(const Command& command);
    void finish(int status, const std::string& reason);
    bool fail(const Command& command, const std::string& reason);

    Script m_script;
    size_t m_next = 0;
    Phase m_phase = Phase::START;
    double m_elapsed = 0;  // in the current command
    Vec2 m_tapPoint;       // where the tap went down (it is released there a frame later)
    int m_detachedId = -1; // vpad detach: the removed pad's device id
    bool m_started = false;
    bool m_finished = false;
    int m_status = 0;
    std::string m_failure;
    std::function<void(int, const std::string&)> m_finishHandler;
    VirtualPads m_pads;  // vpad: SDL's virtual joysticks, detached when the runner goes
};

}  // namespace automation
}  // namespace engine
