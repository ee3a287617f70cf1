// Faults end to end: the client headless under a script against a simulator that loses its web
// API, its live stream, the viewer's live-server link, a game session, datagrams, or restarts as a
// whole. Each case checks what the viewer sees while it lasts, that the client recovers by itself,
// and that nothing is stuck afterwards (the script runs on to its end and the client exits 0).
#include <signal.h>

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "E2eSupport.h"
#include "LatencyLogFile.h"

namespace {

using e2e::FindNode;
using e2e::Flag;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;
using namespace std::chrono_literals;

// From the main screen into arena 101's live screen (the first game's first arena).
const char* const kIntoArena101 =
    "scene CArenaMainScene 30\nkey 35\nscene CRegionScene 15\nuntil item_regionlay_0 15\nwait 0.5\nkey 35\n"
    "scene CArenaLiveSsfivScene 20\n";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class FaultE2e : public e2e::ClientTest {
protected:
    void Start(const e2e::SimulatorOptions& options = e2e::SimulatorOptions()) { StartSimulator(options, "fault"); }
    // The simulator's fights with their live streams.
    void StartStreaming() {
        e2e::SimulatorOptions o;
        o.game = true;
        o.rtmp = true;
        Start(o);
    }
    // The client on a thread of its own with its latency log at `latency`, for up to 240 s.
    std::future<e2e::ClientRun> LaunchLogged(const std::string& script, const std::string& latency) {
        e2e::ClientOptions c;
        c.limitSeconds = 240;
        c.extraArgs = {"--latency-log", latency};
        const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
        return std::async(std::launch::async, [=] { return e2e::RunClientWith(api, collect, script, dev, c); });
    }
    // The client runs on a thread of its own, so that the test can act on the simulator meanwhile;
    // recoveries take long, so its runs may too.
    std::future<e2e::ClientRun> Launch(const std::string& script, double limit = 120, const e2e::StoreValues& store = {}) {
        return ClientTest::Launch(script, limit, store);
    }
};

// --- The web API down while browsing ----------------------------------------------------------

struct WebDown {
    const char* name;
    const char* failure;  // the web_failure body, for the arena list's next two requests
};

void PrintTo(const WebDown& w, std::ostream* os) { *os << w.name; }

class WebApiDown : public FaultE2e, public ::testing::WithParamInterface<WebDown> {};

// Logged in, the arena list fails twice: the arena list screen stays empty and says so in its tips
// dialog, Back closes it and Back again leads to the main screen, and the third visit, with the API
// back, shows the arenas.
TEST_P(WebApiDown, TheArenaListStaysUsableAndFillsOnceTheApiIsBack) {
    Start();
    ASSERT_TRUE(sim->control("web_failure", GetParam().failure));
    const std::string visit = "scene CArenaMainScene 30\nkey 35\nscene CRegionScene 15\nuntil button_arenaregion_all 10\n";
    const std::string told = "until dialog_regionscene_tips 15\n";
    auto run = Launch(visit + told + Dump("down1.json") + "key 6\nkey 6\n" + visit + told + Dump("down2.json") +
                      "key 6\nkey 6\n" + visit +
                      "until item_regionlay_0 30\n" + Dump("back.json") + "key 6\nscene CArenaMainScene 15\n");
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(Count(sim->log(), "web api: Arena/arena_list fails as asked"), 2u) << "both failures were served";
    for (const char* f : {"down1.json", "down2.json"}) {
        const auto down = LoadDump(Path(f));
        EXPECT_EQ(Text(&down, "scene"), "CRegionScene") << f;
        EXPECT_EQ(FindNode(Tree(down), "item_regionlay_0"), nullptr) << f << ": no arenas without the API";
        const rapidjson::Value* tips = FindNode(Tree(down), "dialog_regionscene_tips");
        ASSERT_NE(tips, nullptr) << f;
        EXPECT_FALSE(Text(FindNode(*tips, "text_arenadialog_content"), "text").empty()) << f << ": the failure's text";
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

// --- The live stream lost while a viewer watches ------------------------------------------------

using latencyfile::PresentedTimes;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HaveNginx() { return std::filesystem::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so"); }

// The pid of the latest nginx the simulator started (its log says so), 0 before one.
int LatestNginx(const std::string& simLog) {
    const std::string mark = "nginx started (pid ";
    const size_t at = simLog.rfind(mark);
    return at == std::string::npos ? 0 : std::atoi(simLog.c_str() + at + mark.size());
}

enum class Outage { PublisherPaused, NginxKilled };

void PrintTo(Outage o, std::ostream* os) { *os << (o == Outage::PublisherPaused ? "PublisherPaused" : "NginxKilled"); }

class LiveOutage : public FaultE2e, public ::testing::WithParamInterface<Outage> {};

// While arena 101's stream is away the live screen says the picture is reconnecting; once the
// stream is back the pictures come again without the viewer doing anything and the tip goes.
// The time from the stream's return to the first picture is printed (the figure of the claim
// "within 2 s"; the test itself only waits for the state, with room for a loaded machine).
TEST_P(LiveOutage, TheReconnectingTipShowsAndThePictureComesBackByItself) {
    if (!HaveNginx()) GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
    StartStreaming();
    if (HasFatalFailure()) return;
    const std::string latency = Path("latency.csv");
    auto run = LaunchLogged(std::string(kIntoArena101) + "until sprite_arenalive_video 60\n" +
                                "until panel_arenalivessfiv_reconnect 90\n" + Dump("gone.json") +
                                "until sprite_arenalivessfiv_closetip 150\n" + Dump("back.json"),
                            latency);
    ASSERT_TRUE(Watch([&] { return PresentedTimes(latency).size() >= 64; }, 90)) << "the viewer watches the fight";

    int64_t returnedUs = 0;  // when the stream could be had again
    if (GetParam() == Outage::PublisherPaused) {
        ASSERT_TRUE(sim->control("publisher", R"({"arena_id":101,"pause_ms":10000})"));
        returnedUs = NowUs() + 10000000;
    } else {
        const int nginx = LatestNginx(sim->log());
        ASSERT_GT(nginx, 0);
        // Down for longer than the tip waits: the simulator would have it back within a moment.
        ASSERT_TRUE(sim->control("nginx", R"({"restart_delay_ms":5000})"));
        ASSERT_EQ(kill(-nginx, SIGKILL), 0);  // its whole group, the workers with it
        ASSERT_TRUE(Watch([&] { return LatestNginx(sim->log()) != nginx; }, 60)) << "the simulator starts nginx again";
        returnedUs = NowUs();
    }
    // Pictures again after the return, for a while (the tip is checked once a second).
    ASSERT_TRUE(Watch([&] {
        int64_t first = 0, last = 0;
        for (int64_t t : PresentedTimes(latency))
            if (t > returnedUs) last = t, first = first ? first : t;
        return first && last - first > 3000000;
    }, 90)) << "the pictures came back";
    ASSERT_TRUE(sim->control("arena", R"({"arena_id":101,"status":3})")) << "lets the script end";
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;

    const auto gone = LoadDump(Path("gone.json"));
    EXPECT_EQ(Text(FindNode(Tree(gone), "text_arenalivessfiv_reconnect"), "text"),
              e2e::StringTableText("arenalive_reconnecting"));
    const auto back = LoadDump(Path("back.json"));
    EXPECT_EQ(Text(&back, "scene"), "CArenaLiveSsfivScene");
    EXPECT_FALSE(Flag(FindNode(Tree(back), "panel_arenalivessfiv_reconnect"), "visible")) << "the tip went";
    EXPECT_TRUE(Flag(FindNode(Tree(back), "sprite_arenalive_video"), "visible"));
    int64_t before = 0, after = 0;
    for (int64_t t : PresentedTimes(latency)) {
        if (t <= returnedUs) before = t;
        else if (!after) after = t;
    }
    std::printf("live outage: last picture %.1f s before the stream's return, the first %.2f s after it\n",
                (returnedUs - before) / 1e6, (after - returnedUs) / 1e6);
    RecordProperty("picture_back_ms", static_cast<int>((after - returnedUs) / 1000));
}

INSTANTIATE_TEST_SUITE_P(Streams, LiveOutage, ::testing::Values(Outage::PublisherPaused, Outage::NginxKilled),
                         [](const ::testing::TestParamInfo<Outage>& i) {
                             return i.param == Outage::PublisherPaused ? "PublisherPaused" : "NginxKilled";
                         });

// The live stream's picture size changes mid-stream: the publisher comes back at 320x180 on the same
// stream, then at 1280x720 again, as an encoder restarted at another size would. The client follows
// each new size: the small pictures show the fight (its ground and sky keep their colours in a
// screenshot), not a mess decoded with the old size's header, and back at the fight's own size the
// stamps read back again. Each phase shows pictures without a gap of more than the handover.
TEST_F(FaultE2e, TheLivePictureFollowsTheStreamsSizeChanges) {
    if (!HaveNginx()) GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
    StartStreaming();
    if (HasFatalFailure()) return;
    const std::string latency = Path("latency.csv");
    std::string script = std::string(kIntoArena101) + "until sprite_arenalive_video 60\n";
    for (const char* phase : {"big", "small", "back"})
        script += "await " + Path(std::string("go-") + phase) + " 120\nshot " + Path(std::string(phase) + ".png") + "\n";
    auto run = LaunchLogged(script, latency);
    ASSERT_TRUE(Watch([&] { return PresentedTimes(latency).size() >= 64; }, 90)) << "the viewer watches the fight";

    // Pictures presented after `since` for at least `forUs`, stamps readable or not.
    auto flowing = [&](int64_t since, int64_t forUs, bool readable) {
        int64_t first = 0, last = 0;
        for (const latencyfile::Picture& p : latencyfile::Pictures(latency))
            if (p.presentedUs > since && (!readable || p.captureUs > 0)) last = p.presentedUs, first = first ? first : p.presentedUs;
        return first && last - first > forUs;
    };
    auto go = [&](const char* phase) {
        std::ofstream(Path(std::string("go-") + phase)) << "go";
        return Watch([&] { return Exists(std::string(phase) + ".png"); }, 60);
    };
    ASSERT_TRUE(go("big"));
    struct Step {
        const char* body;
        const char* logged;  // the simulator's line once it publishes at that size
        const char* phase;
        bool readable;       // the stamps can be read at that size
    } const steps[] = {{R"({"arena_id":101,"width":320,"height":180})", "(320x180)", "small", false},
                       {R"({"arena_id":101,"width":0,"height":0})", "(1280x720)", "back", true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.phase);
        const size_t before = Count(sim->log(), s.logged);
        ASSERT_TRUE(sim->control("publisher", s.body));
        ASSERT_TRUE(Watch([&] { return Count(sim->log(), s.logged) > before; }, 60)) << "published at the new size";
        const int64_t switchedUs = NowUs();
        ASSERT_TRUE(Watch([&] { return flowing(switchedUs, 2000000, s.readable); }, 60)) << "pictures at the new size";
        ASSERT_TRUE(go(s.phase));
    }
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;

    // Flat places of the fight the overlay leaves free: the ground twice, the sky above the fighters.
    const int places[][2] = {{560, 630}, {720, 630}, {640, 120}};
    auto colours = [&](const char* phase) {
        std::vector<std::array<int, 3>> out;
        SDL_Surface* shot = IMG_Load(Path(std::string(phase) + ".png").c_str());
        SDL_Surface* rgba = shot ? SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (shot) SDL_FreeSurface(shot);
        if (!rgba) return out;
        for (const auto& p : places) {
            const uint8_t* px = static_cast<const uint8_t*>(rgba->pixels) + p[1] * rgba->pitch + p[0] * 4;
            out.push_back({px[0], px[1], px[2]});
        }
        SDL_FreeSurface(rgba);
        return out;
    };
    const auto big = colours("big");
    ASSERT_EQ(big.size(), 3u);
    for (const char* phase : {"small", "back"}) {
        const auto seen = colours(phase);
        ASSERT_EQ(seen.size(), 3u) << phase;
        for (size_t i = 0; i < seen.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(seen[i][ch], big[i][ch], 24) << phase << " at " << places[i][0] << "," << places[i][1];
    }
    // No gap between two presented pictures longer than a handover from the first switch on.
    std::vector<int64_t> times = PresentedTimes(latency);
    std::sort(times.begin(), times.end());
    int64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    std::printf("size changes: longest gap between pictures %.2f s\n", longest / 1e6);
    EXPECT_LT(longest, 3000000) << "the picture froze";
}

// --- The game session lost mid-battle -------------------------------------------------------------

// From arena 101's live screen into its battle: sign up and be called (no bots: at once).
const char* const kIntoBattle =
    "until button_arenalivessfiv_left_signup 10\nkey 35\nscene CArenaBattleSsfivScene 30\n"
    "until panel_arenabattlessfiv_count 25\n";

// The pad report count of arena 101's P1 when the battle runs for this device's account, else -1.
int P1PadCount(const e2e::Simulator& sim, const std::string& device) {
    rapidjson::Document d;
    d.Parse(sim.get("state").c_str());
    if (!d.IsObject() || !d.HasMember("accounts") || !d.HasMember("arenas")) return -1;
    int me = 0;
    for (const auto& a : d["accounts"].GetArray())
        if (a.HasMember("device_id") && a["device_id"].IsString() && a["device_id"].GetString() == device) me = a["id"].GetInt();
    for (const auto& a : d["arenas"].GetArray()) {
        if (a["id"].GetInt() != 101 || !a.HasMember("battle") || !a["battle"].HasMember("fighters")) continue;
        const auto& f = a["battle"]["fighters"];
        if (f.Size() >= 1 && f[0]["account_id"].GetInt() == me && f[0].HasMember("pad")) return f[0]["pad"]["count"].GetInt();
    }
    return -1;
}

struct Transport {
    const char* name;
    long long protocol;  // the client's setting: 0 TCP, 1 UDP
};

void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class GameSessionLost : public FaultE2e, public ::testing::WithParamInterface<Transport> {};

using latencyfile::MarkTimes;

// The game server's session cut while the viewer plays (over TCP and over UDP): the battle screen
// leaves by itself for a new live screen, and the battle screen's input and timers are gone with it
// (keys on the live screen move the live screen's focus, not the game's pad). The time from the cut
// to the new live screen (its stream's start) is printed.
TEST_P(GameSessionLost, BackOnANewLiveScreenWithTheBattlesInputGone) {
    e2e::SimulatorOptions o;
    o.game = true;
    o.extraArgs = {"--countdown", "1", "--round", "120", "--kick-after-ms", "120000"};
    Start(o);
    if (HasFatalFailure()) return;
    const std::string latency = Path("latency.csv");
    e2e::ClientOptions c;
    c.limitSeconds = 120;
    c.store = {{"protocol", GetParam().protocol}};
    c.extraArgs = {"--latency-log", latency};
    const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
    const std::string script = std::string(kIntoArena101) + kIntoBattle + "keydown 127\nwait 0.3\nkeyup 127\n" +
                               "scene CArenaLiveSsfivScene 30\nuntil button_arenalivessfiv_left_signup 10\n" +
                               Dump("live.json") + "key 29\nkey 29\nwait 0.5\n" + Dump("moved.json");
    auto run = std::async(std::launch::async, [=] { return e2e::RunClientWith(api, collect, script, dev, c); });
    ASSERT_TRUE(Watch([&] { return P1PadCount(*sim, device) >= 2; }, 90)) << "the client plays";
    const int64_t cutUs = NowUs();
    ASSERT_TRUE(sim->control("game", R"({"arena_id":101,"message":"drop"})"));
    const int padsAtDrop = P1PadCount(*sim, device);
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const auto live = LoadDump(Path("live.json"));
    EXPECT_EQ(Text(&live, "scene"), "CArenaLiveSsfivScene");
    const auto moved = LoadDump(Path("moved.json"));
    EXPECT_TRUE(Flag(FindNode(Tree(moved), "button_arenalivessfiv_left_records"), "focused"))
        << "the keys reach the live screen";
    EXPECT_LE(P1PadCount(*sim, device), padsAtDrop) << "no pad state after the session was cut";
    int64_t liveAt = 0;
    for (int64_t t : MarkTimes(latency, "live_enter"))
        if (t > cutUs && !liveAt) liveAt = t;
    ASSERT_GT(liveAt, 0) << "the new live screen started its stream";
    std::printf("game session cut (%s): a new live screen %.2f s after the cut\n", GetParam().name, (liveAt - cutUs) / 1e6);
    RecordProperty("live_screen_ms", static_cast<int>((liveAt - cutUs) / 1000));
}

INSTANTIATE_TEST_SUITE_P(Transports, GameSessionLost,
                         ::testing::Values(Transport{"Tcp", 0}, Transport{"Udp", 1}),
                         [](const ::testing::TestParamInfo<Transport>& i) { return i.param.name; });

// --- Datagrams of the game stream lost ------------------------------------------------------------

// 10 % of the game server's datagrams lost for 5 s while the viewer plays over UDP: the client asks
// for key frames, its statistics lower the bitrate, and the pictures flow again once the loss ends.
// The time from the loss's end to the next picture is printed (the figure of "within 1 s").
TEST_F(FaultE2e, TenPercentDatagramLossLowersTheBitrateAndThePictureRecovers) {
    e2e::SimulatorOptions o;
    o.game = true;
    o.extraArgs = {"--countdown", "1", "--round", "120", "--kick-after-ms", "120000"};
    Start(o);
    if (HasFatalFailure()) return;
    const std::string latency = Path("latency.csv");
    e2e::ClientOptions c;
    c.limitSeconds = 180;
    c.store = {{"protocol", 1}};
    c.extraArgs = {"--latency-log", latency};
    const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
    auto run = std::async(std::launch::async, [=] {
        return e2e::RunClientWith(api, collect,
                                  std::string(kIntoArena101) + kIntoBattle +
                                      "keydown 127\nwait 0.3\nkeyup 127\n" +
                                      // Down held: blocking, so that the computer's fighter cannot end it early.
                                      "keydown 142\nuntil arenabattlessfiv_gameover 120\nkeyup 142\n" +
                                      "scene CArenaLiveSsfivScene 30\n",
                                  dev, c);
    });
    ASSERT_TRUE(Watch([&] { return P1PadCount(*sim, device) >= 2 && PresentedTimes(latency).size() >= 64; }, 90))
        << "the client plays and sees the game";
    ASSERT_TRUE(sim->control("game_loss", R"({"percent":10,"ms":5000})"));
    const int64_t endUs = NowUs() + 5000000;
    rapidjson::Document loss;
    ASSERT_TRUE(Watch([&] {
        loss.Parse(sim->get("game_loss").c_str());
        return loss.IsObject() && loss.HasMember("active") && !loss["active"].GetBool();
    }, 30));
    EXPECT_GT(loss["dropped"].GetInt64(), 0);
    EXPECT_GT(loss["key_frame_requests"].GetInt64(), 0) << "the client asked for key frames";
    EXPECT_TRUE(Watch([&] { return sim->log().find("asks for 1024 kbit/s") != std::string::npos; }, 30))
        << "the statistics lowered the bitrate from 2048";
    ASSERT_TRUE(Watch([&] {
        int64_t first = 0, last = 0;
        for (int64_t t : PresentedTimes(latency))
            if (t > endUs) last = t, first = first ? first : t;
        return first && last - first > 2000000;
    }, 60)) << "the pictures flow after the loss; " << sim->get("game_loss") << "\n" << sim->log();
    ASSERT_TRUE(sim->control("end_battle", R"({"arena_id":101,"winner":0})")) << "lets the script end";
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    // The two seconds after the loss: when the first picture came, the longest wait between two.
    int64_t after = 0, worstGap = 0, previous = 0;
    for (int64_t t : PresentedTimes(latency)) {
        if (t > endUs && t < endUs + 2000000) {
            if (!after) after = t;
            worstGap = std::max(worstGap, t - std::max(previous, endUs));
        }
        previous = t;
    }
    std::printf("datagram loss: first picture %.2f s after the loss ended, longest wait in the 2 s after it %.2f s\n",
                (after - endUs) / 1e6, worstGap / 1e6);
    RecordProperty("picture_after_loss_ms", static_cast<int>((after - endUs) / 1000));
}

// --- The live server drops the viewer's link ------------------------------------------------------

// Whether arena 101's queue holds this device's account.
bool Queued(const e2e::Simulator& sim, const std::string& device) {
    rapidjson::Document d;
    d.Parse(sim.get("state").c_str());
    if (!d.IsObject() || !d.HasMember("accounts") || !d.HasMember("arenas")) return false;
    int me = 0;
    for (const auto& a : d["accounts"].GetArray())
        if (a.HasMember("device_id") && a["device_id"].IsString() && a["device_id"].GetString() == device) me = a["id"].GetInt();
    for (const auto& a : d["arenas"].GetArray())
        if (a["id"].GetInt() == 101 && a.HasMember("queue") && a["queue"].IsArray())
            for (const auto& q : a["queue"].GetArray())
                if (q.IsInt() && q.GetInt() == me && me > 0) return true;
    return false;
}

// A viewer waits in arena 101's queue behind a running fight when the live server drops its link
// (the server forgets the session's queue place with it): the client connects again, watches the
// arena again and signs up again by itself; the arena's updates reach the screen again.
TEST_F(FaultE2e, ALiveLinkDroppedInTheQueueIsRepairedAndTheViewerQueuedAgain) {
    Start();
    if (HasFatalFailure()) return;
    // A fight that runs on: the queue waits behind it.
    std::vector<int> fighters;
    for (const char* name : {"Left", "Right"}) {
        httplib::Client http("127.0.0.1", sim->webPort());
        auto res = http.Post("/control/account", std::string("{\"nickname\":\"") + name + "\"}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
        rapidjson::Document d;
        d.Parse(res->body.c_str());
        ASSERT_TRUE(d.IsObject() && d.HasMember("id") && d["id"].IsInt()) << res->body;
        fighters.push_back(d["id"].GetInt());
    }
    ASSERT_TRUE(sim->control("battle", "{\"arena_id\":101,\"phase\":1,\"fighters\":[{\"account_id\":" +
                                           std::to_string(fighters[0]) + "},{\"account_id\":" +
                                           std::to_string(fighters[1]) + "}]}"));
    auto run = Launch(std::string(kIntoArena101) + "until button_arenalivessfiv_left_signup 10\nkey 35\n" +
                      "until button_arenalivessfiv_signupok_yes 15\nkey 35\n" +
                      "until sprite_arenalivessfiv_closetip 120\n" + Dump("after.json"));
    ASSERT_TRUE(Watch([&] { return Queued(*sim, device); }, 60)) << "the viewer signed up";
    const size_t connects = Count(sim->log(), "live server: user ");
    ASSERT_TRUE(sim->control("live_drop", "{\"device_id\":\"" + device + "\"}"));
    EXPECT_TRUE(Watch([&] { return Count(sim->log(), "live server: user ") > connects; }, 60)) << "connected again";
    EXPECT_TRUE(Watch([&] { return Count(sim->log(), "live server: user ") > connects && Queued(*sim, device); }, 60))
        << "queued again";
    ASSERT_TRUE(sim->control("arena", R"({"arena_id":101,"status":3})")) << "an update, which ends the script";
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const auto after = LoadDump(Path("after.json"));
    EXPECT_EQ(Text(&after, "scene"), "CArenaLiveSsfivScene");
}

// --- The whole simulator restarted ----------------------------------------------------------------

// This device's account in the simulator's state: its id and nickname (0 and "" before a login).
std::pair<int, std::string> AccountOf(const e2e::Simulator& sim, const std::string& device) {
    rapidjson::Document d;
    d.Parse(sim.get("state").c_str());
    if (!d.IsObject() || !d.HasMember("accounts") || !d["accounts"].IsArray()) return {0, ""};
    for (const auto& a : d["accounts"].GetArray())
        if (a.HasMember("device_id") && a["device_id"].IsString() && a["device_id"].GetString() == device)
            return {a["id"].GetInt(), a["nickname"].GetString()};
    return {0, ""};
}

// Whether arena 101's recent comments hold one sent by this account.
bool CommentedBy(const e2e::Simulator& sim, int accountId) {
    rapidjson::Document d;
    d.Parse(sim.get("state").c_str());
    if (!d.IsObject() || !d.HasMember("comments") || !d["comments"].IsArray()) return false;
    for (const auto& c : d["comments"].GetArray())
        if (c["account_id"].GetInt() == accountId && c["arena_id"].GetInt() == 101) return true;
    return false;
}

// Whether some node of the tree shows exactly this text.
bool ShowsText(const rapidjson::Value& tree, const std::string& text) {
    if (!tree.IsObject()) return false;
    if (tree.HasMember("text") && tree["text"].IsString() && text == tree["text"].GetString()) return true;
    if (tree.HasMember("children") && tree["children"].IsArray())
        for (const auto& c : tree["children"].GetArray())
            if (ShowsText(c, text)) return true;
    return false;
}

// A viewer waits in arena 101's queue behind a running fight when the whole simulator is stopped and
// a new one starts on the same ports, knowing no account or token and with a fight running there
// again. Without being restarted the client logs in again with its device id (the new simulator
// gives it a new account), connects the live server, watches the arena again and signs up again
// (the sign-up answer shows again); the live picture comes back, the overlay shows the new
// account's nickname and the arena's fighters and queue, a comment reaches the new simulator, and
// the script runs to its end. The outage of the picture and its end after the new simulator was up
// are printed.
TEST_F(FaultE2e, TheWholeSimulatorRestartedWhileQueuedAndTheClientRecoversByItself) {
    if (!HaveNginx()) GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
    e2e::SimulatorOptions o;
    o.game = true;
    o.rtmp = true;
    o.extraArgs = {"--busy-arena", "101", "--round", "600", "--kick-after-ms", "600000"};
    Start(o);
    if (HasFatalFailure()) return;
    // One more account first: the client's account differs between the two simulators (id, nickname).
    ASSERT_FALSE(sim->post("account", "{}").empty());
    const std::string latency = Path("latency.csv");
    e2e::ClientOptions c;
    c.limitSeconds = 300;
    c.extraArgs = {"--latency-log", latency};
    const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
    const std::string signUpOk = "until button_arenalivessfiv_signupok_yes 15\n";
    auto run = std::async(std::launch::async, [=] {
        return e2e::RunClientWith(
            api, collect,
            std::string(kIntoArena101) + "until sprite_arenalive_video 60\nuntil button_arenalivessfiv_left_signup 10\n" +
                "key 35\n" + signUpOk + "key 35\n" +
                // Signed up again after the restart: the answer shows again.
                "until button_arenalivessfiv_signupok_yes 200\nwait 0.5\n" + Dump("rejoined.json") + "key 35\n" +
                // A quick comment: from the top of the left column down to "say something".
                "key 28\nkey 28\nkey 28\nkey 28\nkey 28\nkey 28\nkey 28\n" +
                "key 29\nkey 29\nkey 29\nkey 29\nkey 29\nkey 35\nuntil spitslot_tableview_bg 5\nkey 35\n" +
                "until sprite_arenalivessfiv_closetip 120\n" + Dump("end.json"),
            dev, c);
    });
    ASSERT_TRUE(Watch([&] { return Queued(*sim, device) && PresentedTimes(latency).size() >= 64; }, 120))
        << "the viewer watches and waits in the queue";
    const std::pair<int, std::string> before = AccountOf(*sim, device);
    ASSERT_GT(before.first, 0);

    const int64_t stoppedUs = NowUs();
    ASSERT_TRUE(sim->Restart()) << "a new simulator on the same ports";
    const int64_t restartedUs = NowUs();

    std::pair<int, std::string> after;
    EXPECT_TRUE(Watch([&] { return (after = AccountOf(*sim, device)).first > 0; }, 90)) << "logged in again";
    EXPECT_TRUE(Watch([&] { return Queued(*sim, device); }, 90)) << "queued again";
    const int64_t queuedUs = NowUs();  // within the polling's 50 ms
    EXPECT_TRUE(Watch([&] {
        int64_t first = 0, last = 0;
        for (int64_t t : PresentedTimes(latency))
            if (t > restartedUs) last = t, first = first ? first : t;
        return first && last - first > 3000000;
    }, 90)) << "the pictures came back";
    EXPECT_TRUE(Watch([&] { return CommentedBy(*sim, after.first); }, 90)) << "a comment reached the new simulator";
    EXPECT_TRUE(sim->control("arena", R"({"arena_id":101,"status":3})")) << "lets the script end";
    const e2e::ClientRun r = run.get();
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_NE(after.second, before.second) << "the two simulators named the device's account alike";

    const auto rejoined = LoadDump(Path("rejoined.json"));
    EXPECT_EQ(Text(&rejoined, "scene"), "CArenaLiveSsfivScene");
    EXPECT_EQ(Text(FindNode(Tree(rejoined), "text_arenalivessfiv_left_usernickname"), "text"), after.second)
        << "the new account's nickname";
    EXPECT_EQ(Text(FindNode(Tree(rejoined), "text_arenalivessfiv_right_nickname0"), "text"), after.second)
        << "the viewer heads the queue again";
    EXPECT_TRUE(ShowsText(Tree(rejoined), "Left Bot")) << "the running fight's fighters";
    const auto end = LoadDump(Path("end.json"));
    EXPECT_EQ(Text(&end, "scene"), "CArenaLiveSsfivScene");
    // The outage: the longest wait between two pictures from the stop on, and when it ended.
    int64_t previous = stoppedUs, longest = 0, resumed = 0;
    for (int64_t t : PresentedTimes(latency)) {
        if (t <= stoppedUs) {
            previous = t;
            continue;
        }
        if (t - previous > longest) longest = t - previous, resumed = t;
        previous = t;
    }
    std::printf("simulator restart: the new one up %.2f s after the stop began; no picture for %.2f s, "
                "pictures again %.2f s after the new one was up; logged in and queued again %.2f s after it\n",
                (restartedUs - stoppedUs) / 1e6, longest / 1e6, (resumed - restartedUs) / 1e6,
                (queuedUs - restartedUs) / 1e6);
    RecordProperty("picture_back_ms", static_cast<int>((resumed - restartedUs) / 1000));
}

}  // namespace
