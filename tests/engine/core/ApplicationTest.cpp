// Application start-up: the start hook runs once before any callback, the callbacks run in order,
// frames run at the animation interval until the director ends, and a failed launch stops at once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "automation/ScriptRunner.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "render/GLView.h"
#include "TestSupport.h"

using namespace engine;
using enginetest::Log;

namespace {

Log* g_log = nullptr;

class ProbeApp : public Application {
public:
    explicit ProbeApp(bool launchOk) : m_launchOk(launchOk) {}
    void initGLContextAttrs() override {
        g_log->push_back("glattrs");
        GLContextAttrs attrs;
        attrs.depthBits = 16;
        setGLContextAttrs(attrs);
    }
    bool applicationDidFinishLaunching() override {
        g_log->push_back("launched");
        if (!m_launchOk) return false;
        Director* director = Director::getInstance();
        director->setAnimationInterval(1.0 / 120);
        Scene* scene = Scene::create();
        // Ends itself after a few frames, as leaving the first screen would.
        scene->schedule(
            [this, director](float) {
                if (++frames == 3) {
                    g_log->push_back("end");
                    director->end();
                }
            },
            "quit");
        director->runWithScene(scene);
        setExitCode(7);
        return true;
    }
    void applicationDidEnterBackground() override { g_log->push_back("background"); }
    void applicationWillEnterForeground() override { g_log->push_back("foreground"); }
    int frames = 0;

private:
    bool m_launchOk;
};

std::unique_ptr<ProbeApp> g_app;

void startHook() {
    g_log->push_back("hook");
    g_app = std::make_unique<ProbeApp>(true);
}

class ApplicationTest : public enginetest::DirectorTest {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        g_log = &log;
    }
    void TearDown() override {
        director->setAnimationInterval(1.0 / 60);
        enginetest::DirectorTest::TearDown();
        g_app.reset();
        g_log = nullptr;
    }
};

TEST_F(ApplicationTest, StartHookThenCallbacksThenFramesUntilTheDirectorEnds) {
    setStartHook(&startHook);
    EXPECT_EQ(startApplication(), 7);
    EXPECT_EQ(log, (Log{"hook", "glattrs", "launched", "end"}));
    EXPECT_EQ(Application::getGLContextAttrs().depthBits, 16);
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(g_app->frames, 3);
    EXPECT_EQ(Application::getInstance(), g_app.get());

    // Lifecycle events reach the delegate; the hook is not called a second time.
    g_app->enterBackground();
    g_app->enterForeground();
    g_app.reset();
    EXPECT_EQ(Application::getInstance(), nullptr);
    EXPECT_EQ(startApplication(), 1);  // no application any more, and no second hook call
    EXPECT_EQ(log, (Log{"hook", "glattrs", "launched", "end", "background", "foreground"}));
}

TEST_F(ApplicationTest, FailedLaunchRunsNoFrames) {
    ProbeApp app(false);
    unsigned long before = director->getTotalFrames();
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(log, (Log{"glattrs", "launched"}));
    EXPECT_EQ(director->getTotalFrames(), before);
}

// The loops under test have a tick of an hour, so every frame after the first comes from a wake-up:
// a request, an event, a script step that became due. They run without a window (headless: no
// view) and in a window (the dummy video driver: a real window and SDL's event wait).
enum class Surface { NONE, WINDOW };

std::string surfaceName(const ::testing::TestParamInfo<Surface>& info) {
    return info.param == Surface::WINDOW ? "Window" : "Headless";
}

class WakeApp : public Application {
public:
    explicit WakeApp(Surface surface) : m_surface(surface) {}
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        if (m_surface == Surface::WINDOW) {
            setenv("SDL_VIDEODRIVER", "dummy", 0);
            m_view = GLView::createWithRect("wake test", 320, 180);
            if (!m_view) return false;
            m_view->retain();
            director->setOpenGLView(m_view);
        }
        director->setAnimationInterval(3600);
        director->runWithScene(Scene::create());
        // Counts the loop's frames (the hook runs before each): frame N's work sees N.
        setFrameHook([this, director] {
            ++frames;
            if (onFrame) onFrame(frames.load());
            // A loop that never wakes is ended by the watchdog's requests, and the test fails.
            if (rescued.load()) director->end();
        });
        Application::requestFrame();  // the first frame
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    ~WakeApp() override {
        if (!m_view) return;
        Director::getInstance()->setOpenGLView(nullptr);
        m_view->end();
        m_view->release();
    }
    // Ends the run: the director ends at its next frame, asked for at once.
    static void endSoon() {
        Director::getInstance()->end();
        Application::requestFrame();
    }
    bool hasWindow() const { return m_view != nullptr; }

    std::atomic<int> frames{0};
    std::atomic<bool> rescued{false};
    std::function<void(int frame)> onFrame;

private:
    Surface m_surface;
    GLView* m_view = nullptr;
};

// Rescues a loop that does not wake on its own: after a generous deadline it marks the run as
// rescued and keeps asking for frames until the loop has ended.
class Watchdog {
public:
    explicit Watchdog(WakeApp& app) : m_thread([this, &app] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_done.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_done.load()) return;
        app.rescued = true;
        while (!m_done.load()) {
            Application::requestFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~Watchdog() { stop(); }
    void stop() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class ApplicationWakeTest : public ApplicationTest, public ::testing::WithParamInterface<Surface> {};

TEST_P(ApplicationWakeTest, RequestedFramesRunWithoutWaitingForTheTick) {
    WakeApp app(GetParam());
    app.onFrame = [](int frame) {
        if (frame == 4) WakeApp::endSoon();  // this very frame ends the director
    };
    std::atomic<bool> done{false};
    std::thread producer([&done] {
        // Pictures keep coming, as from a decoder, until the loop has ended.
        while (!done.load()) {
            Application::requestFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Watchdog watchdog(app);
    EXPECT_EQ(app.run(), 0);
    watchdog.stop();
    done = true;
    producer.join();
    EXPECT_FALSE(app.rescued.load());
    EXPECT_EQ(app.frames.load(), 4);
}

// A key pressed between frames reaches its listener at once: no frame runs before it.
TEST_P(ApplicationWakeTest, InputIsHandledAsItArrivesNotAtTheNextFrame) {
    WakeApp app(GetParam());
    std::atomic<bool> firstFrame{false};
    std::atomic<int> framesAtPress{-1};
    app.onFrame = [&firstFrame](int frame) {
        if (frame == 1) firstFrame = true;
    };
    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](EventKeyboard::KeyCode code, Event*) {
        if (code != EventKeyboard::KeyCode::KEY_D) return;
        framesAtPress = app.frames.load();
        WakeApp::endSoon();
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, -1);
    std::thread user([&] {
        // After the first frame the loop sleeps until the next tick, an hour away.
        while (!(firstFrame.load() && Application::isSleeping()) && !app.rescued.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SDL_Event press;
        SDL_zero(press);
        press.type = SDL_KEYDOWN;
        press.key.state = SDL_PRESSED;
        press.key.keysym.sym = SDLK_d;
        press.key.keysym.scancode = SDL_SCANCODE_D;
        SDL_PushEvent(&press);
    });
    Watchdog watchdog(app);
    EXPECT_EQ(app.run(), 0);
    watchdog.stop();
    user.join();
    // The ended director's purge has removed (and released) every listener, this one included.
    EXPECT_EQ(app.hasWindow(), GetParam() == Surface::WINDOW);
    EXPECT_FALSE(app.rescued.load());
    EXPECT_EQ(framesAtPress.load(), 1) << "the press waited for a frame";
}

// A script's waits end at their time: the loop wakes for them, so each wait ends on the one frame
// that runs when it is due (no tick comes in between), and what follows runs then.
TEST_P(ApplicationWakeTest, ScriptWaitsEndAtTheirTime) {
    WakeApp app(GetParam());
    std::vector<std::string> seen;  // main thread only
    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { seen.push_back("down@" + std::to_string(app.frames.load())); };
    keys->onKeyReleased = [&](EventKeyboard::KeyCode, Event*) { seen.push_back("up@" + std::to_string(app.frames.load())); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, -1);
    automation::ScriptRunner runner;
    std::string error;
    ASSERT_TRUE(runner.loadText("wait 0.05\nkeydown 127\nwait 0.1\nkeyup 127\nwait 0.02\n", error)) << error;
    runner.setFinishHandler([&seen, &app](int status, const std::string& reason) {
        seen.push_back("finished " + std::to_string(status) + reason + "@" + std::to_string(app.frames.load()));
        WakeApp::endSoon();
    });
    runner.start();
    Watchdog watchdog(app);
    EXPECT_EQ(app.run(), 0);
    watchdog.stop();
    // The ended director's purge has removed (and released) every listener, this one included.
    EXPECT_FALSE(app.rescued.load());
    EXPECT_EQ(seen, (std::vector<std::string>{"down@2", "up@3", "finished 0@4"}));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ApplicationWakeTest, ::testing::Values(Surface::NONE, Surface::WINDOW), surfaceName);

}  // namespace
