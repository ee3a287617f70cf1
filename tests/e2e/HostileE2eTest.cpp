// The client against a hostile peer: a proxy of the tests' own (tests/hostile/) between it and the
// simulator rewrites the web API's replies and the live server's frames. Each case checks that
// the client lives on, shows the user what a user should see, and loses nothing: the same player
// logs in at the end and the stored settings are as they were.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "HostileProxy.h"

namespace {

using e2e::FindNode;
using e2e::LoadDump;
using e2e::Text;
using e2e::Tree;
using hostile::WebAnswer;

// Settings the player chose before the run; every case checks they are still there after it.
const e2e::StoreValues kSettings = {{"decode", 1}, {"protocol", 1}};

const char* const kIntoArena101 =
    "scene CArenaMainScene 30\nkey 35\nscene CRegionScene 15\nuntil item_regionlay_0 15\nwait 0.5\nkey 35\n"
    "scene CArenaLiveSsfivScene 20\n";

WebAnswer Body(const std::string& body) {
    WebAnswer a;
    a.kind = WebAnswer::Kind::Body;
    a.body = body;
    return a;
}

// Replies of every shape a careless or hostile server could send instead of the real one.
std::vector<std::pair<std::string, std::string>> HostileBodies() {
    return {
        {"empty body", ""},
        {"null", "null"},
        {"an array", "[]"},
        {"a string", "\"ok\""},
        {"a number", "42"},
        {"cut short", "{\"ret\":0,\"msg\":"},
        {"ret as an array", "{\"ret\":[0],\"msg\":7}"},
        {"ret as a word", "{\"ret\":\"ok\",\"msg\":\"fine\"}"},
        {"ret too big", "{\"ret\":1e400,\"msg\":\"x\"}"},
        {"nested 100000 deep", std::string(100000, '[') + std::string(100000, ']')},
        {"not UTF-8", "{\"ret\":3,\"msg\":\"\xff\xfe\xc3\"}"},
        {"a NUL in the text", std::string("{\"ret\":3,\"msg\":\"a\\u0000b\"}")},
        {"a 4 MB message", "{\"ret\":3,\"msg\":\"" + std::string(4 << 20, 'm') + "\"}"},
    };
}

class HostileE2e : public e2e::ClientTest {
protected:
    void SetUp() override {
        StartSimulator({}, "hostile");
        if (HasFatalFailure()) return;
        ASSERT_GT(sim->alsPort(), 0);
        ASSERT_TRUE(proxy.Start(sim->webPort(), sim->alsPort()));
        data = Path("data");
    }
    void TearDown() override {
        proxy.Stop();
        e2e::ClientTest::TearDown();
    }
    // One run of the client through the proxy on the test's data folder (kept between runs).
    std::future<e2e::ClientRun> Through(const std::string& script, const std::vector<std::string>& env = {}) {
        e2e::ClientOptions options;
        options.dataDir = data;
        options.store = first ? kSettings : e2e::StoreValues{};
        options.limitSeconds = 120;
        options.env = env;
        first = false;
        const std::string api = proxy.apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
        return std::async(std::launch::async, [=] { return e2e::RunClientWith(api, collect, script, dev, options); });
    }
    // Nothing lost: the player is the one account that logged in (none new when the client logs in
    // as one of the control's stand-ins), and the settings are unchanged.
    void ExpectNothingLost() { ExpectNothingLost({device}); }
    void ExpectNothingLost(const std::set<std::string>& expected) {
        std::set<std::string> players;
        rapidjson::Document state = State();
        ASSERT_TRUE(state.IsObject() && state.HasMember("accounts"));
        for (const auto& a : state["accounts"].GetArray())
            if (!(a.HasMember("bot") && a["bot"].IsBool() && a["bot"].GetBool()) &&
                std::string(a["device_id"].GetString()).rfind("sim-account-", 0) != 0)  // the control's stand-ins
                players.insert(a["device_id"].GetString());
        EXPECT_EQ(players, expected);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((data + "/UserDefault.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        for (const auto& kv : kSettings) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, kv.first.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << kv.first;
            EXPECT_EQ(sqlite3_column_int64(st, 0), kv.second) << kv.first;
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }

    hostile::Proxy proxy;
    std::string data;
    bool first = true;
};

}  // namespace

namespace {

// The welcome screen's web replies replaced by each hostile body in turn: every one ends in the
// retry dialog with a short readable text, the retry asks again, and the real reply after them
// logs the same player in.
struct WebCase {
    const char* op;
    const char* dialog;  // the dialog each hostile reply must end in
};

class HostileWebE2e : public HostileE2e, public ::testing::WithParamInterface<WebCase> {};

TEST_P(HostileWebE2e, EveryShapeOfReplyEndsInTheRetryDialogAndTheRealOneLogsIn) {
    const WebCase& c = GetParam();
    const auto bodies = HostileBodies();
    std::vector<WebAnswer> answers;
    std::string script;
    for (size_t i = 0; i < bodies.size(); ++i) {
        answers.push_back(Body(bodies[i].second));
        const std::string dump = "shape" + std::to_string(i) + ".json";
        script += std::string("shown ") + c.dialog + " 15\n" + Dump(dump) + "tap button_arenadialog_ok\n";
    }
    answers.push_back(WebAnswer());  // then the simulator's own
    proxy.SetWeb(c.op, answers);
    const auto run = Through(script + "scene CArenaMainScene 20\n").get();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(proxy.WebRequests(c.op), static_cast<int>(bodies.size()) + 1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i].first);
        const auto dump = LoadDump(Path("shape" + std::to_string(i) + ".json"));
        const rapidjson::Value* dialog = FindNode(Tree(dump), c.dialog);
        ASSERT_NE(dialog, nullptr);
        const std::string text = Text(FindNode(*dialog, "text_arenadialog_content"), "text");
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.size(), 1024u);
    }
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Ops, HostileWebE2e,
                         ::testing::Values(WebCase{"device_login", "dialog_welcome_login"},
                                           WebCase{"arena_game_list", "dialog_welcome_login"},
                                           WebCase{"client_ver", "dialog_welcome_updateretry"}),
                         [](const ::testing::TestParamInfo<WebCase>& info) { return std::string(info.param.op); });

}  // namespace

namespace {

// A peer that takes the request and never answers, or answers one byte every 200 ms (far past the
// client's deadline): each ends in its retry dialog with the time-out text when the client's own
// deadline passes, and the retry gets through.
struct IdleCase {
    const char* op;
    const char* dialog;
    const char* textKey;
    WebAnswer::Kind kind;
};

class IdleWebE2e : public HostileE2e, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleWebE2e, ASilentOrCrawlingPeerEndsInTheRetryDialogAndTheRetryGetsThrough) {
    const IdleCase& c = GetParam();
    WebAnswer hostile;
    hostile.kind = c.kind;
    proxy.SetWeb(c.op, {hostile, WebAnswer()});
    const std::string text = e2e::StringTableText(c.textKey);
    ASSERT_FALSE(text.empty());
    const auto run = Through(std::string("shown ") + c.dialog + " 20\nshowing text_arenadialog_content \"" + text +
                             "\"\ntap button_arenadialog_ok\nscene CArenaMainScene 20\n")
                         .get();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(proxy.WebRequests(c.op), 2);
    ExpectNothingLost();
}

constexpr WebAnswer::Kind kIdle = WebAnswer::Kind::Idle, kDrip = WebAnswer::Kind::Drip;

INSTANTIATE_TEST_SUITE_P(Ops, IdleWebE2e,
                         ::testing::Values(IdleCase{"device_login", "dialog_welcome_login", "login_timeout", kIdle},
                                           IdleCase{"arena_game_list", "dialog_welcome_login", "login_fail", kIdle},
                                           IdleCase{"client_ver", "dialog_welcome_updateretry", "update_timeout", kIdle},
                                           IdleCase{"device_login", "dialog_welcome_login", "login_timeout", kDrip},
                                           IdleCase{"arena_game_list", "dialog_welcome_login", "login_fail", kDrip}),
                         [](const ::testing::TestParamInfo<IdleCase>& info) {
                             return std::string(info.param.op) + (info.param.kind == kDrip ? "_crawling" : "_silent");
                         });

// The client's wall clock alone jumps (faketime; the machine's clock is never touched): an hour
// back while the login waits for a peer that never answers, a day ahead while the live server's
// link is up. The login's time-out still ends in the retry dialog, and the live link stays up:
// the client's timers and time-outs run on the monotonic clock.
TEST_F(HostileE2e, AJumpOfTheWallClockMovesNoTimerOrTimeOut) {
    const std::string library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (!std::filesystem::exists(library)) GTEST_SKIP() << "faketime is not installed (scripts/install-deps.sh)";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime must be the first library of a sanitized client; a preloaded one
    // before it stops the client at once. The plain build runs this case.
    GTEST_SKIP() << "faketime cannot be preloaded into a sanitized client";
#endif
    const std::string clock = Path("clock");
    std::ofstream(clock) << "+0\n";
    WebAnswer idle;
    idle.kind = WebAnswer::Kind::Idle;
    proxy.SetWeb("device_login", {idle, WebAnswer()});
    auto run = Through("shown dialog_welcome_login 30\nshowing text_arenadialog_content \"" +
                           e2e::StringTableText("login_timeout") + "\"\ntap button_arenadialog_ok\n" + kIntoArena101 +
                           "until text_arenalivessfiv_right_nickname1 20\n" + Dump("live.json"),
                       {"LD_PRELOAD=" + library, "FAKETIME_TIMESTAMP_FILE=" + clock, "FAKETIME_NO_CACHE=1",
                        "DONT_FAKE_MONOTONIC=1"});
    // Back an hour once the login is under way, ahead a day once the game list is asked for.
    EXPECT_TRUE(Watch([&] { return proxy.WebRequests("device_login") >= 1; }, 30));
    std::ofstream(clock, std::ios::trunc) << "-3600\n";
    EXPECT_TRUE(Watch([&] { return proxy.WebRequests("arena_game_list") >= 1; }, 60));
    std::ofstream(clock, std::ios::trunc) << "+86400\n";
    // A queue change once the arena is watched: it reaches the screen over the same live link.
    EXPECT_TRUE(Watch([&] { return proxy.Snapshots() >= 1; }, 60));
    PostBody("queue", R"({"arena_id":101,"queue":[{"nickname":"Ann"},{"nickname":"Bo"}]})");
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    EXPECT_EQ(proxy.AlsSessions(), 1) << "the live link was lost and made again";
    const auto live = LoadDump(Path("live.json"));
    EXPECT_EQ(Text(FindNode(Tree(live), "text_arenalivessfiv_right_nickname1"), "text"), "Bo");
    ExpectNothingLost();
}

}  // namespace

namespace {

using hostile::AlsFrame;
using hostile::AlsString;
using hostile::U16;
using hostile::U32;

constexpr uint16_t kHelloAck = 0x8001, kBye = 0x8002, kNotify = 0x8100;

std::string Snapshot(const std::string& json) { return AlsFrame(kNotify, U16(1) + U32(0) + AlsString(json)); }

// Live-server frames of every malformed shape, put into the session right after its handshake.
struct FrameCase {
    const char* name;
    std::string bytes;
    bool closeAfter;
    bool cutsLink;  // the client must drop the session (and make a new one)
};

std::vector<FrameCase> FrameCases() {
    return {
        {"length far over the bound", U32(0x7fffffff) + U16(kNotify), false, true},
        {"length one over 256 KiB", U32(262145) + U16(kNotify) + std::string(1024, 'x'), false, true},
        {"unknown message type", AlsFrame(0x7777, "junk"), false, false},
        {"notification of an unknown type", AlsFrame(kNotify, U16(999) + "junk"), false, false},
        {"empty notification", AlsFrame(kNotify, ""), false, false},
        {"string running past the payload", AlsFrame(kNotify, U16(1) + U32(0) + U32(1000) + "short"), false, false},
        {"snapshot that is no JSON", Snapshot("{\"arena\":{\"arena\":"), false, false},
        {"snapshot of the wrong types", Snapshot("{\"arena\":[1,2],\"queue\":\"x\",\"battle\":7}"), false, false},
        {"snapshot nested 100000 deep", Snapshot(std::string(100000, '[') + std::string(100000, ']')), false, false},
        {"snapshot queue of wrong entries",
         Snapshot("{\"arena\":{\"arena\":{\"status\":1},\"queue\":[7,null,\"x\",{\"account_id\":\"y\"},[]],\"battle\":{}}}"), false,
         false},
        {"a second handshake answer, refusing", AlsFrame(kHelloAck, U16(1) + U32(1) + AlsString("go away")), false, false},
        {"goodbye with an odd reason", AlsFrame(kBye, U32(0xdeadbeef)), false, true},
        {"a cut frame, then the link closes", U32(100) + U16(kNotify) + "0123456789", true, true},
    };
}

// Each frame case twice: right after the session's handshake, and into a session already watching
// the arena (after the next frame the server sends it).
class HostileFrameE2e : public HostileE2e, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(HostileFrameE2e, TheClientLivesOnAndTheArenaStillShows) {
    const FrameCase c = FrameCases()[std::get<0>(GetParam())];
    const bool midSession = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    if (!midSession) proxy.InjectAls({c.bytes, c.closeAfter});
    auto run = Through(std::string(kIntoArena101) + "until text_arenalivessfiv_right_nickname1 60\n" + Dump("live.json"));
    // Once the arena is watched (over the first link or a new one), its queue changes.
    EXPECT_TRUE(Watch([&] { return proxy.Snapshots() >= 1; }, 60)) << "sessions " << proxy.AlsSessions();
    if (midSession) {
        // A queue change makes the server send a frame; the bytes follow it.
        proxy.InjectAlsMidSession({c.bytes, c.closeAfter});
        PostBody("queue", R"({"arena_id":101,"queue":[{"nickname":"Ann"}]})");
        EXPECT_TRUE(Watch([&] { return proxy.MidSessionInjections() >= 1; }, 60));
        if (c.cutsLink) {
            EXPECT_TRUE(Watch([&] { return proxy.AlsSessions() >= 2; }, 60)) << "a new live link";
        }
    }
    PostBody("queue", R"({"arena_id":101,"queue":[{"nickname":"Ann"},{"nickname":"Bo"}]})");
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto live = LoadDump(Path("live.json"));
    EXPECT_EQ(Text(FindNode(Tree(live), "text_arenalivessfiv_right_nickname1"), "text"), "Bo");
    if (c.cutsLink) {
        EXPECT_GE(proxy.AlsSessions(), 2);
    }
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Frames, HostileFrameE2e,
                         ::testing::Combine(::testing::Range<size_t>(0, FrameCases().size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             std::string name;
                             for (char ch : std::string(FrameCases()[std::get<0>(info.param)].name))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name + (std::get<1>(info.param) ? "_MidSession" : "_AfterHandshake");
                         });

// The queue column of a live screen after a snapshot whose queue holds `people` entries.
std::string QueueOf(int people) {
    std::string queue = "[";
    for (int i = 0; i < people; ++i) {
        if (i) queue += ",";
        queue += "{\"account_id\":" + std::to_string(5000 + i) + ",\"account_name\":\"Q" + std::to_string(i) +
                 "\",\"avatar\":\"\"}";
    }
    return queue + "]";
}

// Replaces the queue of an arena JSON.
std::string WithQueue(const std::string& json, const std::string& queue) {
    const size_t at = json.find("\"queue\":[");
    if (at == std::string::npos) return json;
    const size_t end = json.find("],\"battle\"", at);
    if (end == std::string::npos) return json;
    return json.substr(0, at) + "\"queue\":" + queue + json.substr(end + 1);
}

// A 100,000-person queue cannot come in one frame (5 MB of JSON, over every bound): each session
// that gets it is dropped by the client, which keeps the screen and tries again; once the server
// sends a queue that fits, it shows. A queue of 2,000 people fits and shows its head.
TEST_F(HostileE2e, AHundredThousandPersonQueueIsRefusedUntilOneThatFitsComes) {
    const std::string huge = QueueOf(100000);
    ASSERT_GT(huge.size(), 4u << 20);
    proxy.RewriteSnapshots([huge](const std::string& json) { return WithQueue(json, huge); });
    auto run = Through(std::string(kIntoArena101) + "until text_arenalivessfiv_right_nickname5 60\n" + Dump("live.json"));
    // The client keeps trying: three sessions, each dropped at its snapshot.
    EXPECT_TRUE(Watch([&] { return proxy.AlsSessions() >= 3; }, 60)) << proxy.AlsSessions();
    const std::string fits = QueueOf(2000);
    ASSERT_LT(fits.size(), 120000u);  // under the 131,072 bytes an arena JSON may have
    proxy.RewriteSnapshots([fits](const std::string& json) { return WithQueue(json, fits); });
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    const auto live = LoadDump(Path("live.json"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Text(FindNode(Tree(live), "text_arenalivessfiv_right_nickname" + std::to_string(i)), "text"),
                  "Q" + std::to_string(i));
    ExpectNothingLost();
}

}  // namespace

namespace {

// The game stream's datagrams (docs/protocols/gs.md): a 12-byte header, then the kind's body.
std::string Datagram(uint8_t kind, const std::string& body, uint16_t magic = 0x4753, uint8_t version = 1,
                     const std::string& token = hostile::Proxy::kTokenMark) {
    return U16(magic) + std::string(1, char(version)) + std::string(1, char(kind)) + token + body;
}

std::string U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)) + U32(static_cast<uint32_t>(v)); }

// A VIDEO (1) or AUDIO (2) fragment with the fields given.
std::string Media(uint8_t kind, uint32_t seq, uint32_t frame, uint16_t index, uint16_t count, uint8_t flags, uint32_t size,
                  const std::string& bytes) {
    return Datagram(kind, U32(seq) + U32(frame) + U16(index) + U16(count) + std::string(1, char(flags)) + U64(0) + U32(size) +
                              bytes);
}

// Every malformed shape of a datagram a hostile or broken game server could send.
std::vector<std::string> MalformedDatagrams() {
    const std::string some(100, '\x11');
    return {
        "",
        "G",
        Datagram(1, "").substr(0, 11),                       // a header cut short
        Datagram(1, some, 0x1234),                           // wrong magic
        Datagram(1, some, 0x4753, 9),                        // wrong version
        Datagram(1, some, 0x4753, 1, std::string(8, '\0')),  // wrong session token
        Datagram(9, some),                                   // unknown kind
        Datagram(3, ""),                                     // the client's own HELLO, sent back
        Datagram(4, U32(1) + U16(0) + std::string(16, '\0')),  // a pad state, sent to the client
        Datagram(1, "\x01\x02\x03"),                         // a video body cut short
        Media(1, 1, 5, 7, 3, 1, 3000, some),                 // index past the count
        Media(1, 1, 5, 0, 0, 1, 100, some),                  // count 0
        Media(1, 1, 5, 0, 65535, 1, 0xffffffffu, some),      // count and size over their bounds
        Media(1, 1, 5, 0, 1, 1, 0, ""),                      // an empty frame
        Media(1, 1, 5, 0, 1, 1, 50, some),                   // bytes that do not fit the size
        Media(1, 1, 5, 0, 2, 1, 2400, std::string(1300, '\x22')),  // a fragment over 1200 bytes
        Media(1, 1, 5, 0, 1, 1, 64000, std::string(64000, '\x33')),  // a datagram far over 1400 bytes
        Media(1, 1, 0x7ffffff0u, 0, 1, 1, 100, some),        // a forged key frame far ahead, of garbage
        Media(2, 1, 0x7ffffff0u, 0, 1, 0, 100, some),        // a forged audio frame far ahead, of garbage
    };
}

// Lines of the client's latency log that stand for pictures it presented.
int PresentedPictures(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#' && line.compare(0, 2, "0,") != 0) ++n;
    return n;
}

// From the main screen to a battle over UDP (the first arena; sign up), then keys for the round.
const char* const kIntoBattle =
    "scene CArenaMainScene 30\nwait 0.8\nkey 35\nscene CRegionScene 15\nuntil item_regionlay_0 10\nwait 0.5\nkey 35\n"
    "scene CArenaLiveSsfivScene 15\nuntil button_arenalivessfiv_left_signup 10\nkey 35\nscene CArenaBattleSsfivScene 30\n"
    "hidden panel_arenabattlessfiv_count 40\n";

class HostileGameE2e : public e2e::ClientTest {
protected:
    void SetUp() override {
        e2e::SimulatorOptions o;
        o.game = true;
        o.extraArgs = {"--countdown", "1", "--round", "12", "--kick-after-ms", "60000"};
        StartSimulator(o, "hostilegame");
        if (HasFatalFailure()) return;
        int gsPort = 0;
        for (size_t i = 0; i + 1 < SimFlags().size(); ++i)
            if (SimFlags()[i] == "--gs-port") gsPort = std::atoi(SimFlags()[i + 1].c_str());
        ASSERT_GT(gsPort, 0);
        ASSERT_TRUE(proxy.StartGame(gsPort));
        ASSERT_TRUE(proxy.Start(sim->webPort(), sim->alsPort()));
    }
    void TearDown() override {
        proxy.Stop();
        e2e::ClientTest::TearDown();
    }
    const std::vector<std::string>& SimFlags() const { return sim->portFlags(); }
    // Pad states the game took from this fighter in the running battle (-1: none yet).
    int PadCount() {
        const rapidjson::Document d = State();
        if (!d.IsObject() || !d.HasMember("arenas")) return -1;
        for (const auto& a : d["arenas"].GetArray()) {
            if (a["id"].GetInt() != 101 || !a.HasMember("battle") || !a["battle"].HasMember("fighters")) continue;
            for (const auto& f : a["battle"]["fighters"].GetArray())
                if (f.HasMember("pad") && f["pad"]["count"].GetInt() > 0) return f["pad"]["count"].GetInt();
        }
        return -1;
    }
    // Plays a battle over UDP through the proxy; `hostile` runs once pictures flow. Afterwards the
    // pictures go on, the pad states still reach the game, and the battle ends on the live screen.
    void PlayThrough(const std::function<void()>& hostile, const std::function<void(int)>& check = {}) {
        e2e::ClientOptions options;
        options.store = {{"protocol", 1}};
        options.limitSeconds = 90;
        options.extraArgs = {"--latency-log", Path("latency.csv")};
        std::string keys;
        for (int i = 0; i < 12; ++i) keys += "keydown 133\nwait 0.4\nkeyup 133\nwait 0.4\n";
        const std::string api = proxy.apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
        const std::string script = std::string(kIntoBattle) + keys + "scene CArenaLiveSsfivScene 40\n";
        auto run = std::async(std::launch::async, [=] { return e2e::RunClientWith(api, collect, script, dev, options); });
        EXPECT_TRUE(Watch([&] { return proxy.GameClientKnown() && PresentedPictures(Path("latency.csv")) >= 10; }, 60))
            << "no pictures through the proxy";
        const int pads = PadCount();
        const int pictures = PresentedPictures(Path("latency.csv"));
        hostile();
        if (check) check(pictures);
        EXPECT_TRUE(Watch([&] { return PresentedPictures(Path("latency.csv")) >= pictures + 30; }, 30))
            << "the picture stopped at " << PresentedPictures(Path("latency.csv"));
        EXPECT_TRUE(Watch([&] { return PadCount() > pads + 3; }, 30)) << "pad states stopped at " << PadCount();
        const e2e::ClientRun done = run.get();
        ASSERT_EQ(done.status, 0) << done.stderrText << "\nsimulator:\n" << sim->log();
        EXPECT_NE(sim->log().find("udp)"), std::string::npos) << "the session did not go over UDP";
        EXPECT_GT(proxy.GameDatagrams(), 100) << "the game's datagrams did not pass the proxy";
    }

    hostile::Proxy proxy;
};

TEST_F(HostileGameE2e, MalformedDatagramsOfEveryShapeStopNeitherPictureNorPad) {
    PlayThrough([&] {
        // Each shape three times, in between the real ones.
        for (int round = 0; round < 3; ++round) proxy.SendToGameClient(MalformedDatagrams());
    });
}

// The capture stamps (µs, the first column) of the pictures the client's latency log shows.
std::set<uint64_t> PresentedStamps(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::set<uint64_t> out;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') out.insert(std::strtoull(line.c_str(), nullptr, 10));
    return out;
}

// The server numbers its video frames anew, 40 back, mid-stream (as a restarted encoder
// would): the picture comes back at once. Of the first 90 frames the server sends after it, the
// client shows at least half (a late run dropped until the numbers pass the old last one, and a
// key frame among it only marking one as awaited, showed none of them: 3.7 s frozen).
TEST_F(HostileGameE2e, AServerThatRenumbersItsFramesGetsItsPictureBack) {
    struct Seen {
        std::mutex mutex;
        std::vector<uint64_t> stamps;  // capture times of the frames sent after the renumbering
        uint32_t last = 0;
    };
    auto seen = std::make_shared<Seen>();
    PlayThrough(
        [&] {
            proxy.RewriteGameDatagrams([seen](std::string& d) {
                if (d.size() < 37 || uint8_t(d[3]) != 1) return;  // video only
                auto get = [&d](size_t at, int bytes) {
                    uint64_t v = 0;
                    for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(d[at + i]);
                    return v;
                };
                const uint32_t id = static_cast<uint32_t>(get(16, 4));
                {
                    std::lock_guard<std::mutex> lock(seen->mutex);
                    if (seen->last != id && seen->stamps.size() < 90) seen->stamps.push_back(get(25, 8));
                    seen->last = id;
                }
                d.replace(16, 4, U32(id - 40));
            });
        },
        [&](int) {
            ASSERT_TRUE(Watch([&] {
                std::lock_guard<std::mutex> lock(seen->mutex);
                return seen->stamps.size() >= 90;
            }, 30));
        });
    const std::set<uint64_t> shown = PresentedStamps(Path("latency.csv"));
    std::lock_guard<std::mutex> lock(seen->mutex);
    ASSERT_GE(seen->stamps.size(), 90u);
    // The picture's own stamp is taken when the game draws it, a little before the datagram's
    // capture time: the window opens 200 ms early.
    const uint64_t from = seen->stamps.front() - 200000, to = seen->stamps.back();
    int count = 0;
    for (uint64_t stamp : shown) count += stamp >= from && stamp <= to ? 1 : 0;
    EXPECT_GE(count, 45) << "of the 90 frames after the renumbering the client showed " << count;
}

}  // namespace

namespace {

// Many slow peers hold the simulator's web front (each sends one header line every 300 ms and
// never ends its request) while the client logs in through it: the user is not shut out.
TEST_F(HostileE2e, SlowPeersHoldingTheWebFrontShutNobodyOut) {
    constexpr int kSlowPeers = 200;
    std::vector<int> peers;
    for (int i = 0; i < kSlowPeers; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(sim->webPort()));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, "GET /api?m=Arena&a=arena_game_list HTTP/1.1\r\n", 45, MSG_NOSIGNAL) == 45) {
            peers.push_back(fd);
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    ASSERT_EQ(peers.size(), static_cast<size_t>(kSlowPeers));
    std::atomic<bool> done{false};
    std::thread drip([&] {
        while (!done) {
            for (int fd : peers) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    const auto run = Through("scene CArenaMainScene 30\n").get();
    done = true;
    drip.join();
    for (int fd : peers) ::close(fd);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    ExpectNothingLost();
}

}  // namespace

namespace {

// The arena list (the first game's, from the main screen) replaced by hostile bodies: the region
// screen tells of the failure in its tips dialog with a short readable text.
class HostileArenaListE2e : public HostileE2e, public ::testing::WithParamInterface<size_t> {};

const size_t kArenaListShapes[] = {1, 2, 7, 9, 12};  // null, an array, ret as a word, nested, 4 MB

TEST_P(HostileArenaListE2e, TheRegionScreenTellsOfTheFailure) {
    const auto bodies = HostileBodies();
    const auto& shape = bodies.at(kArenaListShapes[GetParam()]);
    SCOPED_TRACE(shape.first);
    proxy.SetWeb("arena_list", {Body(shape.second)});
    const auto run = Through("scene CArenaMainScene 30\nwait 0.8\nkey 35\nscene CRegionScene 15\n"
                             "shown dialog_regionscene_tips 15\n" +
                             Dump("tips.json"))
                         .get();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto dump = LoadDump(Path("tips.json"));
    const rapidjson::Value* dialog = FindNode(Tree(dump), "dialog_regionscene_tips");
    ASSERT_NE(dialog, nullptr);
    const std::string text = Text(FindNode(*dialog, "text_arenadialog_content"), "text");
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.size(), 1024u);
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileArenaListE2e, ::testing::Range<size_t>(0, std::size(kArenaListShapes)));

}  // namespace

namespace {

// A stand-in account the simulator made with this record; the client logs in as it.
std::string MadeAccount(const std::string& reply) {
    rapidjson::Document made;
    made.Parse(reply.c_str());
    return made.IsObject() && made.HasMember("device_id") && made["device_id"].IsString() ? made["device_id"].GetString()
                                                                                            : "";
}

// The nickname change answered by each hostile body in turn: the busy indicator ends, the tips
// dialog tells of the failure in a short readable text, the field keeps what was typed, and the
// nickname stays the old one until the real reply accepts the change.
TEST_F(HostileE2e, EveryShapeOfNicknameReplyEndsInTheTipsAndKeepsTheOldNickname) {
    device = MadeAccount(PostBody("account", R"({"nickname":"Ann"})"));
    ASSERT_FALSE(device.empty());
    const auto bodies = HostileBodies();
    std::vector<WebAnswer> answers;
    std::string script =
        "scene CArenaMainScene 30\nwait 0.8\nkey 29\nkey 35\nscene SetScene 10\nkey 35\nscene ArenaUserProfileScene 10\nkey 35\nscene ArenaModifyNickScene 10\n"
        "text \"Zed\"\nkey 29\n";
    for (size_t i = 0; i < bodies.size(); ++i) {
        answers.push_back(Body(bodies[i].second));
        script += "key 35\nshown dialog_arenamodifynick_tips 15\n" + Dump("nick" + std::to_string(i) + ".json") +
                  "key 35\nhidden dialog_arenamodifynick_tips 5\n";
    }
    // A peer that never answers: the client's own deadline ends the wait with the time-out text.
    WebAnswer silent;
    silent.kind = WebAnswer::Kind::Idle;
    answers.push_back(silent);
    script += "key 35\nshown dialog_arenamodifynick_tips 15\nshowing text_arenadialog_content \"" +
              e2e::StringTableText("setnickname_timeout") + "\"\nkey 35\nhidden dialog_arenamodifynick_tips 5\n";
    answers.push_back(WebAnswer());
    proxy.SetWeb("modify_nick_name", answers);
    // Back on the profile the old nickname shows; the next try with the real reply changes it.
    script += "key 6\nscene ArenaUserProfileScene 15\n" + Dump("kept.json") +
              "key 35\nscene ArenaModifyNickScene 10\n" + Dump("again.json") + "text \"Zed\"\nkey 29\n";
    const auto run = Through(script + "key 35\nscene ArenaUserProfileScene 15\n" + Dump("profile.json")).get();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(proxy.WebRequests("modify_nick_name"), static_cast<int>(bodies.size()) + 2);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i].first);
        const auto dump = LoadDump(Path("nick" + std::to_string(i) + ".json"));
        const rapidjson::Value* dialog = FindNode(Tree(dump), "dialog_arenamodifynick_tips");
        ASSERT_NE(dialog, nullptr);
        const std::string text = Text(FindNode(*dialog, "text_arenadialog_content"), "text");
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.size(), 1024u);
        EXPECT_FALSE(e2e::Flag(FindNode(Tree(dump), "progress_arenamodifynick_busy"), "visible"));
        EXPECT_EQ(Text(FindNode(Tree(dump), "textfeld_arenamodifynick"), "text"), "AnnZed");
    }
    EXPECT_EQ(Text(FindNode(Tree(LoadDump(Path("kept.json"))), "text_arenauserprofile_nick"), "text"), "Ann");
    EXPECT_EQ(Text(FindNode(Tree(LoadDump(Path("again.json"))), "textfeld_arenamodifynick"), "text"), "Ann");
    // Only the real reply changed it, and the profile shows the new one.
    EXPECT_EQ(Text(FindNode(Tree(LoadDump(Path("profile.json"))), "text_arenauserprofile_nick"), "text"), "AnnZed");
    ExpectNothingLost({});
}

}  // namespace

namespace {

// The arena live screen's web requests (the user's arena record, the rankings, the rules), made
// each time the user enters the arena, answered by hostile bodies on the second and later
// entries. The screen shows no failure for them; it keeps what the first real replies brought:
// the user's wins in the left panel and the champion (the first row of the win ranking).
struct LiveCase {
    const char* op;
    const char* next;  // the queued request that follows it (its reply is in once this one is asked); null: none
    std::vector<std::string> bodies;  // then a peer that never answers
};

std::vector<LiveCase> LiveCases() {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string huge = "{\"ret\":3,\"msg\":\"" + std::string(4 << 20, 'm') + "\"}";
    return {
        {"arena_account", "get_account_rank",
         {"null", "{\"ret\":0}", "{\"ret\":0,\"arena_account\":[]}", "{\"ret\":0,\"arena_account\":\"x\"}", deep, huge}},
        {"get_account_rank", "get_arena_rule",
         {"null", "{\"ret\":0}", "{\"ret\":0,\"account_total_win\":{\"total_wins\":[7,null]}}",
          "{\"ret\":0,\"account_total_win\":{\"total_wins\":\"x\",\"max_combo_num\":{}}}", deep, huge}},
        {"get_arena_rule", nullptr,
         {"null", "{\"ret\":0}", "{\"ret\":0,\"arena_rule\":[]}", "{\"ret\":0,\"arena_rule\":{\"arena_rule\":7}}", deep,
          huge}},
    };
}

class HostileLiveWebE2e : public HostileE2e, public ::testing::WithParamInterface<size_t> {};

TEST_P(HostileLiveWebE2e, TheArenaScreenKeepsTheUsersRecordAndTheChampion) {
    const LiveCase c = LiveCases()[GetParam()];
    device = MadeAccount(PostBody("account", R"({"nickname":"Ann","total_wins":37})"));
    ASSERT_FALSE(device.empty());
    ASSERT_FALSE(MadeAccount(PostBody("account", R"({"nickname":"Champ","total_wins":90000})")).empty());
    std::vector<WebAnswer> answers = {WebAnswer()};  // the first entry: the simulator's own
    for (const std::string& body : c.bodies) answers.push_back(Body(body));
    WebAnswer silent;
    silent.kind = WebAnswer::Kind::Idle;
    answers.push_back(silent);
    const size_t entries = answers.size() - 1;  // after the first
    proxy.SetWeb(c.op, answers);
    std::string script = std::string(kIntoArena101) + "showing text_arenalivessfiv_left_winnum 37\n" +
                         "showing text_arenalivessfiv_right_championnickname Champ\n";
    for (size_t i = 1; i <= entries; ++i)
        script += "tap button_arenalivessfiv_left_exit\nshown button_arenalivessfiv_exit_yes 5\n"
                  "tap button_arenalivessfiv_exit_yes\nscene CRegionScene 15\nuntil item_regionlay_0 15\nwait 0.5\nkey 35\n"
                  "scene CArenaLiveSsfivScene 20\nshowing text_arenalivessfiv_right_nickname0 S" +
                  std::to_string(i) + "\n" + Dump("entry" + std::to_string(i) + ".json");
    // The rules view still opens and closes; the records view still lists the champion first.
    script += "tap button_arenalivessfiv_left_rules\nshown button_arenalivessfiv_rules_yes 5\n"
              "tap button_arenalivessfiv_rules_yes\nhidden button_arenalivessfiv_rules_yes 5\n"
              "tap button_arenalivessfiv_left_records\nshown text_arenalivessfiv_records_content_content_0_nickname 5\n" +
              Dump("records.json") + "tap button_arenalivessfiv_records_yes\nhidden button_arenalivessfiv_records_yes 5\n";
    auto run = Through(script);
    for (size_t i = 1; i <= entries; ++i) {
        // Once the hostile reply of this entry is in, a queue change shows the screen updated after it.
        const char* const mark = c.next ? c.next : c.op;
        EXPECT_TRUE(Watch([&] { return proxy.WebRequests(mark) >= static_cast<int>(i) + 1; }, 60)) << "entry " << i;
        PostBody("queue", "{\"arena_id\":101,\"queue\":[{\"nickname\":\"S" + std::to_string(i) + "\"}]}");
    }
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    EXPECT_EQ(proxy.WebRequests(c.op), static_cast<int>(entries) + 1);
    for (size_t i = 1; i <= entries; ++i) {
        SCOPED_TRACE(i <= c.bodies.size() ? c.bodies[i - 1].substr(0, 80) : "a silent peer");
        const auto dump = LoadDump(Path("entry" + std::to_string(i) + ".json"));
        EXPECT_EQ(Text(FindNode(Tree(dump), "text_arenalivessfiv_left_winnum"), "text"), "37");
        EXPECT_EQ(Text(FindNode(Tree(dump), "text_arenalivessfiv_left_usernickname"), "text"), "Ann");
        EXPECT_EQ(Text(FindNode(Tree(dump), "text_arenalivessfiv_right_championnickname"), "text"), "Champ");
        EXPECT_EQ(Text(FindNode(Tree(dump), "text_arenalivessfiv_right_championrecords"), "text"), "90000");
    }
    const auto records = LoadDump(Path("records.json"));
    EXPECT_EQ(Text(FindNode(Tree(records), "text_arenalivessfiv_records_content_content_0_nickname"), "text"), "Champ");
    EXPECT_EQ(Text(FindNode(Tree(records), "text_arenalivessfiv_records_content_content_0_number"), "text"), "90000");
    ExpectNothingLost({});
}

INSTANTIATE_TEST_SUITE_P(Ops, HostileLiveWebE2e, ::testing::Range<size_t>(0, LiveCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(LiveCases()[info.param].op); });

}  // namespace

namespace {

// The user, signed up in the arena's queue, changes the nickname from the arena screen and the
// server answers with hostile bodies, then not at all, then for real: the view closes each time
// and opens again, the client stays signed up and the user keeps the place in the queue.
TEST_F(HostileE2e, ANicknameChangedFromTheQueueKeepsThePlace) {
    device = MadeAccount(PostBody("account", R"({"nickname":"Ann"})"));
    ASSERT_FALSE(device.empty());
    rapidjson::Document self;
    self.Parse(PostBody("account", R"({"nickname":"Left Fighter"})").c_str());
    ASSERT_TRUE(self.IsObject() && self.HasMember("id"));
    // A running fight: the queue waits behind it.
    PostBody("battle", "{\"arena_id\":101,\"id\":77,\"phase\":1,\"fighters\":[{\"account_id\":" +
                           std::to_string(self["id"].GetInt()) + "}]}");
    const std::vector<size_t> shapes = {1, 2, 7, 9, 12};  // null, an array, ret as a word, nested, 4 MB
    const auto bodies = HostileBodies();
    std::vector<WebAnswer> answers;
    for (size_t s : shapes) answers.push_back(Body(bodies[s].second));
    WebAnswer silent;
    silent.kind = WebAnswer::Kind::Idle;
    answers.push_back(silent);
    answers.push_back(WebAnswer());
    proxy.SetWeb("modify_nick_name", answers);
    std::string script = std::string(kIntoArena101) +
                         "until button_arenalivessfiv_left_signup 10\nkey 35\nuntil panel_arenalivessfiv_signupokview 15\n"
                         "key 35\nhidden panel_arenalivessfiv_signupokview 5\n";
    for (size_t i = 0; i < answers.size(); ++i)
        script += "key 28\nkey 35\nshown button_arenalivessfiv_nickname_yes 5\nkey 28\ntext \"Zed\"\nkey 29\nkey 35\n"
                  "hidden button_arenalivessfiv_nickname_yes 5\n";
    // Once every answer is out, the test adds one person behind the user; the screen shows it.
    script += "showing text_arenalivessfiv_right_nickname1 Bo\n" + Dump("after.json");
    auto run = Through(script);
    EXPECT_TRUE(Watch([&] { return proxy.WebRequests("modify_nick_name") >= static_cast<int>(answers.size()); }, 60));
    // The user's place in the simulator's queue of arena 101, while the client is still there.
    auto placeOf = [&] {
        const rapidjson::Document state = State();
        int id = 0;
        for (const auto& acc : state["accounts"].GetArray())
            if (std::string(acc["device_id"].GetString()) == device) id = acc["id"].GetInt();
        for (const auto& a : state["arenas"].GetArray())
            if (a["id"].GetInt() == 101)
                for (rapidjson::SizeType i = 0; i < a["queue"].Size(); ++i)
                    if (a["queue"][i].GetInt() == id) return std::make_pair(id, static_cast<int>(i));
        return std::make_pair(id, -1);
    };
    const auto place = placeOf();
    EXPECT_EQ(place.second, 0) << sim->get("state").substr(0, 3000);
    PostBody("queue", "{\"arena_id\":101,\"queue\":[" + std::to_string(place.first) + ",{\"nickname\":\"Bo\"}]}");
    const auto done = run.get();
    ASSERT_EQ(done.status, 0) << done.stderrText;
    EXPECT_EQ(proxy.WebRequests("modify_nick_name"), static_cast<int>(answers.size()));
    const auto after = LoadDump(Path("after.json"));
    EXPECT_EQ(Text(FindNode(Tree(after), "button_arenalivessfiv_left_signup"), "image"),
              "general/img/arenalivssfiv_left_signoutnormal.png")
        << "no longer shown as signed up";
    ExpectNothingLost({});
}

}  // namespace
