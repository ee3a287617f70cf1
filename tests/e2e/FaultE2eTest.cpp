// Faults end to end: the client headless under a script against a simulator that loses its web
// API, its live stream, the viewer's live-server link, a game session, datagrams, or restarts as a
// whole. Each case checks what the viewer sees while it lasts, that the client recovers by itself,
// and that nothing is stuck afterwards (the script runs on to its end and the client exits 0).
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;
using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class FaultE2e : public ::testing::Test {
protected:
    void Start(const e2e::SimulatorOptions& options = e2e::SimulatorOptions()) {
        sim = std::make_unique<e2e::Simulator>(options);
        ASSERT_TRUE(sim->ok());
        dir = e2e::TempDir("fault");
        device = "e2e-fault-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (char& c : device)
            if (c == '/') c = '-';
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    // The client runs on a thread of its own, so that the test can act on the simulator meanwhile.
    std::future<e2e::ClientRun> Launch(const std::string& script, double limit = 120, const e2e::StoreValues& store = {}) {
        const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
        return std::async(std::launch::async, [=] { return e2e::RunClient(api, collect, script, dev, limit, store); });
    }
    std::string Path(const std::string& f) const { return dir + "/" + f; }
    std::string Dump(const std::string& f) const { return "dump " + Path(f) + "\n"; }
    // Polls `done` every 50 ms for up to `seconds`.
    static bool Watch(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return done();
    }

    std::unique_ptr<e2e::Simulator> sim;
    std::string dir, device;
};

// --- The web API down while browsing ----------------------------------------------------------

struct WebDown {
    const char* name;
    const char* failure;  // the web_failure body, for the arena list's next two requests
};

void PrintTo(const WebDown& w, std::ostream* os) { *os << w.name; }

class WebApiDown : public FaultE2e, public ::testing::WithParamInterface<WebDown> {};

// Logged in, the arena list fails twice: the arena list screen stays empty, Back still leads to the
// main screen, and the third visit, with the API back, shows the arenas.
TEST_P(WebApiDown, TheArenaListStaysUsableAndFillsOnceTheApiIsBack) {
    Start();
    ASSERT_TRUE(sim->control("web_failure", GetParam().failure));
    const std::string visit = "scene CArenaMainScene 30\nkey 35\nscene CRegionScene 15\nuntil button_arenaregion_all 10\n";
    auto run = Launch(visit + Dump("down1.json") + "key 6\n" + visit + Dump("down2.json") + "key 6\n" + visit +
                      "until item_regionlay_0 30\n" + Dump("back.json") + "key 6\nscene CArenaMainScene 15\n");
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(Count(sim->log(), "web api: Arena/arena_list fails as asked"), 2u) << "both failures were served";
    for (const char* f : {"down1.json", "down2.json"}) {
        const auto down = LoadDump(Path(f));
        EXPECT_EQ(Text(&down, "scene"), "CRegionScene") << f;
        EXPECT_EQ(FindNode(Tree(down), "item_regionlay_0"), nullptr) << f << ": no arenas without the API";
    }
    const auto back = LoadDump(Path("back.json"));
    EXPECT_NE(FindNode(Tree(back), "item_regionlay_1"), nullptr) << "the arenas once the API answers";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WebApiDown,
    ::testing::Values(WebDown{"Status503", R"({"op":"get_arena_list","mode":"status","status":503,"count":2})"},
                      WebDown{"NotJson", R"({"op":"get_arena_list","mode":"not_json","count":2})"},
                      WebDown{"TimedOut", R"({"op":"get_arena_list","mode":"timeout","delay_ms":3600,"count":2})"}),
    [](const ::testing::TestParamInfo<WebDown>& i) { return i.param.name; });

}  // namespace
