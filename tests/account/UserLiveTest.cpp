// The live-server part of the account model, driven through the real AlsConnect by the library's
// server half: arena snapshots and updates written into the current arena, the announcements
// with their payload copies, and the queue, support and comment requests with the one
// reconnection of JoinQueue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AlsRecords.h"
#include "LiveEvents.h"
#include "SilentPeer.h"
#include "TestWebServer.h"
#include "User.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Scheduler.h"
#include "server/AlsServer.h"
#include "storage/UserDefault.h"

using Ostrel::server::AlsNotification;
using testutil::PumpUntil;

namespace {

// Runs a real CUser against two local servers: the web server's login reply names the live
// server's port, the model connects there, and what the live server pushes comes back as engine
// events. selectArena() comes first in each test, since it logs in, picks arena 12 and records the
// session that pushAndCollect() sends to. Listeners write the live events as lines into seen,
// while LiveHandler counts the requests that reach the server. Events need frames to be
// dispatched, so tests wait by pumping. The later tests cut the link or refuse the token and
// follow the recovery.
class TestUser : public CUser {
public:
    TestUser() = default;
};

// LoginReply() gives this id to the account by default, and the tests seat the user in a battle by
// passing it to Fighter().
constexpr int kUserId = 42;

// Accepts everybody; answers a join with notification 3 and records the requests.
class LiveHandler : public Ostrel::server::I_AlsServerHandler {
public:
    // OnJoinQueue answers through this pointer, so SetUp sets it before the server starts.
    Ostrel::server::AlsServer* server = nullptr;
    // Atomic because the callbacks write them while the test body reads them without taking the
    // mutex.
    std::atomic<int> hellos{0}, joins{0}, leaves{0}, closed{0};
    // -1 means that no request has arrived; 0 would not do, as it is a value a test really sends.
    std::atomic<int> supportIndex{-1}, commentValue{-1}, commentType{-1};
    std::atomic<int> switches{0}, lastSwitch{0};
    std::mutex mutex;
    std::string commentText;  // mutex
    std::string acceptedToken;  // mutex: only this login token is let in; empty: every one
    std::vector<std::string> helloTokens;  // mutex

    int OnHello(const Ostrel::server::AlsClientInfo& who, std::string*) override {
        ++hellos;
        std::lock_guard<std::mutex> lock(mutex);
        helloTokens.push_back(who.loginToken);
        return acceptedToken.empty() || who.loginToken == acceptedToken ? 0 : 1;
    }
    Ostrel::als_result_t OnSwitchArena(Ostrel::server::AlsSessionId session, int32_t arenaId) override {
        ++switches;
        lastSwitch = arenaId;
        // A server slow to answer: held until the test lets it go (at most 10 s).
        for (int i = 0; holdSwitch && i < 10000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string snapshot;
        {
            std::lock_guard<std::mutex> lock(mutex);
            snapshot = snapshotBeforeAnswer;
        }
        if (!snapshot.empty()) server->Push(session, AlsNotification::Result(Ostrel::ALS_NOTIFY_ARENA_SNAPSHOT, 0, snapshot));
        return {};
    }
    std::atomic<bool> holdSwitch{false};
    std::string snapshotBeforeAnswer;  // mutex: pushed before the answer to a switch
    void OnJoinQueue(Ostrel::server::AlsSessionId session) override {
        ++joins;
        server->Push(session, AlsNotification::Empty(Ostrel::ALS_NOTIFY_JOIN_OK));
    }
    void OnLeaveQueue(Ostrel::server::AlsSessionId) override { ++leaves; }
    void OnQuitArena(Ostrel::server::AlsSessionId) override {}
    void OnSupport(Ostrel::server::AlsSessionId, int32_t index) override { supportIndex = index; }
    void OnComment(Ostrel::server::AlsSessionId, int32_t value, int32_t type, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        commentText = text;
        commentValue = value;
        commentType = type;
    }
    void OnSessionClosed(Ostrel::server::AlsSessionId) override { ++closed; }
};

// Tells Describe() which type the event's untyped data pointer has. A wrong entry in the table
// would make it read the record as something else.
enum class Payload { None, Result, Text, Support, Comment };

struct EventKind {
    const char* name;
    Payload payload;
};

// The listeners keep references to these elements, so the table needs to live as long as the
// program and not just for the loop that registers them.
const EventKind kLiveEvents[] = {
    {"arenainfo_update", Payload::None},  // payload form depends on the message; read separately
    {"battle_start", Payload::None},        {"switcharena_failed", Payload::Result},
    {"joinqueue_ok", Payload::None},        {"joinqueue_failed", Payload::Result},
    {"leavequeue_ok", Payload::None},       {"leavequeue_failed", Payload::Result},
    {"upplayer_ok", Payload::Result},       {"upplayer_failed", Payload::Result},
    {"upplayer_update", Payload::Support},  {"battleresult_update", Payload::Text},
    {"comment_update", Payload::Comment},
};

// "name payload" as the listener saw it during the dispatch.
std::string Describe(const EventKind& kind, const void* data) {
    // The fields are copied into text during the dispatch, so a test can compare them later
    // without holding the event's pointer.
    std::string s = kind.name;
    // Null is checked before the kind, so an event that should carry a record but does not shows
    // up as "(null)" instead of crashing.
    if (!data) return s + " (null)";
    switch (kind.payload) {
    case Payload::None: return s + " (data)";
    case Payload::Result: {
        auto* r = static_cast<const Ostrel::als_result_t*>(data);
        return s + " " + std::to_string(r->code) + "|" + r->text;
    }
    case Payload::Text: return s + " " + *static_cast<const std::string*>(data);
    case Payload::Support: {
        auto* r = static_cast<const Ostrel::als_support_t*>(data);
        return s + " " + std::to_string(r->player) + "|" + r->text + "|" + std::to_string(r->count);
    }
    case Payload::Comment: {
        auto* r = static_cast<const Ostrel::als_comment_t*>(data);
        // The colour is printed in decimal: 0xFF0000 appears as 16711680.
        return s + " " + std::to_string(r->kind) + "|" + std::to_string(r->value) + "|" + std::to_string(r->colour) +
               "|" + r->text;
    }
    }
    return s;
}

// rank and cur_combo_num are sent as strings, total_wins and support as numbers, so that one
// fighter tests both forms. The avatar is built from the name, which keeps two fighters apart.
std::string Fighter(int id, const std::string& name, const std::string& extra = "") {
    return "{\"status\":1,\"account_id\":" + std::to_string(id) + ",\"account_name\":\"" + name +
           "\",\"avatar\":\"http://a/" + name + ".png\",\"rank\":\"5\",\"total_wins\":17,\"support\":3,"
           "\"cur_combo_num\":\"2\"" + extra + "}";
}

// The live fields sit in an inner "arena" object beside "queue" and "battle". An empty argument
// leaves its key out altogether, which differs from sending an empty list: without "battle" a
// message is not announced, with an empty player list it is.
std::string ArenaJson(const std::string& queue, const std::string& battle, int status = 2) {
    std::string s = "{\"arena\":{\"arena\":{\"status\":" + std::to_string(status) +
                    ",\"fluent_live_url\":\"rtmp://h/live/f\",\"live_url\":\"rtmp://h/live/a\","
                    "\"hd_live_url\":\"rtmp://h/live/hd\",\"gs_ip\":\"127.0.0.9\",\"bitrate\":\"3000\","
                    "\"game_id\":3,\"gs_port\":7000}";
    if (!queue.empty()) s += ",\"queue\":" + queue;
    if (!battle.empty()) s += ",\"battle\":" + battle;
    return s + "}}";
}

// Both arguments are inserted as raw JSON. Empty players give "player":[], an empty phase leaves
// the key out, and "\"0\"" sends the phase as a string.
std::string Battle(const std::string& players, const std::string& phase) {
    std::string s = "{\"id\":77,\"player\":[" + players + "]";
    if (!phase.empty()) s += ",\"phase\":" + phase;
    return s + "}";
}

class UserLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/account_live_XXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the template has to be a
        // writable local, and each test gets its own directory.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dataDir = tmpl;
        // Dropped before the directory changes, so that no instance from an earlier test goes on
        // using the old one.
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setDataDirectory(dataDir);
        account::WebClient::SetEndpoint(web.endpoint());

        handler.server = &als;
        // The start has to precede the login script below, because the port named in that reply is
        // known only once the server is listening.
        ASSERT_TRUE(als.Start(Ostrel::server::AlsServer::Options(), &handler));
        web.script("device_login", {200, LoginReply(als.Port()), false});
        web.script("arena_game_list",
                   {200, "{\"ret\":0,\"msg\":\"games\",\"games\":[{\"game_id\":3,\"game_name\":\"G3\"}]}", false});
        web.script("arena_list",
                   {200,
                    "{\"ret\":0,\"msg\":\"arenas\",\"arenas\":[{\"id\":11,\"game_id\":3,\"arena_name\":\"A11\"},"
                    "{\"id\":12,\"game_id\":3,\"arena_name\":\"A12\"}]}",
                    false});

        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        dispatcher->addCustomEventListener("gamelist_ok", [this](engine::EventCustom*) { gamesListed = true; });
        dispatcher->addCustomEventListener("arenalist_ok", [this](engine::EventCustom*) { arenasListed = true; });
        for (const EventKind& kind : kLiveEvents)
            dispatcher->addCustomEventListener(kind.name, [this, &kind](engine::EventCustom* e) {
                // The kind is captured by reference from the static table, and the line is built
                // at once while the data is valid.
                seen.push_back(Describe(kind, e->getUserData()));
            });
        // Created last, when endpoint, replies and listeners are in place, so that nothing the
        // model does can miss them.
        user.reset(new TestUser());
    }
    void TearDown() override {
        // The model goes first, while its server is still running and the listeners exist; the
        // server is stopped next, before the handler it calls is destroyed.
        user.reset();
        als.Stop();
        auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (const char* name : {"gamelist_ok", "arenalist_ok"}) dispatcher->removeCustomEventListeners(name);
        for (const EventKind& kind : kLiveEvents) dispatcher->removeCustomEventListeners(kind.name);
        // The storage is let go before its directory is deleted.
        engine::UserDefault::destroyInstance();
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::filesystem::remove_all(dataDir, ec);
    }

    // The port tells the client where to find the live server. Tests change the token, id or
    // nickname to see which login the model is using.
    static std::string LoginReply(int port, const std::string& token = "tok", int id = kUserId,
                                  const std::string& nickname = "Neo") {
        return "{\"ret\":0,\"msg\":\"welcome\",\"device\":{\"login_token\":\"" + token +
               "\",\"als\":{\"host\":\"127.0.0.1\","
               "\"port\":" + std::to_string(port) + "}},\"account\":{\"id\":" + std::to_string(id) +
               ",\"nickname\":\"" + nickname + "\"}}";
    }

    // Logged in, game 3 and its arena 12 chosen; session is the client's session on the server.
    void selectArena() {
        ASSERT_TRUE(user->Login("dev-1", "android", "20150213", "zarno", ""));
        ASSERT_TRUE(PumpUntil([&] { return gamesListed; }));
        user->GetArenaListForGameFromServer(3);
        ASSERT_TRUE(PumpUntil([&] { return arenasListed; }));
        ASSERT_TRUE(user->SetUserGameId(3));
        ASSERT_TRUE(choose(12));
        auto sessions = als.Sessions();
        ASSERT_EQ(sessions.size(), 1u);
        session = sessions[0].session;
        seen.clear();
    }

    // After a repair: the viewer signed up again (one more join, "joinqueue_ok"), or, when nothing
    // was owed, not at all (a comment sent after it reaches the server first: the server takes
    // requests in order, so a sign-up would have come before it).
    void expectSignedUpAgain(bool owed, int joinsBefore, const char* why) {
        if (owed) {
            ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); })) << why;
            EXPECT_EQ(seen, std::vector<std::string>{"joinqueue_ok (null)"}) << why;
            EXPECT_EQ(handler.joins, joinsBefore + 1) << why;
        } else {
            handler.commentType = -1;
            ASSERT_EQ(user->Comment(0, Ostrel::ALS_COMMENT_TEXT, "after the repair"), 0);
            ASSERT_TRUE(PumpUntil([&] { return handler.commentType == 1; })) << why;
            EXPECT_TRUE(seen.empty()) << why;
            EXPECT_EQ(handler.joins, joinsBefore) << why;
        }
    }

    // Chooses an arena and waits for the live server's answer to make it the current one.
    bool choose(int arenaId) {
        if (!user->SetUserArenaId(arenaId)) return false;
        return PumpUntil([&] {
            user_t self{};
            return user->GetUserSelfInfo(&self) && self.arenaid == arenaId;
        });
    }

    // Pushes n and then a marker; returns the announcements up to the marker (the marker itself
    // left out), so "nothing announced" is seen as an empty list rather than waited for.
    std::vector<std::string> pushAndCollect(const AlsNotification& n) {
        seen.clear();
        EXPECT_TRUE(als.Push(session, n));
        // Messages of one session arrive in order, so once the marker is seen, n has been handled
        // completely and the arena record can be read as well.
        EXPECT_TRUE(als.Push(session, AlsNotification::Text(Ostrel::ALS_NOTIFY_BATTLE_RESULT, "marker")));
        EXPECT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == "battleresult_update marker"; }));
        // If the wait timed out with nothing seen, zero is subtracted, since stepping back from
        // the end of an empty vector is undefined.
        std::vector<std::string> got(seen.begin(), seen.end() - (seen.empty() ? 0 : 1));
        return got;
    }

    // Returns a copy, so after another message a test has to call this again to see the change.
    arena_t arena() {
        arena_t a;
        EXPECT_TRUE(user->GetUserArenaInfo(&a));
        return a;
    }

    std::string dataDir;
    testutil::TestWebServer web;
    // Declared before als and therefore destroyed after it: the server never holds a pointer to a
    // dead handler.
    LiveHandler handler;
    Ostrel::server::AlsServer als;
    Ostrel::server::AlsSessionId session = 0;
    // Set by the listeners and not cleared again; the fixture is built anew for each test, so they
    // start false.
    bool gamesListed = false, arenasListed = false;
    std::vector<std::string> seen;
    std::unique_ptr<TestUser> user;
};

// --- Arena messages ---------------------------------------------------------------------------

TEST_F(UserLiveTest, SnapshotWritesTheLiveFieldsQueueAndFighters) {
    selectArena();
    // Four elements for four cases: an id sent as text, no id, a null id, and a number in place of
    // an object. The last three must not stop the parsing or shift the others.
    const std::string queue =
        "[{\"account_id\":\"501\",\"account_name\":\"Q1\",\"avatar\":\"http://a/q1.png\"},"
        "{\"account_name\":\"NoId\"},{\"account_id\":null,\"account_name\":\"NullId\"},7]";
    const std::string json = ArenaJson(queue, Battle(Fighter(kUserId, "Neo") + "," + Fighter(9, "Ken"), "0"));
    // The snapshot travels as a result record with the JSON in its text; the code 5 has no
    // influence on what is written.
    auto got = pushAndCollect(AlsNotification::Result(Ostrel::ALS_NOTIFY_ARENA_SNAPSHOT, 5, json));
    // A snapshot never starts a battle, even in phase 0 with the user fighting.
    ASSERT_EQ(got, std::vector<std::string>{"arenainfo_update (data)"});

    arena_t a = arena();
    // The message holds no arena id: it is written into the arena chosen by the user, whose id
    // stays 12.
    EXPECT_EQ(a.arenaid, 12);
    EXPECT_STREQ(a.arenaname, "A12") << "catalogue fields stay";
    EXPECT_EQ(a.status, 2);
    EXPECT_STREQ(a.fluentliveurl, "rtmp://h/live/f");
    EXPECT_STREQ(a.liveurl, "rtmp://h/live/a");
    EXPECT_STREQ(a.hdliveurl, "rtmp://h/live/hd");
    EXPECT_STREQ(a.gsip, "127.0.0.9");
    EXPECT_EQ(a.bitrate, 3000);
    EXPECT_EQ(a.gameid, 3);
    EXPECT_EQ(a.gsport, 7000);
    EXPECT_EQ(a.battleid, 77);

    EXPECT_EQ(a.queue[0].accountid, 501);
    EXPECT_STREQ(a.queue[0].accountname, "Q1");
    EXPECT_STREQ(a.queue[0].nickname, "Q1");
    EXPECT_STREQ(a.queue[0].avatarurl, "http://a/q1.png");
    // Queue entries carry neither game, arena nor state. The first two are taken over from the
    // arena, and a waiting user gets state 2.
    EXPECT_EQ(a.queue[0].gameid, 3);
    EXPECT_EQ(a.queue[0].arenaid, 12);
    EXPECT_EQ(a.queue[0].state, 2);
    EXPECT_EQ(a.queue[1].accountid, -1) << "no account_id";
    // An entry without an id still takes its place and keeps its name, so the positions in the
    // queue stay right.
    EXPECT_STREQ(a.queue[1].nickname, "NoId");
    EXPECT_EQ(a.queue[2].accountid, -1) << "null account_id";
    EXPECT_EQ(a.queue[3].accountid, -1) << "an element that is no object";
    // The first slot past the list holds 0, which tells an unused slot from an entry whose id was
    // unusable (-1).
    EXPECT_EQ(a.queue[4].accountid, 0);

    const user_t& p1 = a.players[0];
    // The state comes from the fighter's own "status", unlike the fixed state of a queue entry.
    EXPECT_EQ(p1.state, 1);
    EXPECT_EQ(p1.accountid, kUserId);
    EXPECT_STREQ(p1.accountname, "Neo");
    EXPECT_STREQ(p1.nickname, "Neo");
    EXPECT_STREQ(p1.avatarurl, "http://a/Neo.png");
    EXPECT_EQ(p1.gameid, 3);
    EXPECT_EQ(p1.rank, 5);
    EXPECT_EQ(p1.totalwins, 17);
    EXPECT_EQ(p1.supportcount, 3);
    EXPECT_EQ(p1.curcombo, 2);
    EXPECT_EQ(a.players[1].accountid, 9);
    // Two fighters were sent, so the third slot must be empty.
    EXPECT_EQ(a.players[2].accountid, 0);
}

// The announcements of one arena message by its type, the user's seat and the battle's phase.
TEST_F(UserLiveTest, BattleStartOnlyForAnUpdateInPhaseZeroWithTheUserFighting) {
    selectArena();
    const std::vector<std::string> infoOnly = {"arenainfo_update (data)"};
    // The order matters: the start of the battle is announced before the general update.
    const std::vector<std::string> start = {"battle_start (null)", "arenainfo_update (data)"};
    // Type 9 is an update and 1 a snapshot. The rows change one condition at a time: the seat has
    // to be the first or second, and the phase present and equal to 0 as a number or as text. The
    // "\"x\"" row shows that unreadable text is not taken for 0.
    struct Row {
        const char* what;
        int type;
        std::string players;
        std::string phase;
        std::vector<std::string> want;
    } rows[] = {
        {"user P1, phase 0", 9, Fighter(kUserId, "Neo") + "," + Fighter(9, "Ken"), "0", start},
        {"user P2, phase 0", 9, Fighter(9, "Ken") + "," + Fighter(kUserId, "Neo"), "0", start},
        {"user P2, phase as text", 9, Fighter(9, "Ken") + "," + Fighter(kUserId, "Neo"), "\"0\"", start},
        {"user P2, phase 1", 9, Fighter(9, "Ken") + "," + Fighter(kUserId, "Neo"), "1", infoOnly},
        {"user P2, no phase", 9, Fighter(9, "Ken") + "," + Fighter(kUserId, "Neo"), "", infoOnly},
        {"user P2, phase not a number", 9, Fighter(9, "Ken") + "," + Fighter(kUserId, "Neo"), "\"x\"", infoOnly},
        {"user third", 9, Fighter(9, "Ken") + "," + Fighter(8, "Ryu") + "," + Fighter(kUserId, "Neo"), "0", infoOnly},
        {"user not fighting", 9, Fighter(9, "Ken") + "," + Fighter(8, "Ryu"), "0", infoOnly},
        {"no players", 9, "", "0", infoOnly},
        {"snapshot", 1, Fighter(kUserId, "Neo"), "0", infoOnly},
    };
    for (const Row& r : rows) {
        const std::string json = ArenaJson("", Battle(r.players, r.phase));
        // The two types need different builders, because an update carries plain text and a
        // snapshot a result record.
        AlsNotification n = r.type == 9 ? AlsNotification::Text(9, json) : AlsNotification::Result(1, 0, json);
        EXPECT_EQ(pushAndCollect(n), r.want) << r.what;
    }
    // The last update had no players: both fighters empty with state -1.
    AlsNotification empty = AlsNotification::Text(9, ArenaJson("", Battle("", "0")));
    ASSERT_EQ(pushAndCollect(empty), infoOnly);
    arena_t a = arena();
    for (int i = 0; i < 2; ++i) {
        // A battle without players marks both seats with -1, while ids and names are those of an
        // empty record.
        EXPECT_EQ(a.players[i].state, -1) << i;
        EXPECT_EQ(a.players[i].accountid, 0) << i;
        EXPECT_STREQ(a.players[i].nickname, "") << i;
    }
}

// The update's own text is the payload of its "arenainfo_update"; the snapshot's is its record.
TEST_F(UserLiveTest, ArenaInfoPayloadIsACopyOfTheMessage) {
    selectArena();
    std::vector<std::string> payloads;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Added beside the fixture's listener, and kept by pointer because it has to be removed on its
    // own.
    auto* listener = dispatcher->addCustomEventListener("arenainfo_update", [&](engine::EventCustom* e) {
        // The payload type is chosen by the order of arrival: the first message is the update with
        // a std::string, the second the snapshot with a result record. Swapping the pushes below
        // would read the wrong type.
        payloads.push_back(payloads.empty() ? *static_cast<const std::string*>(e->getUserData())
                                            : static_cast<const Ostrel::als_result_t*>(e->getUserData())->text);
    });
    // Different fighters make the two texts differ, so a payload taken from the other message
    // would be noticed.
    const std::string update = ArenaJson("", Battle(Fighter(9, "Ken"), "1"));
    const std::string snapshot = ArenaJson("", Battle(Fighter(8, "Ryu"), "1"));
    pushAndCollect(AlsNotification::Text(9, update));
    pushAndCollect(AlsNotification::Result(1, 3, snapshot));
    // The listener refers to locals of this test, so it must go before they do; both messages have
    // been dispatched by now.
    dispatcher->removeEventListener(listener);
    EXPECT_EQ(payloads, (std::vector<std::string>{update, snapshot}));
}

TEST_F(UserLiveTest, QueueKeepsTheFirst24AndALaterSnapshotClearsTheRest) {
    selectArena();
    // Thirty entries with ids 1000 to 1029 are more than the record holds.
    std::string queue = "[";
    for (int i = 0; i < 30; ++i)
        queue += std::string(i ? "," : "") + "{\"account_id\":" + std::to_string(1000 + i) + ",\"account_name\":\"P" +
                 std::to_string(i) + "\"}";
    queue += "]";
    // Without "battle": the queue and the arena fields change, nothing is announced.
    EXPECT_TRUE(pushAndCollect(AlsNotification::Text(9, ArenaJson(queue, ""))).empty());
    arena_t a = arena();
    EXPECT_EQ(a.queue[0].accountid, 1000);
    // The last slot holds the 24th entry, 1000 + 23, so the surplus is dropped from the end and
    // the people next in line stay.
    EXPECT_EQ(a.queue[23].accountid, 1023);
    EXPECT_STREQ(a.queue[23].nickname, "P23");

    // A shorter list replaces the old one: one entry arrives, and the 23 others must not linger
    // behind it.
    pushAndCollect(AlsNotification::Text(9, ArenaJson("[{\"account_id\":7}]", "")));
    a = arena();
    EXPECT_EQ(a.queue[0].accountid, 7);
    for (int i = 1; i < kArenaPlayers; ++i) EXPECT_EQ(a.queue[i].accountid, 0) << i;
}

// Messages that change nothing and announce nothing, and one that changes the arena but
// announces nothing.
TEST_F(UserLiveTest, SnapshotsThatAreNotAnnounced) {
    selectArena();
    const std::string fighting = ArenaJson("[{\"account_id\":5}]", Battle(Fighter(9, "Ken"), "1"), 2);
    ASSERT_EQ(pushAndCollect(AlsNotification::Text(9, fighting)).size(), 1u);

    struct Row {
        const char* what;
        std::string json;
    } unchanged[] = {
        {"not JSON", "{\"arena\":"},
        {"no arena", "{\"arenas\":{}}"},
        {"arena not an object", "{\"arena\":[1,2]}"},
        {"not an object at all", "[]"},
    };
    for (const Row& r : unchanged) {
        EXPECT_TRUE(pushAndCollect(AlsNotification::Text(9, r.json)).empty()) << r.what;
        EXPECT_TRUE(pushAndCollect(AlsNotification::Result(1, 0, r.json)).empty()) << r.what;
        arena_t a = arena();
        EXPECT_EQ(a.status, 2) << r.what;
        EXPECT_EQ(a.queue[0].accountid, 5) << r.what;
        EXPECT_EQ(a.players[0].accountid, 9) << r.what;
    }

    // No "battle": status and URLs are written, the fighters cleared, nothing announced.
    std::string calm = ArenaJson("", "", 4);
    size_t at = calm.find("rtmp://h/live/a");
    calm.replace(at, std::strlen("rtmp://h/live/a"), "rtmp://h/live/b");
    EXPECT_TRUE(pushAndCollect(AlsNotification::Text(9, calm)).empty());
    arena_t a = arena();
    EXPECT_EQ(a.status, 4);
    EXPECT_STREQ(a.liveurl, "rtmp://h/live/b");
    EXPECT_EQ(a.players[0].accountid, 0);
    EXPECT_EQ(a.queue[0].accountid, 0);

    // Once the arena selection is cleared there is no current arena: nothing is written.
    ASSERT_TRUE(user->SetUserArenaId(-1));
    EXPECT_TRUE(pushAndCollect(AlsNotification::Text(9, fighting)).empty());
    ASSERT_TRUE(choose(12));
    a = arena();
    EXPECT_EQ(a.status, 4);
    EXPECT_EQ(a.players[0].accountid, 0);
}

// --- Results and comments ---------------------------------------------------------------------

TEST_F(UserLiveTest, ResultMessagesAreAnnouncedWithTheirRecords) {
    selectArena();
    // One row for each type from 2 to 8 and 10. Code and text must come through unchanged,
    // negative codes included, and the types without a record must give a null payload.
    struct Row {
        AlsNotification n;
        std::string want;
    } rows[] = {
        {AlsNotification::Result(2, 7, "closed"), "switcharena_failed 7|closed"},
        {AlsNotification::Empty(3), "joinqueue_ok (null)"},
        {AlsNotification::Result(4, -2, "full"), "joinqueue_failed -2|full"},
        {AlsNotification::Empty(5), "leavequeue_ok (null)"},
        {AlsNotification::Result(6, 3, "not queued"), "leavequeue_failed 3|not queued"},
        {AlsNotification::Result(7, 1, "thanks"), "upplayer_ok 1|thanks"},
        {AlsNotification::Result(8, 9, "no coins"), "upplayer_failed 9|no coins"},
        {AlsNotification::Text(10, "P1 wins"), "battleresult_update P1 wins"},
        {AlsNotification::SupportUpdate(1, "Neo", 12), "upplayer_update 1|Neo|12"},
    };
    // The whole list is compared, so a second announcement for the same message would fail too.
    for (const Row& r : rows) EXPECT_EQ(pushAndCollect(r.n), std::vector<std::string>{r.want});
}

TEST_F(UserLiveTest, CommentsAreAnnouncedOneByOneInOrder) {
    selectArena();
    // Three comments travel in one notification and must become three events. Kind, value and
    // colour differ in each, so mixed-up fields would show: 0x00FF00 prints as 65280 and 0x0000FF
    // as 255.
    std::vector<Ostrel::als_comment_t> comments = {{1, 10, 0xFF0000, "first"}, {0, 11, 0x00FF00, "second"},
                                                   {2, 12, 0x0000FF, "third"}};
    EXPECT_EQ(pushAndCollect(AlsNotification::Comments(comments)),
              (std::vector<std::string>{"comment_update 1|10|16711680|first", "comment_update 0|11|65280|second",
                                        "comment_update 2|12|255|third"}));
}

// --- Requests ---------------------------------------------------------------------------------

TEST_F(UserLiveTest, RequestsReachTheServer) {
    selectArena();
    // 0 means that the request was sent; whether the server took the user into the queue comes
    // later as an event.
    EXPECT_EQ(user->JoinQueue(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"joinqueue_ok (null)"});
    EXPECT_EQ(user->LeaveQueue(), 0);
    EXPECT_EQ(user->UpPlayer(1), 0);
    EXPECT_EQ(user->Comment(0, Ostrel::ALS_COMMENT_TEXT, "hello there"), 0);
    // The comment was sent last and requests arrive in order, so once its type is there, the leave
    // and support requests have been handled too.
    EXPECT_TRUE(PumpUntil([&] { return handler.commentType == 1; }));
    EXPECT_EQ(handler.leaves, 1);
    EXPECT_EQ(handler.supportIndex, 1);
    EXPECT_EQ(handler.commentValue, 0);
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_EQ(handler.commentText, "hello there");
}

// The server dropped the session: JoinQueue answers 3, reconnects once on the main thread and
// signs up again.
TEST_F(UserLiveTest, JoinQueueReconnectsOnceWhenTheLinkIsDown) {
    selectArena();
    ASSERT_TRUE(als.Close(session, 1));
    // This is the server's side of the closing; the client may learn of it some frames later.
    ASSERT_TRUE(PumpUntil([&] { return handler.closed == 1; }));
    int result = 0;
    // The call is repeated because the client may still believe in the link at first. The loop
    // ends with the first call that finds it down, which is the one that starts the reconnection.
    ASSERT_TRUE(PumpUntil([&] { return (result = user->JoinQueue()) == Ostrel::AlsConnect::ALS_ERR_LINK_DOWN; }));
    const int joinsBefore = handler.joins;
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == "joinqueue_ok (null)"; }));
    // One handshake for the login and one for the reconnection; a third would mean that it tried
    // more than once.
    EXPECT_EQ(handler.hellos, 2);
    EXPECT_EQ(handler.joins, joinsBefore + 1);
}

// The reconnection meets a live server that accepts and never answers: the frame loop runs on
// while the start waits out its time-out, then the failure is announced.
TEST_F(UserLiveTest, TheFrameLoopRunsWhileTheReconnectionWaitsForASilentServer) {
    selectArena();
    // Read while the server is running, because the silent peer has to take over this very port:
    // it is the one the client was given at login.
    const int port = als.Port();
    als.Stop();
    testutil::SilentPeer silent(port);
    // port() is 0 when the peer could not listen; without this check the reconnection would simply
    // be refused and the test would prove nothing about waiting.
    ASSERT_EQ(silent.port(), port);
    ASSERT_TRUE(PumpUntil([&] { return user->JoinQueue() == Ostrel::AlsConnect::ALS_ERR_LINK_DOWN; }));
    // Frames are counted from the moment the connection was accepted; an early failure also ends
    // the wait, so the test cannot get stuck here.
    ASSERT_TRUE(PumpUntil([&] { return silent.accepted() > 0 || !seen.empty(); }, 15));
    int frames = 0;
    // The comma expression counts one frame and yields false, so the predicate doubles as a
    // counter: PumpUntil asks it once before each frame.
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() || (++frames, false); }, 30));
    EXPECT_GE(frames, 10) << "the frame loop stood still during the reconnection";
    // A failed reconnection is reported like a refused sign-up, with code 0 and the fixed text, so
    // the viewer sees one kind of failure.
    EXPECT_EQ(seen, std::vector<std::string>{std::string("joinqueue_failed 0|") + account::kJoinQueueDisconnected});
}

TEST_F(UserLiveTest, JoinQueueWithTheServerGoneFailsWithinTheStartTimeOut) {
    selectArena();
    als.Stop();
    ASSERT_TRUE(PumpUntil([&] { return user->JoinQueue() == Ostrel::AlsConnect::ALS_ERR_LINK_DOWN; }));
    // Stands for an announcement queued while the reconnection was under way: it comes first.
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread(
        [this] { seen.push_back("queued before the failure"); });
    // Taken after the refused call, so it measures the wait for the announcement and not the time
    // the client took to notice the loss.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }, 10));
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    // Written into the test report for information; the limit that counts is the 10 seconds of the
    // wait above.
    RecordProperty("failure_ms", static_cast<int>(ms));
    EXPECT_EQ(seen, (std::vector<std::string>{"queued before the failure",
                                              std::string("joinqueue_failed 0|") + account::kJoinQueueDisconnected}));
    // The one handshake is that of the login: with the server stopped, the reconnection never got
    // that far.
    EXPECT_EQ(handler.hellos, 1);
}

// --- Nothing waits on the main thread -----------------------------------------------------------

// The live server is slow to answer a switch: the frame loop runs on meanwhile, the arena becomes
// the current one only with the answer, and then the arena's web facts are asked for.
TEST_F(UserLiveTest, TheFrameLoopRunsWhileTheSwitchWaitsForTheAnswer) {
    selectArena();
    ASSERT_TRUE(PumpUntil([&] { return web.countAction("get_arena_rule") == 1; }));  // arena 12's
    const size_t rules = 1;
    handler.holdSwitch = true;
    EXPECT_TRUE(user->SetUserArenaId(11));
    int frames = 0;
    ASSERT_TRUE(PumpUntil([&] { return handler.switches == 2 && ++frames >= 10; }));
    user_t self{};
    ASSERT_TRUE(user->GetUserSelfInfo(&self));
    EXPECT_EQ(self.arenaid, 12) << "not before the answer";
    EXPECT_EQ(web.countAction("get_arena_rule"), rules);
    handler.holdSwitch = false;
    ASSERT_TRUE(PumpUntil([&] { return user->GetUserSelfInfo(&self) && self.arenaid == 11; }));
    EXPECT_TRUE(PumpUntil([&] { return web.countAction("get_arena_rule") == rules + 1; }));
}

// The server sends the arena's snapshot the moment it takes the switch, before its answer reaches
// the main thread: the snapshot is kept for that arena and announced once it is the current one.
TEST_F(UserLiveTest, ASnapshotBeforeTheSwitchsAnswerIsKeptAndAnnounced) {
    selectArena();
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        handler.snapshotBeforeAnswer = ArenaJson("", Battle(Fighter(7, "Ann"), "1"), 2);
    }
    ASSERT_TRUE(user->SetUserArenaId(11));
    user_t self{};
    ASSERT_TRUE(PumpUntil([&] { return user->GetUserSelfInfo(&self) && self.arenaid == 11; }));
    ASSERT_TRUE(PumpUntil([&] { return std::find(seen.begin(), seen.end(), "arenainfo_update (data)") != seen.end(); }));
    const arena_t a = arena();
    EXPECT_EQ(a.arenaid, 11);
    EXPECT_STREQ(a.liveurl, "rtmp://h/live/a");
    EXPECT_EQ(a.players[0].accountid, 7);
}

// Signing out while a reconnection waits for a silent live server: the frame loop runs on (the
// stop waits behind the start, off the main thread), and nothing is watched afterwards.
TEST_F(UserLiveTest, TheFrameLoopRunsWhenSigningOutDuringAReconnection) {
    selectArena();
    const int port = als.Port();
    als.Stop();
    testutil::SilentPeer silent(port);
    ASSERT_EQ(silent.port(), port);
    ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
    ASSERT_TRUE(user->RepairLiveLink(false));
    ASSERT_TRUE(PumpUntil([&] { return silent.accepted() > 0; }, 15));
    user->Logout();
    int frames = 0;
    ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() || (++frames, false); }, 30));
    EXPECT_GE(frames, 10) << "the frame loop stood still while signing out";
    EXPECT_FALSE(user->IsLogin());
    EXPECT_FALSE(user->IsLiveLinkUp());
}

// --- A server that forgot the login ------------------------------------------------------------

// The servers restarted: the live server refuses the old token, the web API gives the device a new
// account. The repair logs in again on the login road (one more device_login with the device id),
// starts the live link with the new token, watches the arena again and signs up again; the
// catalogue is kept (no game list asked for again) and the arena's web facts are asked for anew.
TEST_F(UserLiveTest, ARefusedTokenLogsInAgainAndTheRepairGoesOn) {
    selectArena();
    // Counted before anything breaks, because the login and the list from selectArena() are
    // already included.
    const size_t logins = web.countAction("device_login"), lists = web.countAction("arena_game_list");
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        // From here on the token the client holds, "tok", is refused at the handshake.
        handler.acceptedToken = "tok2";
    }
    // Same port, but another token, account and name, so each of them can be checked for having
    // been replaced.
    web.script("device_login", {200, LoginReply(als.Port(), "tok2", 77, "Trinity"), false});
    ASSERT_TRUE(als.Close(session, 1));
    // A repair is for a lost link, so the test waits until the model itself knows that it is down.
    ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
    const int joins = handler.joins, switches = handler.switches;

    ASSERT_TRUE(user->RepairLiveLink(true));
    EXPECT_FALSE(user->RepairLiveLink(true)) << "one repair at a time";
    // Both conditions are needed: the repair may be over before the answer to the sign-up has been
    // dispatched.
    ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() && !seen.empty(); }, 20));
    EXPECT_EQ(seen.back(), "joinqueue_ok (null)");
    EXPECT_TRUE(user->IsLiveLinkUp());
    EXPECT_TRUE(user->IsLogin());
    EXPECT_EQ(web.countAction("device_login"), logins + 1);
    bool byDevice = false;
    for (const std::string& t : web.targets())
        byDevice = byDevice || (t.find("a=device_login") != std::string::npos && t.find("deviceid=dev-1") != std::string::npos);
    EXPECT_TRUE(byDevice);
    EXPECT_EQ(web.countAction("arena_game_list"), lists) << "the catalogue is kept";
    // The & after the action keeps a longer action name from matching, and the token proves that
    // the request was made after the new login.
    auto askedWithNewToken = [&](const char* action) {
        for (const std::string& t : web.targets())
            if (t.find(std::string("a=") + action + "&") != std::string::npos && t.find("logintoken=tok2") != std::string::npos)
                return true;
        return false;
    };
    // These requests go out on their own, so each is waited for; they may arrive after the repair
    // has finished.
    for (const char* action : {"get_arena_rule", "arena_account", "get_account_rank"})
        EXPECT_TRUE(PumpUntil([&] { return askedWithNewToken(action); })) << action;
    EXPECT_EQ(user->GetUserId(), 77);
    EXPECT_EQ(user->GetUserNickName(), "Trinity");
    // The new session knows nothing of the arena, so it has to be told once, and with the arena
    // chosen before.
    EXPECT_EQ(handler.switches, switches + 1);
    EXPECT_EQ(handler.lastSwitch, 12);
    EXPECT_EQ(handler.joins, joins + 1);
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        ASSERT_GE(handler.helloTokens.size(), 2u);
        // The second to last handshake shows that the old token is tried before a login is spent
        // on a new one.
        EXPECT_EQ(handler.helloTokens[handler.helloTokens.size() - 2], "tok") << "the kept token first";
        EXPECT_EQ(handler.helloTokens.back(), "tok2");
    }
    arena_t a;
    EXPECT_TRUE(user->GetUserArenaInfo(&a)) << "the arena record is still there";
    char token[128];
    ASSERT_TRUE(user->GetLoginToken(token));
    EXPECT_STREQ(token, "tok2");
}

// The repair that was to sign the viewer up again meets the live server still down (the servers
// are restarting): the viewer is told, and the screen no longer counts them as signed up, so its
// next repair asks for no sign-up. That repair, once the server is back, still signs up again;
// unless the viewer left the queue or the arena by themselves meanwhile.
TEST_F(UserLiveTest, ARepairThatFoundTheServerDownStillOwesTheQueuePlace) {
    enum class Meanwhile { Nothing, LeftTheQueue, LeftTheArena };
    for (Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::LeftTheQueue, Meanwhile::LeftTheArena}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        if (!user->IsLogin()) {
            selectArena();
        } else {
            ASSERT_TRUE(choose(12));
            if (!user->IsLiveLinkUp()) {
                ASSERT_TRUE(user->RepairLiveLink(false));
                ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() && user->IsLiveLinkUp(); }, 20));
            }
        }
        seen.clear();
        EXPECT_EQ(user->JoinQueue(), 0);
        ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
        ASSERT_EQ(seen, std::vector<std::string>{"joinqueue_ok (null)"});

        const int port = als.Port();
        als.Stop();
        ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
        seen.clear();
        ASSERT_TRUE(user->RepairLiveLink(true));
        ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() && !seen.empty(); }, 20));
        EXPECT_EQ(seen, std::vector<std::string>{std::string("joinqueue_failed 0|") + account::kJoinQueueDisconnected});

        Ostrel::server::AlsServer::Options options;
        options.port = static_cast<uint16_t>(port);
        ASSERT_TRUE(als.Start(options, &handler)) << "the server back on its port";
        if (meanwhile == Meanwhile::LeftTheQueue) user->LeaveQueue();
        if (meanwhile == Meanwhile::LeftTheArena) {
            ASSERT_TRUE(user->SetUserArenaId(11));
            ASSERT_TRUE(PumpUntil([&] {
                user_t self{};
                return user->GetUserSelfInfo(&self) && self.arenaid == 11;
            }));
        }
        const int joins = handler.joins;
        seen.clear();
        ASSERT_TRUE(user->RepairLiveLink(false));
        ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing(); }, 20));
        EXPECT_TRUE(user->IsLiveLinkUp());
        expectSignedUpAgain(meanwhile == Meanwhile::Nothing, joins,
                            meanwhile == Meanwhile::Nothing ? "signed up again" : "nothing owed");
    }
}

// Logging in again fails: a viewer who was to sign up again is told, the model stays logged in, and
// a later repair tries again. When the web API did not answer (down: a 503, no reply) the queue
// place stays owed and that later repair signs up again; when it refused the login, or answered
// something that is no login, nothing is owed any more.
TEST_F(UserLiveTest, AFailedLoginAgainTellsTheViewerAndLetsALaterRepairTry) {
    selectArena();
    struct Case {
        testutil::Reply failure;
        bool owed;
        const char* token;  // the live server's accepted token: the old one is refused each round
    } const cases[] = {
        {{200, "{\"ret\":3,\"msg\":\"no such account\"}", false}, false, "tok2"},
        {{503, "down", false}, true, "tok3"},
        {{200, "{\"ret\":0,\"msg\":\"ok\"}", false}, false, "tok4"},  // accepted, but no login in it
        {{502, "{\"ret\":0}", false}, true, "tok5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.body);
        {
            std::lock_guard<std::mutex> lock(handler.mutex);
            handler.acceptedToken = c.token;
        }
        web.script("device_login", c.failure);
        if (user->IsLiveLinkUp()) {
            auto sessions = als.Sessions();
            ASSERT_FALSE(sessions.empty());
            ASSERT_TRUE(als.Close(sessions[0].session, 1));
        }
        ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
        seen.clear();
        const size_t logins = web.countAction("device_login");
        ASSERT_TRUE(user->RepairLiveLink(true));
        ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() && !seen.empty(); }, 20));
        EXPECT_EQ(web.countAction("device_login"), logins + 1);
        EXPECT_EQ(seen, std::vector<std::string>{std::string("joinqueue_failed 0|") + account::kJoinQueueDisconnected});
        EXPECT_TRUE(user->IsLogin());
        EXPECT_FALSE(user->IsLiveLinkUp());

        web.script("device_login", {200, LoginReply(als.Port(), c.token), false});
        seen.clear();
        const int joins = handler.joins;
        ASSERT_TRUE(user->RepairLiveLink(false));
        ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing(); }, 20));
        EXPECT_TRUE(user->IsLiveLinkUp()) << "the next repair logs in again and reconnects";
        expectSignedUpAgain(c.owed, joins, c.owed ? "signed up again" : "nobody was to sign up");
    }
}

// The web API calls the token unknown (ret 401) while the live link is down: the model logs in
// again by itself and watches the arena again; any other refusal does not.
TEST_F(UserLiveTest, AnUnknownTokenOnTheWebLogsInAgain) {
    selectArena();
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        handler.acceptedToken = "tok2";
    }
    ASSERT_TRUE(als.Close(session, 1));
    ASSERT_TRUE(PumpUntil([&] { return !user->IsLiveLinkUp(); }));
    web.script("arena_game_list", {200, "{\"ret\":5,\"msg\":\"busy\"}", false});
    const size_t logins = web.countAction("device_login");
    ASSERT_TRUE(user->RequestGameList());
    // The first list request belongs to the login in selectArena(), so the second is the one made
    // here.
    ASSERT_TRUE(PumpUntil([&] { return web.countAction("arena_game_list") >= 2; }));
    // Runs some frames after the request has arrived, so that a login wrongly caused by ret 5
    // could show itself.
    for (int i = 0; i < 20; ++i) engine::Director::getInstance()->mainLoop(0);
    EXPECT_EQ(web.countAction("device_login"), logins) << "ret 5 is no unknown token";

    web.script("arena_game_list", {200, "{\"ret\":401,\"msg\":\"login token is not valid\"}", false});
    web.script("device_login", {200, LoginReply(als.Port(), "tok2"), false});
    // Taken before the 401 reply is asked for, because the recovery it sets off watches the arena
    // again.
    const int switches = handler.switches;
    ASSERT_TRUE(user->RequestGameList());
    ASSERT_TRUE(PumpUntil([&] { return web.countAction("device_login") == logins + 1; }));
    // The login reply is only the first half; the link is usable once the handshake with the new
    // token is through.
    ASSERT_TRUE(PumpUntil([&] { return !user->IsRepairing() && user->IsLiveLinkUp(); }, 20));
    EXPECT_EQ(handler.switches, switches + 1);
    EXPECT_EQ(handler.lastSwitch, 12);
}

// Only the web forgot the token (ret 401) while the live server still knows the session: the model
// logs in again for a new token and keeps its live link (no new handshake, the session and with it
// the queue place stay); the arena's web facts are asked for with the new token.
TEST_F(UserLiveTest, AnUnknownTokenWithTheLiveLinkUpKeepsTheLink) {
    selectArena();
    // This handler accepts every token, so a needless reconnection would succeed unnoticed; the
    // counters are what would give it away.
    const int hellos = handler.hellos, switches = handler.switches, closed = handler.closed;
    web.script("arena_game_list", {200, "{\"ret\":401,\"msg\":\"login token is not valid\"}", false});
    web.script("device_login", {200, LoginReply(als.Port(), "tok3"), false});
    const size_t logins = web.countAction("device_login");
    ASSERT_TRUE(user->RequestGameList());
    ASSERT_TRUE(PumpUntil([&] { return web.countAction("device_login") == logins + 1 && !user->IsRepairing(); }));
    char token[128];
    // GetLoginToken() comes first in the condition, so the buffer is read only after it was
    // filled.
    ASSERT_TRUE(PumpUntil([&] { return user->GetLoginToken(token) && std::string(token) == "tok3"; }));
    bool asked = false;
    // The request with the new token follows the login by itself, so the recorded targets are
    // searched again before each frame until it appears.
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& t : web.targets())
            asked = asked || (t.find("a=get_arena_rule&") != std::string::npos && t.find("logintoken=tok3") != std::string::npos);
        return asked;
    }));
    EXPECT_TRUE(user->IsLiveLinkUp());
    EXPECT_EQ(handler.hellos, hellos) << "no new handshake";
    EXPECT_EQ(handler.closed, closed) << "the session stays";
    // The session already watches the arena, so it must not be told a second time.
    EXPECT_EQ(handler.switches, switches);
    EXPECT_EQ(als.Sessions().size(), 1u);
}

}  // namespace
