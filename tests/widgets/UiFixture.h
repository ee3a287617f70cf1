// A headless 1280x720 director for widget and screen tests, with the app's resource folders on the
// search path; each test ends the director so nothing leaks into the next one.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "2d/Scene.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"

namespace widgetstest {

class UiFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 30;
    engine::Director* director = engine::Director::getInstance();

    void SetUp() override {
        if (!director->getOpenGLView()) {
            engine::GLView* view = engine::GLView::createHeadless(1280, 720);
            ASSERT_NE(view, nullptr);
            view->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
            director->setOpenGLView(view);
        }
        director->setDesignResolutionSize(engine::Size(1280, 720));
        director->startAnimation();
        // The build's resource folder: generated pictures and a copy of res/.
        for (const char* dir : {ARENA_TEST_GENERATED_RES})
            engine::FileUtils::getInstance()->addSearchPath(dir);
    }
    void TearDown() override {
        director->startAnimation();
        director->end();
        director->mainLoop(0);
    }
    engine::Scene* runEmptyScene() {
        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(0);
        return scene;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) director->mainLoop(kFrame);
    }
    // Runs frames until `done` holds (true) or a few seconds passed (false); for work done by other
    // threads, which no manual clock can hurry.
    bool runUntil(const std::function<bool()>& done, double seconds = 5) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            director->mainLoop(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

}  // namespace widgetstest
