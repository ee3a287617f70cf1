// The client against a hostile peer: a proxy of the tests' own (tests/hostile/) between it and the
// simulator rewrites the web API's replies and the live server's frames. Each case checks that
// the client lives on, shows the user what a user should see, and loses nothing: the same player
// logs in at the end and the stored settings are as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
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
    std::future<e2e::ClientRun> Through(const std::string& script, const std::vector<std::string>& extraEnvArgs = {}) {
        e2e::ClientOptions options;
        options.dataDir = data;
        options.store = first ? kSettings : e2e::StoreValues{};
        options.limitSeconds = 120;
        options.extraArgs = extraEnvArgs;
        first = false;
        const std::string api = proxy.apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
        return std::async(std::launch::async, [=] { return e2e::RunClientWith(api, collect, script, dev, options); });
    }
    // Nothing lost: the player is the one account that logged in, and the settings are unchanged.
    void ExpectNothingLost() {
        std::set<std::string> players;
        rapidjson::Document state = State();
        ASSERT_TRUE(state.IsObject() && state.HasMember("accounts"));
        for (const auto& a : state["accounts"].GetArray())
            if (!(a.HasMember("bot") && a["bot"].IsBool() && a["bot"].GetBool())) players.insert(a["device_id"].GetString());
        EXPECT_EQ(players, std::set<std::string>{device});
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
