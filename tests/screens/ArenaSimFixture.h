// Arena screens in process against the simulator in process: one simulator (web API and live
// server; no game servers, no RTMP) and one login for the whole test program, since the account
// model is a process-wide singleton; arena 101 of game 1 entered before each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScreenFixture.h"
#include "Simulator.h"
#include "User.h"
#include "WebClient.h"
#include "World.h"

namespace screentest {

constexpr int kArena = 101;  // the simulator's first arena of game 1, open

class ArenaSimFixture : public ScreenFixture {
protected:
    // `device`: the device the program's one login is made with.
    explicit ArenaSimFixture(const char* device) : m_device(device) {}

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

    // Logs in once and selects arena 101 of game 1 (with its live stream's address); after the
    // first time only the arena is selected again when another is.
    bool EnterArena() {
        CUser* user = CUser::GetInstance();
        if (!user->IsLogin()) {
            account::WebClient::SetEndpoint("http://127.0.0.1:" + std::to_string(Sim()->endpoints().web) + "/api");
            user->Login(m_device, "android", "100", "test", "");
            if (!runUntil([&] { return user->IsLogin() && user->GetGameCount() > 0; }, 20, kFrame)) return false;
            user->SetUserGameId(1);
            user->GetArenaListForGameFromServer(1);
            if (!runUntil([&] { return HasArena(kArena); }, 20, kFrame)) return false;
        }
        user_t self{};
        if (!user->GetUserSelfInfo(&self) || self.arenaid != kArena) user->SetUserArenaId(kArena);
        return runUntil([&] { return Arena().arenaid == kArena && Arena().liveurl[0] != 0; }, 20, kFrame);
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
    int SelfId() { return World().accountOfDevice(m_device); }

private:
    const char* m_device;
    std::unique_ptr<arena_t> m_arena;
};

}  // namespace screentest
