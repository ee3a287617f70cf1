#include "app/Application.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The main loop's wake-up: requestFrame sets the flag under the lock and notifies; the loop waits
// on it between ticks.
std::mutex g_wakeMutex;
std::condition_variable g_wake;
bool g_frameRequested = false;  // guarded by g_wakeMutex
// The longest sleep between two polls of input events (a long animation interval still polls).
constexpr double kMaxSleepUs = 8000;

bool TakeFrameRequest() {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    const bool requested = g_frameRequested;
    g_frameRequested = false;
    return requested;
}
}  // namespace

void Application::requestFrame() {
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_frameRequested = true;
    }
    g_wake.notify_one();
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

    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        director->setTextInputStateHook(nullptr);
        return 1;
    }

    // SDL turns text input on with the video; it stays on only while a text field wants it.
    if (!director->isTextInputActive()) SDL_StopTextInput();

    SdlInput input;
    if (haveControllers) input.openAttachedControllers();

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    bool pictureDriven = false;  // the last frame ran for a requested picture
    while (!director->isEnded()) {
        auto handle = [this, &input](const SDL_Event& event) {
            switch (event.type) {
                case SDL_APP_DIDENTERBACKGROUND: enterBackground(); break;
                case SDL_APP_WILLENTERFOREGROUND: enterForeground(); break;
                default: input.handleEvent(event); break;
            }
        };
        // A window's view polls so it can follow resizes first; otherwise we poll ourselves.
        GLView* view = director->getOpenGLView();
        if (view && !view->isHeadless() && view->isOpen()) {
            view->pollEvents(handle);
        } else {
            SDL_Event event;
            while (SDL_PollEvent(&event)) handle(event);
        }
        Clock::time_point now = Clock::now();
        double elapsed = std::chrono::duration<double>(now - last).count();
        double interval = director->getAnimationInterval();
        // While requested frames set the pace, the tick waits half an interval longer, so that it
        // stands in for a late picture instead of drawing just before it.
        const double due = pictureDriven ? interval * 1.5 : interval;
        const bool requested = TakeFrameRequest();
        if (!requested && elapsed < due) {
            // Sleep until the tick is due or a request cuts it short, at most a few milliseconds at
            // a time so that input keeps being polled. No spinning: an idle screen must cost
            // (almost) nothing, and a wake-up a fraction of a millisecond late costs no frame.
            const double waitUs = std::min((due - elapsed) * 1e6, kMaxSleepUs);
            std::unique_lock<std::mutex> lock(g_wakeMutex);
            g_wake.wait_for(lock, std::chrono::microseconds(static_cast<long long>(waitUs) + 1),
                            [] { return g_frameRequested; });
            continue;
        }
        pictureDriven = requested;
        last = now;
        if (m_frameHook) {
            auto hook = m_frameHook;
            hook();
        }
        director->mainLoop(static_cast<float>(elapsed));
    }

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
