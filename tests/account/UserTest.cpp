// The account model against a local web API and a local arena live server: login, catalogue,
// selection, rankings, rules, user info and nickname, with the announcements each one makes.
#include "User.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "Replies.h"
#include "SilentPeer.h"
#include "TestWebServer.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "server/AlsServer.h"
#include "storage/UserDefault.h"

using testutil::PumpUntil;
using testutil::Reply;

namespace {

// Adds nothing to CUser but a public default constructor, so the fixture can own a fresh model for
// each test.
class TestUser : public CUser {
public:
    TestUser() = default;
};

// Accepts every client; refuses switches to arena 99.
class LiveServer : public Ostrel::server::I_AlsServerHandler {
public:
    // Atomic, so a test can read a counter while a callback on another thread raises it.
    std::atomic<int> hellos{0}, switches{0}, quits{0}, leaves{0};
    // Stores the id and version before raising hellos, so a reader that sees the new count also
    // sees the values that belong to it. Returning 0 accepts the client.
    int OnHello(const Ostrel::server::AlsClientInfo& who, std::string*) override {
        lastUserId = who.userId;
        lastVersion = who.clientVersion;
        ++hellos;
        return 0;
    }
    // Counts refused switches too: after one accepted switch and one to arena 99, switches is 2.
    // The refusal carries code 7 and the text "closed".
    Ostrel::als_result_t OnSwitchArena(Ostrel::server::AlsSessionId, int32_t arenaId) override {
        ++switches;
        Ostrel::als_result_t r;
        r.code = arenaId == 99 ? 7 : 0;
        r.text = arenaId == 99 ? "closed" : "";
        return r;
    }
    void OnJoinQueue(Ostrel::server::AlsSessionId) override {}
    void OnLeaveQueue(Ostrel::server::AlsSessionId) override { ++leaves; }
    void OnQuitArena(Ostrel::server::AlsSessionId) override { ++quits; }
    void OnSupport(Ostrel::server::AlsSessionId, int32_t) override {}
    void OnComment(Ostrel::server::AlsSessionId, int32_t, int32_t, const std::string&) override {}
    void OnSessionClosed(Ostrel::server::AlsSessionId) override {}
    std::atomic<int32_t> lastUserId{0};
    std::atomic<uint32_t> lastVersion{0};
};

// Holds the payload as a string of its own, so it can still be compared after the event that
// carried it is gone.
struct Announcement {
    std::string name;
    std::string payload;  // "(null)" for a null payload
};

// SetUp listens for these names and TearDown removes them. waitFor can succeed only for a name in
// this table; switcharena_failed is not in it, so the test that needs it adds its own listener.
const char* const kEvents[] = {"login_ok",        "login_failed",     "gamelist_ok",      "gamelist_failed",
                               "arenalist_ok",    "arenalist_failed", "arenarules_ok",    "arenarules_failed",
                               "gamerank_ok",     "gamerank_failed",  "setnickname_ok",   "setnickname_fail"};

// Objects follow the order of ids, which makes a game's position its catalogue index: Games({7, 8,
// 9}) puts game 9, named "G9", at index 2.
std::string Games(const std::vector<int>& ids) {
    std::string s = "{\"ret\":0,\"msg\":\"games\",\"games\":[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) s += ",";
        s += "{\"game_id\":" + std::to_string(ids[i]) + ",\"game_status\":1,\"game_name\":\"G" +
             std::to_string(ids[i]) + "\",\"game_pic\":\"http://p/g.png\",\"bg_pic\":\"http://p/b.png\"}";
    }
    return s + "]}";
}

// Arena ids run up from firstId while the regions alternate between regionBase and regionBase + 1.
// Arenas(3, 101, 20) gives arenas 101 to 120 in regions 1 and 2; Arenas(3, 201, 2, 5) gives 201 in
// region 5 and 202 in region 6.
std::string Arenas(int gameId, int firstId, int count, int regionBase = 1) {
    std::string s = "{\"ret\":0,\"msg\":\"arenas\",\"arenas\":[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ",";
        s += "{\"id\":" + std::to_string(firstId + i) + ",\"game_id\":" + std::to_string(gameId) +
             ",\"region_id\":" + std::to_string(regionBase + i % 2) + ",\"region_name\":\"R" +
             std::to_string(regionBase + i % 2) + "\",\"arena_name\":\"A" + std::to_string(firstId + i) + "\"}";
    }
    return s + "]}";
}

// Returns a bare JSON array for the caller to embed under total_wins or max_combo_num. Wins are
// written as numbers and combos as quoted strings, so both forms get parsed, and only even rows
// carry an avatar. With base 900, row 2 is account 902 with 98 wins, a combo of "48" and an
// avatar.
std::string RankRows(int n, int gameId, int base) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += "{\"game_id\":" + std::to_string(gameId) + ",\"account_id\":" + std::to_string(base + i) +
             ",\"account_name\":\"P" + std::to_string(base + i) + "\",\"total_wins\":" + std::to_string(100 - i) +
             ",\"max_combo_num\":\"" + std::to_string(50 - i) + "\"" +
             (i % 2 == 0 ? ",\"avatar\":\"http://a/rank" + std::to_string(base + i) + ".png\"" : std::string()) + "}";
    }
    return s + "]";
}

// Gives each test its own data directory, web server, live server and model. The settings store,
// the file utilities, the web endpoint and the director are process-wide, so SetUp points them at
// this test and TearDown drops the store and the listeners again.
class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/account_user_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dataDir = tmpl;
        // The store is dropped before the directory changes, so an instance opened by an earlier
        // test is not carried over into this one.
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory(dataDir);
        engine::FileUtils::getInstance()->setResourceRoot(ARENA_SOURCE_RES_DIR "/..");
        engine::FileUtils::getInstance()->setSearchPaths({"res"});
        account::WebClient::SetEndpoint(web.endpoint());

        Ostrel::server::AlsServer::Options options;
        // The live server starts before the login reply is scripted, because the reply has to name
        // the port and als.Port() supplies it.
        ASSERT_TRUE(als.Start(options, &live));
        // These defaults let a plain login succeed and end with a catalogue of games 1 to 5. A
        // test that needs another answer scripts the same action again before it triggers the
        // request.
        web.script("device_login", {200, LoginReply(als.Port()), false});
        web.script("arena_game_list", {200, Games({1, 2, 3, 4, 5}), false});

        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : kEvents) {
            // The lambda keeps the name pointer, which is valid because kEvents points at string
            // literals. It also keeps this, so the listeners must be gone before the fixture is.
            dispatcher->addCustomEventListener(name, [this, name](engine::EventCustom* e) {
                const char* p = static_cast<const char*>(e->getUserData());
                // A null payload is recorded as "(null)", so it cannot be mistaken for an
                // announcement with an empty text.
                seen.push_back({name, p ? p : "(null)"});
            });
        }
        user.reset(new TestUser());
    }
    void TearDown() override {
        // The model hands work to the main thread with itself bound: stop its connection, run
        // what is queued, then let it go.
        user->Logout();
        engine::Director::getInstance()->getScheduler()->runFunctionsInMainThread();
        user.reset();
        // Stopped only after the model is gone, so the model never outlives the server it was
        // connected to.
        als.Stop();
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : kEvents) dispatcher->removeCustomEventListeners(name);
        // The store is released before its directory is deleted.
        engine::UserDefault::destroyInstance();
        // The error_code form of remove_all reports problems without throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // The id is pasted in as raw JSON, so its quotes are part of the argument and the default is
    // the string "42". The token contains a space to show that it is percent-encoded in requests,
    // and bought_coin is a quoted number while gift_coin is a plain one.
    static std::string LoginReply(int port, const std::string& id = "\"42\"") {
        return "{\"ret\":0,\"msg\":\"welcome\",\"device\":{\"login_token\":\"tok en\",\"als\":{\"host\":\"127.0.0.1\","
               "\"port\":" + std::to_string(port) + "}},\"account\":{\"id\":" + id +
               ",\"nickname\":\"Neo\",\"avatar\":\"http://a/n.png\",\"email\":\"n@x\",\"phone\":\"555\","
               "\"gift_coin\":10,\"bought_coin\":\"20\",\"level\":3,\"exp\":40,\"curr_lvl_exp\":30,\"next_lvl_exp\":90}}";
    }

    bool saw(const std::string& name) {
        for (const Announcement& a : seen)
            if (a.name == name) return true;
        return false;
    }
    std::string payloadOf(const std::string& name) {
        for (const Announcement& a : seen)
            if (a.name == name) return a.payload;
        return "<none>";
    }
    // Succeeds at once if the name is already in seen. Clear seen before triggering a repeat, or
    // the old entry ends the wait before the new reply has arrived.
    bool waitFor(const std::string& name, double timeout = 10) {
        return PumpUntil([&] { return saw(name); }, timeout);
    }
    void login() {
        // True means only that the login is under way; its outcome arrives later as an
        // announcement. Waiting for gamelist_ok, which follows login_ok, means the catalogue is
        // filled when this helper returns.
        ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
        ASSERT_TRUE(waitFor("gamelist_ok"));
    }
    // Logged in, game 3 chosen, its arenas 11..14 listed and arena 12 chosen.
    void selectArena() {
        login();
        web.script("arena_list", {200, Arenas(3, 11, 4), false});
        user->GetArenaListForGameFromServer(3);
        ASSERT_TRUE(waitFor("arenalist_ok"));
        // Game 3 must already be in the catalogue, which login() has seen to; an unknown id is
        // refused.
        ASSERT_TRUE(user->SetUserGameId(3));
        ASSERT_TRUE(choose(12));
    }
    // Chooses an arena and waits for the live server's answer to make it the current one.
    bool choose(int arenaId) {
        // True does not yet mean that the arena has changed, so the model is polled until it
        // reports the new id. A refused arena such as 99 would never match and the wait would time
        // out. Choosing the current arena passes without sending anything.
        if (!user->SetUserArenaId(arenaId)) return false;
        return PumpUntil([&] {
            user_t self{};
            return user->GetUserSelfInfo(&self) && self.arenaid == arenaId;
        });
    }

    std::string dataDir;
    testutil::TestWebServer web;
    LiveServer live;
    // Declared after live, whose address it is given, so that it is destroyed before its handler.
    Ostrel::server::AlsServer als;
    // In order of arrival, which lets a test check that one announcement came before another.
    std::vector<Announcement> seen;
    // Declared last and therefore destroyed first, before the servers it talks to.
    std::unique_ptr<TestUser> user;
};

TEST_F(UserTest, LoginKeepsTheAccountStartsTheLiveServerAndAsksForGames) {
    ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
    ASSERT_TRUE(waitFor("gamelist_ok"));
    ASSERT_GE(seen.size(), 2u);
    // The login is announced before the game list, although the wait above ended only on the later
    // of the two.
    EXPECT_EQ(seen[0].name, "login_ok");
    EXPECT_EQ(seen[0].payload, "welcome");
    EXPECT_EQ(payloadOf("gamelist_ok"), "games");
    EXPECT_TRUE(user->IsLogin());
    EXPECT_EQ(live.hellos, 1);
    EXPECT_EQ(live.lastUserId, 42);
    // The version is passed to Login as text and reaches the live server as a number.
    EXPECT_EQ(live.lastVersion, 20150213u);
    EXPECT_EQ(user->GetUserId(), 42);
    EXPECT_EQ(user->GetUserName(), "Neo");
    EXPECT_EQ(user->GetUserNickName(), "Neo");
    EXPECT_EQ(user->GetUserHeadUrl(), "http://a/n.png");
    EXPECT_EQ(user->GetUserMail(), "n@x");
    EXPECT_EQ(user->GetUserPhone(), "555");
    EXPECT_EQ(user->GetUserGiftCoin(), 10);
    EXPECT_EQ(user->GetUserBuyCoin(), 20);
    EXPECT_EQ(user->GetUserLevel(), 3);
    EXPECT_EQ(user->GetUserExp(), 40);
    EXPECT_EQ(user->GetUserCurLevelExp(), 30);
    EXPECT_EQ(user->GetUserNextLevelExp(), 90);
    char buffer[128];
    ASSERT_TRUE(user->GetLoginToken(buffer));
    EXPECT_STREQ(buffer, "tok en");
    ASSERT_TRUE(user->GetDeviceUuid(buffer));
    EXPECT_STREQ(buffer, "dev-1");
    EXPECT_EQ(user->GetClientVersion(), "20150213");
    EXPECT_EQ(user->GetGameCount(), 5);
    // The game list request carries the token from the reply.
    EXPECT_EQ(web.targets().back(), "/api?m=Arena&a=arena_game_list&deviceid=dev-1&logintoken=tok%20en");

    // A second login sends nothing.
    size_t requests = web.count();
    EXPECT_TRUE(user->Login("other", "android", "1", "zarno", ""));
    // Being logged in is answered before the arguments are looked at.
    EXPECT_TRUE(user->Login(nullptr, "a", "b", "c", "d"));
    // The condition is never true, so the loop runs its full time and a request sent late would
    // still be counted below.
    PumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(web.count(), requests);
    ASSERT_TRUE(user->GetDeviceUuid(buffer));
    EXPECT_STREQ(buffer, "dev-1");
}

// Null is tried as the second and as the last argument. Both are refused before a request goes
// out, unlike the null in the login test above, which meets a user who is already logged in.
TEST_F(UserTest, NullArgumentsRefuseTheLogin) {
    EXPECT_FALSE(user->Login("d", nullptr, "1", "zarno", ""));
    EXPECT_FALSE(user->Login("d", "android", "1", "zarno", nullptr));
    EXPECT_EQ(web.count(), 0u);
}

// One way for a login to fail. The name becomes the test's suffix, so it may hold only letters,
// digits and underscores.
struct LoginFailureCase {
    const char* name;
    Reply reply;
    const char* payload;  // "" : the connals_fail text
};

class LoginFailureTest : public UserTest, public ::testing::WithParamInterface<LoginFailureCase> {};

TEST_P(LoginFailureTest, AnnouncesLoginFailedAndStaysLoggedOut) {
    const LoginFailureCase& c = GetParam();
    Reply reply = c.reply;
    // The parameters are fixed before a port is known, so this body is only a marker, replaced
    // here by a valid login reply that names a closed port.
    if (reply.body == "UNREACHABLE_ALS") {
        // A live-server port where nobody listens: take one from a server and stop it.
        Ostrel::server::AlsServer gone;
        LiveServer h;
        ASSERT_TRUE(gone.Start(Ostrel::server::AlsServer::Options(), &h));
        int port = gone.Port();
        gone.Stop();
        reply.body = LoginReply(port);
    }
    // Replaces the good reply from SetUp; the game list stays scripted, so a request for it would
    // be answered and counted.
    web.script("device_login", reply);
    ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
    ASSERT_TRUE(waitFor("login_failed", 15));
    std::string expected = *c.payload ? c.payload
                                      : "Could not connect to the arena server. Please check your network and try again.";
    EXPECT_EQ(payloadOf("login_failed"), expected);
    EXPECT_FALSE(saw("login_ok"));
    EXPECT_FALSE(user->IsLogin());
    char buffer[128];
    // In the unreachable case the reply did carry a token, yet none is handed out after the
    // failure.
    EXPECT_FALSE(user->GetLoginToken(buffer));
    // The list is requested only once the login has succeeded as a whole.
    EXPECT_EQ(web.countAction("arena_game_list"), 0u);
}

// Refused and AccountIdNotANumber announce the reply's own msg; the latter has ret 0 and still
// fails, because "x1" is no number. NotFound and NotJson get fixed texts, one for the HTTP status
// and one for a body that cannot be parsed.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoginFailureTest,
    ::testing::Values(
        LoginFailureCase{"Refused", {200, "{\"ret\":3,\"msg\":\"banned\"}", false}, "banned"},
        LoginFailureCase{"NotFound", {404, "{}", false}, "login http request failed"},
        LoginFailureCase{"NotJson", {200, "nope", false}, "Login timed out. Please check your network and try again."},
        LoginFailureCase{"AccountIdNotANumber",
                         {200, "{\"ret\":0,\"msg\":\"odd\",\"account\":{\"id\":\"x1\"}}", false}, "odd"},
        LoginFailureCase{"LiveServerUnreachable", {200, "UNREACHABLE_ALS", false}, ""}),
    [](const ::testing::TestParamInfo<LoginFailureCase>& info) { return std::string(info.param.name); });

// A live server that accepts and never answers: the start waits out its time-out on the starter
// while the frame loop goes on, and then the login fails as for an unreachable live server.
TEST_F(UserTest, TheFrameLoopRunsWhileTheLiveServerIsSilent) {
    testutil::SilentPeer silent;
    ASSERT_GT(silent.port(), 0);
    web.script("device_login", {200, LoginReply(silent.port()), false});
    ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
    // Waits until the connection has been accepted, so the start is known to be in progress.
    // login_failed also ends the wait, so an early failure shows up in the checks below and not as
    // a time-out here.
    ASSERT_TRUE(PumpUntil([&] { return silent.accepted() > 0 || saw("login_failed"); }, 15));
    // A second login while the start is under way sends nothing.
    const size_t requests = web.count();
    EXPECT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
    int frames = 0;
    // The comma expression counts one frame each time the condition is evaluated without
    // login_failed, and then yields false to keep the loop going.
    ASSERT_TRUE(PumpUntil([&] { return saw("login_failed") || (++frames, false); }, 30));
    // Had the start blocked the main thread, the condition would hardly have been evaluated and
    // the count would stay near zero.
    EXPECT_GE(frames, 10) << "the frame loop stood still while the live server was silent";
    EXPECT_EQ(payloadOf("login_failed"),
              "Could not connect to the arena server. Please check your network and try again.");
    EXPECT_FALSE(saw("login_ok"));
    EXPECT_FALSE(user->IsLogin());
    EXPECT_EQ(web.count(), requests);
}

TEST_F(UserTest, AGameListReplacesTheCatalogue) {
    login();
    ASSERT_EQ(user->GetGameCount(), 5);
    web.script("arena_game_list", {200, Games({7, 8, 9}), false});
    // Logging out is needed because a login while logged in sends nothing, so no new list would be
    // requested.
    user->Logout();
    // Otherwise the gamelist_ok of the first login would satisfy the wait inside login().
    seen.clear();
    login();
    ASSERT_EQ(user->GetGameCount(), 3);
    game_t game;
    ASSERT_TRUE(user->GetGameAtIndex(2, &game));
    EXPECT_EQ(game.gameid, 9);
    EXPECT_STREQ(game.gamename, "G9");
    EXPECT_STREQ(game.bgpicurl, "http://p/b.png");
    EXPECT_FALSE(user->GetGameAtIndex(3, &game));
    EXPECT_FALSE(user->GetGameAtIndex(-1, &game));
    EXPECT_FALSE(user->GetGameAtIndex(0, nullptr));

    web.script("arena_game_list", {200, "{\"ret\":2,\"msg\":\"later\"}", false});
    user->Logout();
    seen.clear();
    // login() cannot be used here, as it waits for gamelist_ok. The login itself goes through and
    // only the list fails, which leaves the three earlier games in place.
    ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
    ASSERT_TRUE(waitFor("gamelist_failed"));
    EXPECT_EQ(payloadOf("gamelist_failed"), "later");
    EXPECT_EQ(user->GetGameCount(), 3);
}

// Fifteen thousand empty objects are about 60 KB on the wire but would be gigabytes as games: the
// catalogue keeps the first kMaxGamesPerReply in reply order and the client goes on.
TEST_F(UserTest, AHugeGameListIsBoundedAndTheClientGoesOn) {
    std::string body = "{\"ret\":0,\"msg\":\"games\",\"games\":[{\"game_id\":7,\"game_name\":\"G7\"}";
    // Each step adds 3 characters, so the 14,999 empty objects make 44,997, and the opening part
    // lifts the body over the 45,000 checked below.
    for (int i = 1; i < 15000; ++i) body += ",{}";
    body += "]}";
    ASSERT_GT(body.size(), 45000u);
    web.script("arena_game_list", {200, body, false});
    login();
    ASSERT_EQ(user->GetGameCount(), static_cast<int>(account::kMaxGamesPerReply));
    game_t game;
    ASSERT_TRUE(user->GetGameAtIndex(0, &game));
    EXPECT_EQ(game.gameid, 7);
    EXPECT_STREQ(game.gamename, "G7");
    ASSERT_TRUE(user->GetGameAtIndex(static_cast<int>(account::kMaxGamesPerReply) - 1, &game));
    // The last kept entry comes from an empty object, so its id is 0: empty objects take up places
    // and are not skipped.
    EXPECT_EQ(game.gameid, 0);

    // Still working: the next list replaces the bounded one.
    web.script("arena_game_list", {200, Games({1, 2}), false});
    seen.clear();
    ASSERT_TRUE(user->RequestGameList());
    ASSERT_TRUE(waitFor("gamelist_ok"));
    EXPECT_EQ(user->GetGameCount(), 2);
}

TEST_F(UserTest, ArenaListsFillSixteenSlotsAndGrowTheRegions) {
    login();
    // Twenty arenas for sixteen slots: 101 to 116 are kept and 117 to 120 are dropped.
    web.script("arena_list", {200, Arenas(3, 101, 20), false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_ok"));
    EXPECT_EQ(payloadOf("arenalist_ok"), "arenas");
    EXPECT_EQ(web.targets().back(), "/api?m=Arena&a=arena_list&deviceid=dev-1&logintoken=tok%20en&gameid=3");
    game_t game;
    // The catalogue is 1 to 5, so index 2 is game 3.
    ASSERT_TRUE(user->GetGameAtIndex(2, &game));
    for (int i = 0; i < kArenasPerGame; ++i) EXPECT_EQ(game.arenas[i].arenaid, 101 + i) << i;
    // Twenty arenas name only two different regions, and each region is stored once.
    EXPECT_EQ(user->GetRegionCount(), 2);
    region_t region;
    ASSERT_TRUE(user->GetRegionAtIndex(1, &region));
    EXPECT_EQ(region.regionid, 2);
    EXPECT_STREQ(region.regionname, "R2");

    // An empty "arenas" announces success and changes nothing.
    seen.clear();
    web.script("arena_list", {200, "{\"ret\":0,\"msg\":\"none\",\"arenas\":[]}", false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_ok"));
    ASSERT_TRUE(user->GetGameAtIndex(2, &game));
    EXPECT_EQ(game.arenas[0].arenaid, 101);
    EXPECT_EQ(game.arenas[15].arenaid, 116);

    // A new list of the game replaces its slots; new regions are appended.
    seen.clear();
    web.script("arena_list", {200, Arenas(3, 201, 2, 5), false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_ok"));
    ASSERT_TRUE(user->GetGameAtIndex(2, &game));
    EXPECT_EQ(game.arenas[0].arenaid, 201);
    EXPECT_EQ(game.arenas[1].arenaid, 202);
    // The slots beyond the new list are zeroed; arena 103 from the first list does not survive
    // here.
    EXPECT_EQ(game.arenas[2].arenaid, 0);
    // Regions 5 and 6 join 1 and 2, which gives four.
    EXPECT_EQ(user->GetRegionCount(), 4);

    // Unknown games are not asked for; a refusal is announced with its text.
    size_t requests = web.count();
    user->GetArenaListForGameFromServer(77);
    user->GetArenaListForGameFromServer(-1);
    seen.clear();
    web.script("arena_list", {200, "{\"ret\":1,\"msg\":\"no\"}", false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_failed"));
    EXPECT_EQ(payloadOf("arenalist_failed"), "no");
    // The one extra request is the refused list of game 3; ids 77 and -1 sent nothing.
    EXPECT_EQ(web.count(), requests + 1);
}

TEST_F(UserTest, SelectionAsksForUserInfoRankAndRules) {
    login();
    // All replies are scripted up front, because choosing the arena sets off three requests
    // without further calls from the test.
    web.script("arena_list", {200, Arenas(3, 11, 4), false});
    web.script("arena_account", {200,
        "{\"ret\":0,\"arena_account\":{\"nickname\":\"NeoA\",\"avatar\":\"http://a/2.png\",\"skill_level\":\"6\","
        "\"total_wins\":12,\"max_combo_num\":4,\"today_combo_num\":2}}", false});
    web.script("get_account_rank", {200,
        "{\"ret\":0,\"msg\":\"ranked\",\"account_total_win\":{\"total_wins\":" + RankRows(12, 3, 500) +
        ",\"max_combo_num\":" + RankRows(3, 3, 900) + "}}", false});
    web.script("get_arena_rule", {200, "{\"ret\":0,\"msg\":\"rules\",\"arena_rule\":{\"arena_rule\":\"Best of 3.\"}}", false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_ok"));

    arena_t arena;
    // Filled with a non-zero byte so that the comparison below proves the call cleared the struct
    // although it returned false.
    std::memset(&arena, 'x', sizeof arena);
    EXPECT_FALSE(user->GetUserArenaInfo(&arena));  // nothing chosen yet: all zero
    arena_t zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&arena, &zero, sizeof arena), 0);

    EXPECT_FALSE(user->SetUserGameId(77));  // not in the catalogue
    ASSERT_TRUE(user->SetUserGameId(3));
    EXPECT_FALSE(user->SetUserGameId(3));  // already the current game
    // Marks where the selection's requests begin, so they can be found by position: user info,
    // ranking, then rules.
    size_t requests = web.count();
    ASSERT_TRUE(user->SetUserArenaId(12));
    ASSERT_TRUE(PumpUntil([&] { return live.switches == 1; }));
    ASSERT_TRUE(waitFor("gamerank_ok"));
    ASSERT_TRUE(waitFor("arenarules_ok"));
    ASSERT_TRUE(PumpUntil([&] { return web.count() == requests + 3; }));
    std::vector<std::string> t = web.targets();
    EXPECT_EQ(t[requests], "/api?m=Arena&a=arena_account&deviceid=dev-1&logintoken=tok%20en&gameid=3&arenaid=12");
    // The ranking belongs to the game, so this request carries no arena, and it spells its
    // parameter game_id where the user info request has gameid.
    EXPECT_EQ(t[requests + 1], "/api?m=Arena&a=get_account_rank&deviceid=dev-1&logintoken=tok%20en&game_id=3");
    EXPECT_EQ(t[requests + 2], "/api?m=Arena&a=get_arena_rule&deviceid=dev-1&logintoken=tok%20en&arenaid=12");

    ASSERT_TRUE(user->GetUserArenaInfo(&arena));
    EXPECT_EQ(arena.arenaid, 12);
    EXPECT_STREQ(arena.rules, "Best of 3.");
    game_t game;
    ASSERT_TRUE(user->GetUserGameInfo(&game));
    EXPECT_EQ(game.gameid, 3);
    EXPECT_EQ(game.winrank[9].accountid, 509);  // 12 rows: the first 10 kept
    EXPECT_STREQ(game.winrank[0].nickname, "P500");
    // Both name fields of a row are filled from its account_name.
    EXPECT_STREQ(game.winrank[0].accountname, "P500");
    EXPECT_EQ(game.winrank[0].totalwins, 100);
    EXPECT_STREQ(game.winrank[0].avatarurl, "http://a/rank500.png");  // the champion's head
    EXPECT_STREQ(game.winrank[1].avatarurl, "");                      // a row without one
    EXPECT_EQ(game.comborank[2].accountid, 902);
    EXPECT_EQ(game.comborank[2].maxcombo, 48);
    EXPECT_EQ(game.comborank[3].accountid, 0);  // 3 rows only
    user_t self;
    ASSERT_TRUE(user->GetUserSelfInfo(&self));
    EXPECT_EQ(self.accountid, 42);
    EXPECT_EQ(self.gameid, 3);
    EXPECT_EQ(self.arenaid, 12);
    // The account name still comes from the login, while the nickname and the head picture now
    // come from the arena account.
    EXPECT_STREQ(self.accountname, "Neo");
    EXPECT_STREQ(self.nickname, "NeoA");
    EXPECT_EQ(self.skilllevel, 6);
    EXPECT_EQ(self.todaycombo, 2);
    EXPECT_EQ(user->GetUserHeadUrl(), "http://a/2.png");

    // The same arena again: true, nothing sent.
    requests = web.count();
    EXPECT_TRUE(user->SetUserArenaId(12));
    EXPECT_EQ(live.switches, 1);
    // A refused switch keeps the arena: the request goes out at once, the refusal comes back
    // through the main thread's queue.
    bool refused = false;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addCustomEventListener("switcharena_failed", [&](engine::EventCustom*) { refused = true; });
    // True, since the request was sent; the refusal is known only when the live server answers.
    EXPECT_TRUE(user->SetUserArenaId(99));
    ASSERT_TRUE(PumpUntil([&] { return refused && live.switches == 2; }));
    // Gives follow-up requests time to appear. None may, because user info, ranking and rules are
    // fetched only after an accepted switch.
    PumpUntil([] { return false; }, 0.2);
    dispatcher->removeCustomEventListeners("switcharena_failed");
    ASSERT_TRUE(user->GetUserSelfInfo(&self));
    EXPECT_EQ(self.arenaid, 12);
    EXPECT_EQ(web.count(), requests);

    // Clearing the arena leaves the queue and the arena on the live server.
    EXPECT_TRUE(user->SetUserArenaId(-1));
    ASSERT_TRUE(PumpUntil([&] { return live.leaves == 1 && live.quits == 1; }));
    EXPECT_FALSE(user->GetUserArenaInfo(&arena));
}

TEST_F(UserTest, RankRepliesThatCannotBeStoredAreFailuresAndShorterOnesKeepOldRows) {
    // Fills all ten slots of both rankings, accounts 500 to 509 and 900 to 909, so that any row
    // left over from here can be recognised later.
    web.script("get_account_rank", {200,
        "{\"ret\":0,\"msg\":\"r\",\"account_total_win\":{\"total_wins\":" + RankRows(12, 3, 500) +
        ",\"max_combo_num\":" + RankRows(12, 3, 900) + "}}", false});
    selectArena();
    // selectArena returns once the arena is current, which can be before the ranking arrives.
    // Without this wait the first gamerank_ok could land after seen is cleared in the loop.
    ASSERT_TRUE(waitFor("gamerank_ok"));
    // In turn: a refusal, an empty list, an object where a list belongs, and rows of game 77,
    // which is not in the catalogue. Each is announced as failed with the reply's own msg, even
    // where ret is 0.
    struct Case {
        std::string body;
        std::string payload;
    } cases[] = {
        {"{\"ret\":4,\"msg\":\"busy\"}", "busy"},
        {"{\"ret\":0,\"msg\":\"empty\",\"account_total_win\":{\"total_wins\":[]}}", "empty"},
        {"{\"ret\":0,\"msg\":\"nowins\",\"account_total_win\":{\"total_wins\":{}}}", "nowins"},
        {"{\"ret\":0,\"msg\":\"other\",\"account_total_win\":{\"total_wins\":" + RankRows(2, 77, 1) + "}}", "other"},
    };
    int arena = 13;
    for (const Case& c : cases) {
        seen.clear();
        web.script("get_account_rank", {200, c.body, false});
        ASSERT_TRUE(choose(arena));
        // Choosing the current arena sends nothing, so the loop alternates: 13, 14, 13, 14, and
        // then 13 again for the shorter ranking below.
        arena = arena == 13 ? 14 : 13;
        ASSERT_TRUE(waitFor("gamerank_failed")) << c.body;
        EXPECT_EQ(payloadOf("gamerank_failed"), c.payload);
        EXPECT_FALSE(saw("gamerank_ok"));
    }
    // A shorter ranking overwrites its rows only; without combo rows the combo ranking stays.
    seen.clear();
    web.script("get_account_rank", {200,
        "{\"ret\":0,\"msg\":\"r\",\"account_total_win\":{\"total_wins\":" + RankRows(2, 3, 700) + "}}", false});
    ASSERT_TRUE(choose(arena));
    ASSERT_TRUE(waitFor("gamerank_ok"));
    game_t game;
    ASSERT_TRUE(user->GetUserGameInfo(&game));
    EXPECT_EQ(game.winrank[1].accountid, 701);
    // Two new rows replace slots 0 and 1 with 700 and 701; slot 2 keeps account 502 from the first
    // ranking, so the failed replies left it alone too.
    EXPECT_EQ(game.winrank[2].accountid, 502);
    EXPECT_EQ(game.comborank[9].accountid, 909);
}

TEST_F(UserTest, ANicknameChangesOnlyWhenTheServerAccepts) {
    selectArena();
    web.script("modify_nick_name", {200, "{\"ret\":1,\"msg\":\"taken\"}", false});
    // The name covers both a space and a character outside ASCII: ë is two bytes in UTF-8 and is
    // sent as %C3%AB, the space as %20.
    ASSERT_TRUE(user->SetUserNickName("Zoë Li"));
    ASSERT_TRUE(waitFor("setnickname_fail"));
    EXPECT_EQ(payloadOf("setnickname_fail"), "taken");
    EXPECT_EQ(user->GetUserNickName(), "Neo");
    std::vector<std::string> t = web.targets();
    // The whole list is searched because the requests set off by the selection may still be
    // arriving around this one.
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "/api?a=modify_nick_name&m=Client&deviceid=dev-1&nick_name=Zo%C3%AB%20Li&logintoken=tok%20en"
                        "&arenaid=12"),
              t.end());

    web.script("modify_nick_name", {200, "{\"ret\":0,\"msg\":\"done\"}", false});
    ASSERT_TRUE(user->SetUserNickName("Trinity"));
    ASSERT_TRUE(waitFor("setnickname_ok"));
    EXPECT_EQ(payloadOf("setnickname_ok"), "done");
    // The local name follows only after setnickname_ok; after the refusal above it was still
    // "Neo".
    EXPECT_EQ(user->GetUserNickName(), "Trinity");
    EXPECT_FALSE(user->SetUserNickName(nullptr));
}

TEST_F(UserTest, RulesOfNoCurrentArenaAreNotAnnounced) {
    login();
    // Rules arrive only for a chosen arena; a refusal is announced with its text.
    web.script("arena_list", {200, Arenas(3, 11, 4), false});
    // Scripted before the arena is chosen, as the choice itself sends the request for the rules.
    web.script("get_arena_rule", {200, "{\"ret\":6,\"msg\":\"no rules\"}", false});
    user->GetArenaListForGameFromServer(3);
    ASSERT_TRUE(waitFor("arenalist_ok"));
    ASSERT_TRUE(user->SetUserGameId(3));
    ASSERT_TRUE(choose(11));
    ASSERT_TRUE(waitFor("arenarules_failed"));
    EXPECT_EQ(payloadOf("arenarules_failed"), "no rules");
    EXPECT_FALSE(saw("arenarules_ok"));
}

// Accepted replies that lack their record (no object, or one of the wrong kind) are no news: the
// user's arena record, its avatar and the rules stay as the real replies left them.
TEST_F(UserTest, AcceptedRepliesWithoutTheirRecordKeepWhatIsStored) {
    web.script("arena_account", {200,
        "{\"ret\":0,\"arena_account\":{\"nickname\":\"NeoA\",\"avatar\":\"http://a/2.png\",\"total_wins\":12}}", false});
    web.script("get_arena_rule", {200, "{\"ret\":0,\"arena_rule\":{\"arena_rule\":\"Best of 3.\"}}", false});
    selectArena();
    // The rules are the last of the three requests, so this wait lets the real records settle
    // before the loop replaces the replies.
    ASSERT_TRUE(waitFor("arenarules_ok"));
    // Each row pairs the same kind of defect in both replies: the record missing, an empty array,
    // a bare string, and finally null or a number. "Best of 5." would show up as the rules if a
    // bare string were accepted.
    const struct {
        const char* account;
        const char* rule;
    } shapes[] = {
        {"{\"ret\":0}", "{\"ret\":0}"},
        {"{\"ret\":0,\"arena_account\":[]}", "{\"ret\":0,\"arena_rule\":[]}"},
        {"{\"ret\":0,\"arena_account\":\"x\"}", "{\"ret\":0,\"arena_rule\":\"Best of 5.\"}"},
        {"{\"ret\":0,\"arena_account\":null}", "{\"ret\":0,\"arena_rule\":7}"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.account);
        web.script("arena_account", {200, shape.account, false});
        web.script("get_arena_rule", {200, shape.rule, false});
        // The arena is cleared first because choosing 12 while it is current would send no
        // requests, and the new shapes would never be read.
        ASSERT_TRUE(user->SetUserArenaId(-1));
        seen.clear();
        ASSERT_TRUE(choose(12));
        // A reply with ret 0 but no usable rules is announced as a failure, while the stored text
        // stays.
        ASSERT_TRUE(waitFor("arenarules_failed"));  // the last of the three replies
        EXPECT_FALSE(saw("arenarules_ok"));
        user_t self;
        ASSERT_TRUE(user->GetUserSelfInfo(&self));
        EXPECT_EQ(self.totalwins, 12);
        EXPECT_STREQ(self.nickname, "NeoA");
        EXPECT_EQ(user->GetUserHeadUrl(), "http://a/2.png");
        arena_t arena;
        ASSERT_TRUE(user->GetUserArenaInfo(&arena));
        EXPECT_STREQ(arena.rules, "Best of 3.");
    }
}

TEST_F(UserTest, LogoutStopsTheLiveServerAndClearsTheTexts) {
    login();
    user->Logout();
    EXPECT_FALSE(user->IsLogin());
    // Prefilled to tell the two getters apart: GetDeviceUuid fails and leaves the buffer alone,
    // whereas GetPid writes an empty string into it.
    char buffer[128] = "unchanged";
    EXPECT_FALSE(user->GetDeviceUuid(buffer));
    EXPECT_STREQ(buffer, "unchanged");
    user->GetPid(buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(user->GetUserNickName(), "Neo");  // nothing else is cleared
    EXPECT_EQ(user->GetGameCount(), 5);
    // Game 1 is still in the catalogue, so the refusal comes from being logged out and not from an
    // unknown id.
    EXPECT_FALSE(user->SetUserGameId(1));  // logged out
    // The stop runs off the main thread, behind any start under way.
    ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
    EXPECT_EQ(user->JoinQueue(), Ostrel::AlsConnect::ALS_ERR_LINK_DOWN);
}

// No login is needed: the settings live in the local store and not in the account.
TEST_F(UserTest, SettingsPersistWithTheirDefaults) {
    EXPECT_EQ(user->GetDecoderType(), USER_DECODER_AUTO);
    EXPECT_EQ(user->GetProtocolType(), USER_PROTOCOL_UDP);
    EXPECT_TRUE(user->SetDecoderType(USER_DECODER_SOFTWARE));
    EXPECT_TRUE(user->SetProtocolType(USER_PROTOCOL_TCP));
    // Dropping the instance forces the next read to come from the file and not from memory.
    engine::UserDefault::destroyInstance();  // as after a restart
    EXPECT_EQ(user->GetDecoderType(), USER_DECODER_SOFTWARE);
    EXPECT_EQ(user->GetProtocolType(), USER_PROTOCOL_TCP);

    // Another process holds the store: the change is reported as failed and the stored one stays.
    engine::UserDefault::getInstance()->setBusyTimeoutMs(20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(engine::UserDefault::getFilePath().c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection keeps the store's own connection from
    // writing until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(user->SetDecoderType(USER_DECODER_PLATFORM));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Read after the lock is released, so the value reflects what is stored: still the software
    // decoder, not the platform one that failed to save.
    EXPECT_EQ(user->GetDecoderType(), USER_DECODER_SOFTWARE);
    EXPECT_EQ(user->GetProtocolType(), USER_PROTOCOL_TCP);
}

}  // namespace
