// The battle screen in process: the simulator in process for the account, the arena and its live
// notifications (ArenaSimFixture), and a game server of the streaming library's own in the test,
// which records every input the screen sends and sends the game's messages when told. The
// director's clock is the test's.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ArenaBattleSsfivScene.h"
#include "ArenaSimFixture.h"
#include "Records.h"
#include "ScreenRegistry.h"
#include "server/GsServer.h"

namespace battletest {

constexpr const char* kDevice = "arenabattle-test-device";
using screentest::kArena;

using Ostrel::GsConnect;
using Ostrel::server::GsFighterInfo;
using Ostrel::server::GsInputEvent;
using Ostrel::server::GsServer;
using Ostrel::server::GsSessionId;

// A stand-in for the screens the battle hands over to: only its class name matters here.
class NamedScene : public engine::Scene {
public:
    static NamedScene* create(const char* name) {
        auto* s = new NamedScene(name);
        if (!s->init()) {
            delete s;
            return nullptr;
        }
        s->autorelease();
        return s;
    }
    const char* getTypeName() const override { return m_name; }

private:
    explicit NamedScene(const char* name) : m_name(name) {}
    const char* m_name;
};

// Accepts the screen's session (unless told to refuse) and records the pad states it sends.
class RecordingGame : public Ostrel::server::I_GsServerHandler {
public:
    int32_t OnAuthorize(const GsFighterInfo&) override { return refuseWith; }
    void OnSessionReady(GsSessionId s) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.push_back(s);
        }
        // A server that counts down the moment the session is ready (the client's Start may not
        // have returned yet).
        if (countdownOnReady) countdownOnReady->SendCountdown(s, 1, 5, 3);
    }
    void OnInput(GsSessionId, const GsInputEvent& e) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (e.kind == GsInputEvent::Pad) pads.push_back(e);
    }
    void OnBitrate(GsSessionId, int32_t) override {}
    void OnKeyFrameRequest(GsSessionId) override {}
    void OnAvc(GsSessionId, bool, bool, bool) override {}
    void OnSessionClosed(GsSessionId) override {}

    size_t padCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return pads.size();
    }
    std::vector<GsInputEvent> padsSince(size_t from) {
        std::lock_guard<std::mutex> lock(mutex);
        return from < pads.size() ? std::vector<GsInputEvent>(pads.begin() + from, pads.end()) : std::vector<GsInputEvent>();
    }
    GsSessionId session() {
        std::lock_guard<std::mutex> lock(mutex);
        return ready.empty() ? 0 : ready.back();
    }

    int32_t refuseWith = 0;                // set before the screen starts
    GsServer* countdownOnReady = nullptr;  // likewise
    std::mutex mutex;
    std::vector<GsSessionId> ready;   // mutex
    std::vector<GsInputEvent> pads;   // mutex
};

// The battle screen with its game session pointed at the test's game server.
class TestBattleScreen : public CArenaBattleSsfivScene {
public:
    static TestBattleScreen* create(int gamePort) {
        auto* s = new TestBattleScreen();
        s->m_port = gamePort;
        if (!s->init()) {
            delete s;
            return nullptr;
        }
        s->autorelease();
        return s;
    }

protected:
    bool ReadSessionInputs(streams::GameSessionInputs* in) override {
        if (!CArenaBattleScene::ReadSessionInputs(in)) return false;  // the account's own facts
        in->gsIp = "127.0.0.1";
        in->gsPort = m_port;
        in->protocol = streams::PROTOCOL_TCP;
        return true;
    }
    int ReadDecoderSetting() override { return 2; }

private:
    int m_port = 0;
};

class BattleFixture : public screentest::ArenaSimFixture {
protected:
    BattleFixture() : ArenaSimFixture(kDevice) {}

    void SetUp() override {
        ArenaSimFixture::SetUp();
        ASSERT_NE(Sim(), nullptr);
        static bool registered = [] {
            kit::RegisterScreen("CArenaLiveSsfivScene", [] { return static_cast<engine::Scene*>(NamedScene::create("CArenaLiveSsfivScene")); });
            kit::RegisterScreen("ArenaBattleClose", [] { return static_cast<engine::Scene*>(NamedScene::create("ArenaBattleClose")); });
            return true;
        }();
        (void)registered;
        ASSERT_TRUE(server.Start(GsServer::Options{}, &game));
        runEmptyScene();
        ASSERT_TRUE(EnterArena());
        other = World().accountOfDevice("arenabattle-test-other");
        if (other <= 0) {
            sim::LoginReply reply;
            World().login("arenabattle-test-other", true, &reply);
            other = World().accountOfDevice("arenabattle-test-other");
        }
        ASSERT_GT(other, 0);
        World().setArenaFields(kArena, [](sim::Arena& a) { a.status = 1; });
        SetBattle(NextBattleId(), true, true);
    }
    void TearDown() override {
        ArenaSimFixture::TearDown();
        server.Stop();
    }

    static int NextBattleId() {
        static int id = 7000;
        return ++id;
    }
    // A running battle with the viewer as P1 (when `meP1`) and the other account as P2 (when
    // `withP2`); returns once the client has seen it.
    void SetBattle(int id, bool meP1, bool withP2) {
        sim::Battle b;
        b.id = id;
        b.phase = 1;
        b.fighters[0].accountId = meP1 ? SelfId() : 0;
        b.fighters[0].state = meP1 ? 0 : -1;
        b.fighters[1].accountId = withP2 ? other : 0;
        b.fighters[1].state = withP2 ? 0 : -1;
        World().setBattle(kArena, &b);
        ASSERT_TRUE(runUntil([&] {
            const arena_t& a = Arena();
            return a.battleid == id && a.players[0].accountid == b.fighters[0].accountId &&
                   a.players[1].accountid == b.fighters[1].accountId;
        }, 5, kFrame));
    }

    // Runs frames without moving the manual clock until `done` (work of other threads arrives).
    bool Pump(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            director->mainLoop(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // A fresh battle screen, entered, its game session ready at the test's server.
    TestBattleScreen* StartScreen() {
        screen = TestBattleScreen::create(server.Port());
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        const size_t sessions = game.ready.size();
        Run(screen);
        EXPECT_TRUE(Pump([&] { return game.session() != 0 && game.ready.size() > sessions; })) << "the game session";
        return screen;
    }
    // The running scene is of that class and no transition runs; `clock`: frames advance the
    // clock (a slide-in needs it), else they do not.
    bool OnScreen(const char* typeName, bool clock = true) {
        auto there = [&] {
            return Running() && std::string(Running()->getTypeName()) == typeName && !director->isTransitionRunning() && !director->getNextScene();
        };
        return clock ? runUntil(there, 5, kFrame) : Pump(there, 5);
    }
    // The pad states the game received after the first `from`, waiting for at least `atLeast`.
    std::vector<GsInputEvent> PadsAfter(size_t from, size_t atLeast) {
        Pump([&] { return game.padCount() >= from + atLeast; }, 5);
        return game.padsSince(from);
    }

    RecordingGame game;
    GsServer server;
    TestBattleScreen* screen = nullptr;
    int other = 0;
};

}  // namespace battletest
