// The battle screen in process: the simulator in process for the account, the arena and its live
// notifications (one login for the whole program: the account model is a process-wide singleton),
// and a game server of the streaming library's own in the test, which records every input the
// screen sends and sends the game's messages when told. The director's clock is the test's.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ArenaBattleSsfivScene.h"
#include "Records.h"
#include "ScreenFixture.h"
#include "ScreenRegistry.h"
#include "Simulator.h"
#include "User.h"
#include "WebClient.h"
#include "World.h"
#include "server/GsServer.h"

namespace battletest {

constexpr const char* kDevice = "arenabattle-test-device";
constexpr int kArena = 101;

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

class BattleFixture : public screentest::ScreenFixture {
protected:
    static sim::Simulator* Sim() {
        static sim::Simulator* simulator = [] {
            sim::Options o;
            o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
            o.bots = 0;
            o.rtmp = false;
            o.game = false;  // the test plays the game server itself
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
        ScreenFixture::TearDown();
        server.Stop();
    }

    // Logs in once and selects arena 101 of game 1.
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
        return runUntil([&] { return Arena().arenaid == kArena; }, 20);
    }
    static bool HasArena(int id) {
        auto g = std::make_unique<game_t>();
        if (!CUser::GetInstance()->GetUserGameInfo(g.get())) return false;
        for (const arena_t& a : g->arenas)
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
    int SelfId() { return World().accountOfDevice(kDevice); }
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
        }));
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
        return clock ? runUntil(there, 5) : Pump(there, 5);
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
    std::unique_ptr<arena_t> m_arena;
};

}  // namespace battletest
