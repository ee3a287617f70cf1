// The application the system derives from, the native start hook, and the main loop.
//
// Start-up order: the host registers the start hook; startApplication() calls it once (it creates
// the Application object), then runs that application: initGLContextAttrs (before any view
// exists), applicationDidFinishLaunching, then frames until the director ends. The platform's
// lifecycle events reach applicationDidEnterBackground / applicationWillEnterForeground.
#pragma once

#include <chrono>
#include <functional>

namespace engine {

// Bits the window's GL context should have; asked for before the view is created.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

class Application {
public:
    static Application* getInstance();

    Application();
    virtual ~Application();

    virtual void initGLContextAttrs() {}
    // False aborts the start (run() returns 1 without running frames).
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // Runs the main loop on this thread: SDL events (keyboard, game controllers with hot-plug,
    // the mouse as a single touch, text input, window close ends the director), then one director
    // frame whenever the animation interval has passed. Returns the exit code once the director
    // has ended. Between frames the loop sleeps; input is handled as it arrives, not at the next
    // frame: in a window the loop sleeps in SDL's event wait (any event wakes it), without one it
    // sleeps a few milliseconds at a time and polls.
    int run();
    void setExitCode(int code) { m_exitCode = code; }
    int getExitCode() const { return m_exitCode; }

    // The platform's lifecycle events (SDL_APP_* on mobile targets; callable by a host).
    void enterBackground() { applicationDidEnterBackground(); }
    void enterForeground() { applicationWillEnterForeground(); }

    // Called on the main thread before each frame (automation drivers use it).
    void setFrameHook(std::function<void()> hook) { m_frameHook = std::move(hook); }

    // Any thread: something new is there to show (a decoded video picture); the main loop runs
    // its next frame now instead of at the next tick, so the picture is presented as soon as it
    // arrives. While pictures keep coming they set the pace and the tick only stands in for them.
    // A wake-up only: work for the main thread still goes through the scheduler's queue.
    static void requestFrame();
    // Main thread, from a frame: the next frame runs no later than `when` (a timed step becomes
    // due then, e.g. a script's wait). The earliest time asked for counts; it holds for the next
    // frame only, so work still waiting asks again from that frame.
    static void requestFrameAt(std::chrono::steady_clock::time_point when);
    // Any thread: the main loop sleeps between frames now (diagnostics and tests wait for it).
    static bool isSleeping();

private:
    int m_exitCode = 0;
    std::function<void()> m_frameHook;
};

// The native start hook: the host registers it; the engine calls it once, before any application
// callback. It is expected to create the Application object.
using StartHook = void (*)();
void setStartHook(StartHook hook);
// Calls the start hook (the first time only), then runs the application it created. Returns the
// process exit code (1 when there is no application).
int startApplication();

}  // namespace engine
