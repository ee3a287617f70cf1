// The live screen in process against the simulator in process (ArenaSimFixture): arena 101 entered
// and reset, and for each test a fresh screen on a headless director whose clock the test advances
// frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ArenaLiveSsfivScene.h"
#include "ArenaSimFixture.h"
#include "base/Controller.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

namespace livetest {

constexpr const char* kDevice = "arenalive-test-device";
using screentest::kArena;

class LiveFixture : public screentest::ArenaSimFixture {
protected:
    LiveFixture() : ArenaSimFixture(kDevice) {}

    void SetUp() override {
        ArenaSimFixture::SetUp();
        ASSERT_NE(Sim(), nullptr);
        runEmptyScene();
        ASSERT_TRUE(EnterArena());
        ResetArena();
    }

    // Back to an open arena with an empty queue, no battle and no refusals; the client has seen it.
    void ResetArena() {
        for (sim::LiveOp op : {sim::LiveOp::Switch, sim::LiveOp::Join, sim::LiveOp::Leave, sim::LiveOp::Support})
            World().setRefusal(op, sim::Refusal());
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
        World().setBattle(kArena, nullptr);
        World().setQueue(kArena, {});
        ASSERT_TRUE(runUntil([&] { return Arena().status == 1 && Arena().queue[0].accountid <= 0; }, 5, kFrame));
    }
    // A fresh screen, running.
    CArenaLiveSsfivScene* StartScreen() {
        screen = CArenaLiveSsfivScene::create();
        EXPECT_NE(screen, nullptr);
        director->replaceScene(screen);
        frames(2, kFrame);
        return screen;
    }
    // A key pressed and released, then a frame.
    void Key(engine::EventKeyboard::KeyCode code) {
        Press(code);
        frames(1, kFrame);
    }
    // The manual clock in coarse steps for long idle spans: a quarter of a second a frame.
    void Idle(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f) director->mainLoop(std::min(0.25f, seconds - t));
    }
    void PadKey(int code) {
        PadPress(code);
        frames(1, kFrame);
    }
    bool Visible(const std::string& name) { return Shown(name); }
    std::string TextOf(const std::string& name) {
        auto* t = Find<engine::ui::Text>(name);
        return t ? t->getString() : std::string("<none>");
    }
    void Shot(const std::string& path) {
        frames(1, kFrame);
        director->getOpenGLView()->saveScreenshot(path);
    }

    CArenaLiveSsfivScene* screen = nullptr;
};

}  // namespace livetest
