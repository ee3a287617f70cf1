#include "app/Application.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/SdlInput.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "render/GLView.h"

namespace engine {

namespace {
Application* g_application = nullptr;
GLContextAttrs g_glContextAttrs;
StartHook g_startHook = nullptr;
bool g_startHookCalled = false;

// The main loop's wake-up. requestFrame sets the flag under the lock; a loop sleeping on the
// condition variable is notified, a loop sleeping in SDL's event wait (a window) gets a wake event
// pushed into SDL's queue, at most one outstanding at a time.
std::mutex g_wakeMutex;
std::condition_variable g_wake;
bool g_frameRequested = false;  // guarded by g_wakeMutex
bool g_waitsOnSdl = false;      // guarded by g_wakeMutex: the loop sleeps in SDL_WaitEventTimeout
bool g_frameAtSet = false;      // guarded by g_wakeMutex
std::chrono::steady_clock::time_point g_frameAt;  // guarded by g_wakeMutex: requestFrameAt's time
std::atomic<bool> g_wakePushed{false};  // a wake event is in (or on its way into) SDL's queue
std::atomic<Uint32> g_wakeEventType{0};  // registered with SDL once; 0: none
std::atomic<bool> g_sleeping{false};     // the loop is in one of its waits
// Without a window the loop polls input at least this often (controllers are read by polling).
constexpr double kMaxSleepUs = 8000;

Uint32 WakeEventType() {
    static const Uint32 type = [] {
        const Uint32 t = SDL_RegisterEvents(1);
        return t == static_cast<Uint32>(-1) ? 0u : t;
    }();
    return type;
}

struct WakeState {
    bool requested = false;
    bool frameAtSet = false;
    std::chrono::steady_clock::time_point frameAt;
};

// What asks for a frame; `waitsOnSdl` tells requestFrame how to wake the sleep that follows.
WakeState PeekWake(bool waitsOnSdl) {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_waitsOnSdl = waitsOnSdl;
    return {g_frameRequested, g_frameAtSet, g_frameAt};
}

void ClearWake() {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_frameRequested = false;
    g_frameAtSet = false;
}
}  // namespace

void Application::requestFrame() {
    bool push = false;
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_frameRequested = true;
        push = g_waitsOnSdl;
    }
    g_wake.notify_one();
    const Uint32 type = g_wakeEventType.load();
    if (push && type != 0 && !g_wakePushed.exchange(true)) {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        if (SDL_PushEvent(&event) != 1) g_wakePushed = false;
    }
}

bool Application::isSleeping() { return g_sleeping.load(); }

void Application::requestFrameAt(std::chrono::steady_clock::time_point when) {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    if (!g_frameAtSet || when < g_frameAt) g_frameAt = when;
    g_frameAtSet = true;
}

Application* Application::getInstance() { return g_application; }

Application::Application() { g_application = this; }

Application::~Application() {
    if (g_application == this) g_application = nullptr;
}

void Application::setGLContextAttrs(const GLContextAttrs& attrs) { g_glContextAttrs = attrs; }

GLContextAttrs Application::getGLContextAttrs() { return g_glContextAttrs; }

int Application::run() {
    // Events (and controllers when the machine has the devices); the view brings up video itself.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL events failed to initialise (%s); running without input.\n", SDL_GetError());
    }
    bool haveControllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    Director* director = Director::getInstance();
    director->setTextInputStateHook([](bool active) {
        if (active)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    });

    {
        // A time asked for by an earlier run's frames is not this run's.
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_frameAtSet = false;
    }
    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        director->setTextInputStateHook(nullptr);
        return 1;
    }

    // SDL turns text input on with the video; it stays on only while a text field wants it.
    if (!director->isTextInputActive()) SDL_StopTextInput();

    SdlInput input;
    if (haveControllers) input.openAttachedControllers();

    g_wakeEventType = WakeEventType();
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    bool pictureDriven = false;  // the last frame ran for a requested picture
    while (!director->isEnded()) {
        auto handle = [this, &input](const SDL_Event& event) {
            if (event.type == g_wakeEventType.load() && event.type != 0) {
                g_wakePushed = false;  // only there to end the wait
                return;
            }
            switch (event.type) {
                case SDL_APP_DIDENTERBACKGROUND: enterBackground(); break;
                case SDL_APP_WILLENTERFOREGROUND: enterForeground(); break;
                default: input.handleEvent(event); break;
            }
        };
        // A window's view polls so it can follow resizes first; otherwise we poll ourselves.
        GLView* view = director->getOpenGLView();
        const bool window = view && !view->isHeadless() && view->isOpen();
        const bool sleepInSdl = window && SDL_WasInit(SDL_INIT_EVENTS) != 0;
        if (window) {
            view->pollEvents(handle);
        } else {
            SDL_Event event;
            while (SDL_PollEvent(&event)) handle(event);
        }
        Clock::time_point now = Clock::now();
        double interval = director->getAnimationInterval();
        // While requested frames set the pace, the tick waits half an interval longer, so that it
        // stands in for a late picture instead of drawing just before it.
        const double tick = pictureDriven ? interval * 1.5 : interval;
        Clock::time_point due = last + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(tick));
        const WakeState wake = PeekWake(sleepInSdl);
        if (wake.frameAtSet && wake.frameAt < due) due = wake.frameAt;
        if (!wake.requested && now < due) {
            // Sleep until the frame is due, or until something wakes the loop. No spinning: an
            // idle screen must cost (almost) nothing, and a wake-up a fraction of a millisecond
            // late costs no frame.
            const double waitUs = std::chrono::duration<double, std::micro>(due - now).count();
            g_sleeping = true;
            if (sleepInSdl) {
                // Any input event ends SDL's wait at once, as does requestFrame's wake event. The
                // event stays queued: the view's poll above takes it.
                const double ms = std::ceil(waitUs / 1000.0);
                SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(ms, 1e9)));
            } else {
                std::unique_lock<std::mutex> lock(g_wakeMutex);
                g_wake.wait_for(lock, std::chrono::microseconds(static_cast<long long>(std::min(waitUs, kMaxSleepUs)) + 1),
                                [] { return g_frameRequested; });
            }
            g_sleeping = false;
            continue;
        }
        ClearWake();
        pictureDriven = wake.requested;
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        if (m_frameHook) {
            auto hook = m_frameHook;
            hook();
        }
        director->mainLoop(static_cast<float>(elapsed));
    }
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_waitsOnSdl = false;
    }
    if (const Uint32 type = g_wakeEventType.load()) SDL_FlushEvent(type);
    g_wakePushed = false;

    input.closeControllers();
    Controller::disconnectAll();
    director->setTextInputStateHook(nullptr);
    if (haveControllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return m_exitCode;
}

void setStartHook(StartHook hook) { g_startHook = hook; }

int startApplication() {
    if (g_startHook && !g_startHookCalled) {
        g_startHookCalled = true;
        g_startHook();
    }
    Application* app = Application::getInstance();
    if (!app) return 1;
    return app->run();
}

}  // namespace engine
