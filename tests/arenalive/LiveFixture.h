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
#include "UiFixture.h"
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

class LiveFixture : public widgetstest::UiFixture {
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
        UiFixture::SetUp();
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
    template <typename T = engine::ui::Widget>
    T* Find(const std::string& name) {
        return dynamic_cast<T*>(engine::ui::Helper::seekNodeByName(screen, name));
    }
    bool Visible(const std::string& name) {
        auto* w = Find<engine::ui::Widget>(name);
        return w && w->isVisibleInTree();
    }
    void Key(engine::EventKeyboard::KeyCode code, bool release = true) {
        director->getEventDispatcher()->dispatchKeyboardEvent(code, true);
        if (release) director->getEventDispatcher()->dispatchKeyboardEvent(code, false);
        frames(1);
    }
    // Runs the manual clock on by `seconds`, a quarter of a second a frame.
    void Advance(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f) director->mainLoop(std::min(0.25f, seconds - t));
    }
    void Pad(int code, bool release = true) {
        engine::Controller* pad = engine::Controller::connect(0, "test pad");
        pad->receiveButton(code, true, 1);
        if (release) pad->receiveButton(code, false, 0);
        frames(1);
    }
    void Stick(int axis, float fraction) {
        engine::Controller::connect(0, "test pad")->receiveAxis(axis, fraction * 32767);
        frames(1);
    }
    // A touch begins and ends on the centre of the widget (it must be on screen).
    void Tap(const std::string& name) {
        auto* w = Find<engine::ui::Widget>(name);
        ASSERT_NE(w, nullptr) << name;
        const engine::Size size = w->getContentSize();
        const engine::Vec2 at = w->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        director->getEventDispatcher()->dispatchTouch(engine::EventTouch::EventCode::BEGAN, 7, at);
        frames(1);
        director->getEventDispatcher()->dispatchTouch(engine::EventTouch::EventCode::ENDED, 7, at);
        frames(1);
    }
    bool Focused(const std::string& name) {
        auto* w = Find<engine::ui::Widget>(name);
        return w && w->isFocused();
    }
    bool Highlighted(const std::string& name) {
        auto* w = Find<engine::ui::Widget>(name);
        return w && w->isHighlighted();
    }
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
