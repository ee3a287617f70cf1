// The live screen in process against the simulator in process: one simulator and one login for the
// whole test program (the account model is a process-wide singleton), arena 101 entered, and for
// each test a fresh screen on a headless director whose clock the test advances frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ArenaLiveSsfivScene.h"
#include "Simulator.h"
#include "ScreenFixture.h"
#include "User.h"
#include "WebClient.h"
#include "World.h"
#include "base/Controller.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

namespace livetest {

constexpr const char* kDevice = "arenalive-test-device";
constexpr int kArena = 101;

class LiveFixture : public screentest::ScreenFixture {
protected:
    static sim::Simulator* Sim() {
        static sim::Simulator* simulator = [] {
            sim::Options o;
            o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
            o.bots = 0;
            o.rtmp = false;
            o.game = false;
            auto* s = new sim::Simulator(o);  // lives as long as the program: the login stays on it
            std::string error;
            if (!s->start(&error)) {
                ADD_FAILURE() << error;
                return static_cast<sim::Simulator*>(nullptr);
            }
            return s;
        }();
        return simulator;
    }
    sim::World& World() { return Sim()->world(); }

    void SetUp() override {
        ScreenFixture::SetUp();
        ASSERT_NE(Sim(), nullptr);
        runEmptyScene();
        ASSERT_TRUE(EnterArena());
        ResetArena();
    }

    // Logs in once and selects arena 101 of game 1; each test after the first only re-reads.
    bool EnterArena() {
        CUser* user = CUser::GetInstance();
        if (!user->IsLogin()) {
            account::WebClient::SetEndpoint("http://127.0.0.1:" + std::to_string(Sim()->endpoints().web) + "/api");
            user->Login(kDevice, "android", "100", "test", "");
            if (!runUntil([&] { return user->IsLogin() && user->GetGameCount() > 0; }, 20)) return false;
            user->SetUserGameId(1);
            user->GetArenaListForGameFromServer(1);
            if (!runUntil([&] { return HasArena(kArena); }, 20)) return false;
        }
        user_t self{};
        if (!user->GetUserSelfInfo(&self) || self.arenaid != kArena) user->SetUserArenaId(kArena);
        return runUntil([&] { return Arena().arenaid == kArena && Arena().liveurl[0] != 0; }, 20);
    }
    static bool HasArena(int id) {
        auto game = std::make_unique<game_t>();
        if (!CUser::GetInstance()->GetUserGameInfo(game.get())) return false;
        for (const arena_t& a : game->arenas)
            if (a.arenaid == id) return true;
        return false;
    }
    // A copy of the account model's current arena (zeroed when there is none).
    arena_t& Arena() {
        if (!m_arena) m_arena = std::make_unique<arena_t>();
        *m_arena = arena_t{};
        CUser::GetInstance()->GetUserArenaInfo(m_arena.get());
        return *m_arena;
    }
    // Back to an open arena with an empty queue, no battle and no refusals; the client has seen it.
    void ResetArena() {
        for (sim::LiveOp op : {sim::LiveOp::Switch, sim::LiveOp::Join, sim::LiveOp::Leave, sim::LiveOp::Support})
            World().setRefusal(op, sim::Refusal());
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
        World().setBattle(kArena, nullptr);
        World().setQueue(kArena, {});
        ASSERT_TRUE(runUntil([&] { return Arena().status == 1 && Arena().queue[0].accountid <= 0; }));
    }
    int SelfId() { return World().accountOfDevice(kDevice); }

    // A fresh screen, running.
    CArenaLiveSsfivScene* StartScreen() {
        screen = CArenaLiveSsfivScene::create();
        EXPECT_NE(screen, nullptr);
        director->replaceScene(screen);
        frames(2);
        return screen;
    }
    // A key pressed and released, then a frame.
    void Key(engine::EventKeyboard::KeyCode code) {
        Press(code);
        frames(1);
    }
    // The manual clock in coarse steps for long idle spans: a quarter of a second a frame.
    void Idle(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f) director->mainLoop(std::min(0.25f, seconds - t));
    }
    void PadKey(int code) {
        PadPress(code);
        frames(1);
    }
    bool Visible(const std::string& name) { return Shown(name); }
    std::string TextOf(const std::string& name) {
        auto* t = Find<engine::ui::Text>(name);
        return t ? t->getString() : std::string("<none>");
    }
    void Shot(const std::string& path) {
        frames(1);
        director->getOpenGLView()->saveScreenshot(path);
    }

    CArenaLiveSsfivScene* screen = nullptr;
    std::unique_ptr<arena_t> m_arena;
};

}  // namespace livetest
