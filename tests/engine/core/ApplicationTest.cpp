// Application start-up: the start hook runs once before any callback, the callbacks run in order,
// frames run at the animation interval until the director ends, and a failed launch stops at once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/Application.h"
#include "base/Director.h"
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

// A picture arriving from another thread runs a frame at once: with a tick of an hour, every frame
// after the first comes from a request (a broken wake-up hangs here until the test's time-out).
class RequestApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        director->setAnimationInterval(3600);
        Scene* scene = Scene::create();
        scene->schedule(
            [this, director](float) {
                if (++frames == 4) director->end();
            },
            "count");
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    std::atomic<int> frames{0};
};

TEST_F(ApplicationTest, RequestedFramesRunWithoutWaitingForTheTick) {
    RequestApp app;
    std::atomic<bool> done{false};
    std::thread producer([&done] {
        // Pictures keep coming, as from a decoder, until the loop has ended (ending takes a frame too).
        while (!done.load()) {
            Application::requestFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(app.run(), 0);
    done = true;
    producer.join();
    EXPECT_EQ(app.frames.load(), 4);
}

}  // namespace
