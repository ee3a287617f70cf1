// The web API as the client sees it: login, token checks, catalogue, nickname rules, failure modes,
// update offers, the collector and picture downloads over HTTP/1.0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "SimFixture.h"
#include "WebApi.h"

namespace simtest {
namespace {

// Drives the simulator's web API over real HTTP and checks the replies, the stored accounts and
// the state that the control interface reports. Most tests log a device in first, because the
// token from login() must go into each later query for that device, and a new login for it makes
// the old token useless. Tests that need a special situation set it up through control() and then
// repeat an ordinary query to see the effect. fetch10() bypasses the shared client with a plain
// socket where the exact bytes and the closing of the connection matter.
class WebApiTest : public SimFixture {};

// What the client's picture download does: HTTP/1.0, "Connection: Close", read until the peer closes.
struct RawReply {
    // True only when read() returned 0. A time-out or a read error leaves it false, though
    // whatever arrived before is still split into header and body.
    bool closedByPeer = false;
    std::string header, body;
};
// Sends one request and gathers bytes until the server closes, without using Content-Length, so
// that callers can compare that header with what really came. A failed connect or a short write
// gives an empty reply.
RawReply fetch10(int port, const std::string& path) {
    RawReply out;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return out;
    }
    std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nUser-Agent: HTTP Fetcher/HTTP/1.0\r\nConnection: Close\r\n\r\n";
    if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
        close(fd);
        return out;
    }
    std::string all;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 5 s limit applies to each wait for data, not to the whole download, so a slow but
        // steady transfer is not cut off.
        if (poll(&p, 1, 5000) <= 0) break;  // the peer kept the connection open
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) {
            out.closedByPeer = true;
            break;
        }
        if (n < 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // The first blank line ends the header; a later one belongs to the body. The 4 below skips the
    // "\r\n\r\n" itself. Without a blank line both parts stay empty.
    size_t split = all.find("\r\n\r\n");
    if (split != std::string::npos) {
        out.header = all.substr(0, split);
        out.body = all.substr(split + 4);
    }
    return out;
}

TEST_F(WebApiTest, FirstLoginCreatesAnAccountAndLaterLoginsRenewTheToken) {
    ApiReply first;
    std::string token1 = login("dev-a", &first);
    ASSERT_EQ(first.ret(), 0) << first.body;
    // This refers into first.doc, so first must stay alive and unchanged until the last comparison
    // with the other logins.
    const auto& account = first.doc["account"];
    ASSERT_TRUE(account["id"].IsInt());
    EXPECT_GT(account["id"].GetInt(), 0);
    EXPECT_GT(account["nickname"].GetStringLength(), 0u);
    EXPECT_EQ(first.doc["device"]["als"]["host"].GetString(), std::string("127.0.0.1"));
    EXPECT_EQ(first.doc["device"]["als"]["port"].GetInt(), sim_->endpoints().als);
    EXPECT_EQ(token1.size(), 32u);

    ApiReply second;
    std::string token2 = login("dev-a", &second);
    EXPECT_EQ(second.doc["account"]["id"].GetInt(), account["id"].GetInt());
    EXPECT_NE(token1, token2);
    // Only the latest token is good.
    EXPECT_EQ(get("m=Arena&a=arena_game_list&deviceid=dev-a&logintoken=" + token1).ret(), 401);
    EXPECT_EQ(get("m=Arena&a=arena_game_list&deviceid=dev-a&logintoken=" + token2).ret(), 0);

    ApiReply other;
    login("dev-b", &other);
    EXPECT_NE(other.doc["account"]["id"].GetInt(), account["id"].GetInt());
}

TEST_F(WebApiTest, EveryOperationAfterLoginChecksTheToken) {
    std::string token = login("dev-t");
    const char* queries[] = {
        "a=modify_nick_name&m=Client&deviceid=dev-t&nick_name=Bob&arenaid=0&logintoken=",
        "m=Arena&a=arena_game_list&deviceid=dev-t&logintoken=",
        "m=Arena&a=arena_list&deviceid=dev-t&gameid=1&logintoken=",
        "m=Arena&a=arena_account&deviceid=dev-t&gameid=1&arenaid=101&logintoken=",
        "m=Arena&a=get_arena_rule&deviceid=dev-t&arenaid=101&logintoken=",
        "m=Arena&a=get_account_rank&deviceid=dev-t&game_id=1&logintoken=",
    };
    // Each query ends in "logintoken=", so the loop can append nothing, a well-formed but wrong
    // token of 32 characters, and the real one. None of these operations may renew the token,
    // since one login serves all six.
    for (const char* q : queries) {
        SCOPED_TRACE(q);
        EXPECT_EQ(get(std::string(q)).ret(), 401);
        EXPECT_EQ(get(std::string(q) + "0123456789abcdef0123456789abcdef").ret(), 401);
        EXPECT_EQ(get(std::string(q) + token).ret(), 0);
    }
}

TEST_F(WebApiTest, CatalogueHasGamesOfEveryStatusAndArenasOfEveryStatus) {
    std::string token = login("dev-c");
    ApiReply games = get("m=Arena&a=arena_game_list&deviceid=dev-c&logintoken=" + token);
    ASSERT_EQ(games.ret(), 0);
    // The set drops duplicates, so the comparison below demands that 0, 1 and 2 each occur at
    // least once and that no other value does.
    std::set<int> gameStatuses;
    for (const auto& g : games.doc["games"].GetArray()) {
        gameStatuses.insert(g["game_status"].GetInt());
        // rfind with position 0 can match only at the start, so a result of 0 means the text has
        // this prefix. The port after the colon differs from run to run and is left out.
        EXPECT_EQ(std::string(g["game_pic"].GetString()).rfind("http://127.0.0.1:", 0), 0u);
    }
    EXPECT_EQ(gameStatuses, (std::set<int>{0, 1, 2}));

    ApiReply arenas = get("m=Arena&a=arena_list&deviceid=dev-c&gameid=1&logintoken=" + token);
    ASSERT_EQ(arenas.ret(), 0);
    std::set<int> statuses;
    // A coin value other than 0 sets priced and 0 sets free. Both must turn up among the arenas of
    // game 1.
    bool priced = false, free = false;
    for (const auto& a : arenas.doc["arenas"].GetArray()) {
        statuses.insert(a["status"].GetInt());
        (a["coin"].GetInt() ? priced : free) = true;
        EXPECT_GT(a["id"].GetInt(), 0);
        EXPECT_EQ(a["game_id"].GetInt(), 1);
        EXPECT_TRUE(a["hot"].IsInt());
        EXPECT_GT(a["open_time"].GetStringLength(), 0u);
        EXPECT_EQ(std::string(a["live_url"].GetString()).rfind("rtmp://127.0.0.1:", 0), 0u);
    }
    EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(priced && free);
    EXPECT_EQ(get("m=Arena&a=arena_list&deviceid=dev-c&gameid=2&logintoken=" + token).doc["arenas"].Size(), 0u);

    ApiReply rule = get("m=Arena&a=get_arena_rule&deviceid=dev-c&arenaid=101&logintoken=" + token);
    EXPECT_GT(rule.doc["arena_rule"]["arena_rule"].GetStringLength(), 10u);
    EXPECT_EQ(get("m=Arena&a=get_arena_rule&deviceid=dev-c&arenaid=999&logintoken=" + token).ret(), 404);
    // An id with trailing letters must be refused like the unknown 999, not read as arena 1.
    EXPECT_EQ(get("m=Arena&a=get_arena_rule&deviceid=dev-c&arenaid=1x&logintoken=" + token).ret(), 404);

    ApiReply rank = get("m=Arena&a=get_account_rank&deviceid=dev-c&game_id=1&logintoken=" + token);
    // The type and size are asserted before element 0 is read, because by default rapidjson
    // answers a wrong access with assert(), which would end the whole test binary and not just
    // this test.
    ASSERT_TRUE(rank.doc["account_total_win"]["total_wins"].IsArray());
    ASSERT_GT(rank.doc["account_total_win"]["total_wins"].Size(), 0u);
    EXPECT_EQ(rank.doc["account_total_win"]["total_wins"][0]["game_id"].GetInt(), 1);
    EXPECT_TRUE(rank.doc["account_total_win"]["max_combo_num"].IsArray());

    ApiReply self = get("m=Arena&a=arena_account&deviceid=dev-c&gameid=1&arenaid=101&logintoken=" + token);
    EXPECT_TRUE(self.doc["arena_account"]["total_wins"].IsInt());
}

TEST_F(WebApiTest, AccountsMadeWithARecordLeadTheRankings) {
    const std::string token = login("dev-r");
    // The two records rank in opposite orders: 90 wins against 5, but combos of 3 against 40. A
    // list sorted by the wrong field would therefore put the wrong name first. Comboist must also
    // come second by wins, so no other account may rank above 5 wins.
    ASSERT_EQ(control("account", R"({"nickname":"Winner","total_wins":90,"max_combo":3})").ret(), 0);
    ASSERT_EQ(control("account", R"({"nickname":"Comboist","total_wins":5,"max_combo":40})").ret(), 0);
    ApiReply rank = get("m=Arena&a=get_account_rank&deviceid=dev-r&game_id=1&logintoken=" + token);
    const auto& wins = rank.doc["account_total_win"]["total_wins"];
    const auto& combos = rank.doc["account_total_win"]["max_combo_num"];
    ASSERT_GE(wins.Size(), 2u);
    ASSERT_GE(combos.Size(), 2u);
    EXPECT_STREQ(wins[0]["account_name"].GetString(), "Winner");
    EXPECT_EQ(wins[0]["total_wins"].GetInt(), 90);
    EXPECT_STREQ(wins[1]["account_name"].GetString(), "Comboist");
    EXPECT_STREQ(combos[0]["account_name"].GetString(), "Comboist");
    EXPECT_EQ(combos[0]["max_combo_num"].GetInt(), 40);
}

TEST_F(WebApiTest, NicknameChangesAreChecked) {
    std::string token = login("dev-n");
    // A null stored means the name is refused and the old nickname must stay. Otherwise it is the
    // decoded text that the account must hold afterwards.
    struct Case { const char* encoded; int ret; const char* stored; };
    // The last entry must be an accepted name, because the state check after the loop expects it
    // as the last request.
    const Case cases[] = {
        {"", 10, nullptr},
        {"%20%20", 10, nullptr},
        {"ABCDEFGHIJKLMNOPQ", 10, nullptr},                 // 17 characters
        {"%FF%FE", 10, nullptr},                            // not UTF-8
        {"Bad%0Aname", 10, nullptr},                        // control character
        {"Ann%20Lee", 0, "Ann Lee"},
        {"Jos%C3%A9", 0, "Jos\xC3\xA9"},
        {"ABCDEFGHIJKLMNOP", 0, "ABCDEFGHIJKLMNOP"},        // 16 characters
    };
    int id = world().accountOfDevice("dev-n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        // Snapshots around each request make every case independent of the earlier ones: a refused
        // name is compared with whatever nickname the previous case left.
        sim::Account before;
        world().account(id, &before);
        ApiReply r = get(std::string("a=modify_nick_name&m=Client&deviceid=dev-n&nick_name=") + c.encoded +
                         "&logintoken=" + token + "&arenaid=0");
        EXPECT_EQ(r.ret(), c.ret);
        EXPECT_GT(r.doc["msg"].GetStringLength(), 0u);
        sim::Account after;
        world().account(id, &after);
        EXPECT_EQ(after.nickname, c.stored ? std::string(c.stored) : before.nickname);
        // Every request is recorded as received, refused ones included.
        EXPECT_EQ(after.nickRequests, before.nickRequests + 1);
        // Refused cases carry no decoded text to compare with, so only their count is checked.
        if (c.stored) {
            EXPECT_EQ(after.lastNickRequest, c.stored);
        }
    }
    ApiReply state = toReply(http_->Get("/control/state"));
    bool listed = false;
    for (const auto& a : state.doc["accounts"].GetArray())
        if (a["id"].GetInt() == id) {
            listed = true;
            // All 8 cases count here, the 5 refused and the 3 accepted, so the control interface
            // must agree with the counter read from the world above.
            EXPECT_EQ(a["nick_requests"].GetInt(), int(std::size(cases)));
            EXPECT_EQ(a["last_nick_request"].GetString(), std::string("ABCDEFGHIJKLMNOP"));
        }
    EXPECT_TRUE(listed);
}

TEST_F(WebApiTest, FailureModesPerOperation) {
    std::string token = login("dev-f");
    const std::string rules = "m=Arena&a=get_arena_rule&deviceid=dev-f&arenaid=101&logintoken=" + token;
    const std::string games = "m=Arena&a=arena_game_list&deviceid=dev-f&logintoken=" + token;

    // The op names of the control interface differ from the query's "a" values: get_arena_rules
    // here stands for a=get_arena_rule, and get_game_list below for a=arena_game_list. Each new
    // setting for an op replaces the one before, so no clearing is needed between the steps.
    ASSERT_EQ(control("web_failure", R"({"op":"get_arena_rules","mode":"status","status":503})").ret(), 0);
    ApiReply r = get(rules);
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(r.json);
    EXPECT_EQ(get(games).ret(), 0) << "other operations are not affected";

    // Here the failure is inside the body: HTTP still says 200 and only ret and msg carry it,
    // unlike the 503 above.
    control("web_failure", R"({"op":"get_arena_rules","mode":"ret","ret":5,"msg":"x"})");
    r = get(rules);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.ret(), 5);
    EXPECT_EQ(r.doc["msg"].GetString(), std::string("x"));

    control("web_failure", R"({"op":"get_arena_rules","mode":"not_json"})");
    r = get(rules);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.json);

    // No answer within a 0.3 s read time-out; the late answer comes after the configured delay.
    control("web_failure", R"({"op":"get_arena_rules","mode":"timeout","delay_ms":1500,"count":1})");
    // A separate client is needed because the shared one waits 10 s and would simply receive the
    // answer after 1.5 s. The time-out is given as seconds and microseconds, and a request without
    // an answer converts to false.
    httplib::Client impatient("127.0.0.1", sim_->endpoints().web);
    impatient.set_read_timeout(0, 300000);
    EXPECT_FALSE(impatient.Get(("/api?" + rules).c_str()));
    EXPECT_EQ(get(rules).ret(), 0) << "count 1 affects one request only";

    // With count 2 the first two logins are refused and give "", and the third succeeds.
    control("web_failure", R"({"op":"login","mode":"ret","ret":7,"msg":"closed","count":2})");
    EXPECT_EQ(login("dev-f"), "");
    EXPECT_EQ(login("dev-f"), "");
    EXPECT_NE(login("dev-f"), "");

    // A failure without a count lasts until it is cleared.
    std::string fresh = login("dev-f");
    // The logins above replaced the first token, so rules and games would now get 401; this query
    // carries the newest one.
    const std::string list = "m=Arena&a=arena_game_list&deviceid=dev-f&logintoken=" + fresh;
    control("web_failure", R"({"op":"get_game_list","mode":"status","status":500})");
    // Asking twice shows that the first request did not use the failure up.
    EXPECT_EQ(get(list).status, 500);
    EXPECT_EQ(get(list).status, 500);
    control("web_failure", R"({"op":"get_game_list","mode":"none"})");
    EXPECT_EQ(get(list).ret(), 0);
}

TEST_F(WebApiTest, UpdateOffers) {
    const std::string q = "m=Anony&a=client_ver&product=1&client_type=0&pid=test&ver=100";
    ApiReply none = get(q);
    ASSERT_EQ(none.ret(), 0);
    // With no offer set, latest equals the version the client sent, so there is nothing to update
    // to.
    EXPECT_EQ(none.doc["ver"]["latest"]["ver"].GetInt64(), 100);
    EXPECT_EQ(none.doc["ver"]["current"]["ver"].GetInt64(), 100);

    // The second pass overwrites the offer of the first. The number is spliced between two raw
    // strings, giving for example {"ver":200,"force_update":1,"url":...}.
    for (int force : {1, 2}) {
        control("update", R"({"ver":200,"force_update":)" + std::to_string(force) +
                              R"(,"url":"http://127.0.0.1/client.apk","name":"2.0","desc":"new"})");
        ApiReply r = get(q);
        EXPECT_EQ(r.doc["ver"]["latest"]["ver"].GetInt64(), 200);
        EXPECT_EQ(r.doc["ver"]["latest"]["force_update"].GetInt(), force);
        EXPECT_EQ(r.doc["ver"]["latest"]["url"].GetString(), std::string("http://127.0.0.1/client.apk"));
    }
    // Turning the offer off must bring latest back from 200 to 100.
    control("update", R"({"enabled":false})");
    EXPECT_EQ(get(q).doc["ver"]["latest"]["ver"].GetInt64(), 100);
}

TEST_F(WebApiTest, CollectorCountsPosts) {
    // The posts go out one after another through one client, so their order is fixed. The list
    // keeps the oldest first: index 2 is the third post, ending in welcome2.
    for (int i = 0; i < 3; ++i) http_->Post("/collect", "v=1&t=pageview&dp=welcome" + std::to_string(i), "text/plain");
    ApiReply c = toReply(http_->Get("/control/collect"));
    EXPECT_EQ(c.doc["count"].GetInt(), 3);
    EXPECT_EQ(c.doc["recent"][2].GetString(), std::string("v=1&t=pageview&dp=welcome2"));
}

TEST_F(WebApiTest, PicturesComeAsPngOverHttp10WithLengthAndClose) {
    std::string token = login("dev-p");
    ApiReply games = get("m=Arena&a=arena_game_list&deviceid=dev-p&logintoken=" + token);
    std::string url = games.doc["games"][0]["game_pic"].GetString();
    std::string path = url.substr(url.find('/', 7));
    for (const std::string& p : {path, std::string("/pic/avatar/0.png"), std::string("/pic/bg/1.png"), std::string("/pic/arena/101.png")}) {
        SCOPED_TRACE(p);
        RawReply r = fetch10(sim_->endpoints().web, p);
        EXPECT_TRUE(r.closedByPeer);
        EXPECT_NE(r.header.find(" 200 "), std::string::npos) << r.header;
        // The announced length is compared with the bytes that really arrived, so a body cut short
        // fails here even if the connection closed normally.
        EXPECT_NE(r.header.find("Content-Length: " + std::to_string(r.body.size())), std::string::npos) << r.header;
        ASSERT_GT(r.body.size(), 8u);
        // These eight bytes are the signature that begins every PNG file.
        EXPECT_EQ(r.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
    RawReply missing = fetch10(sim_->endpoints().web, "/pic/avatar/99.png");
    EXPECT_NE(missing.header.find(" 404 "), std::string::npos);
    RawReply traversal = fetch10(sim_->endpoints().web, "/pic/../../etc/passwd");
    // A path that climbs out of /pic must not be answered with 200; which refusal is used is left
    // open.
    EXPECT_EQ(traversal.header.find(" 200 "), std::string::npos);
}

TEST_F(WebApiTest, ServesTheClientPackageAndCountsItsDownloads) {
    // Counting from 1 makes i the number of downloads so far. Reading the state must not add to
    // it.
    for (int i = 1; i <= 2; ++i) {
        RawReply r = fetch10(sim_->endpoints().web, sim::kClientPackagePath);
        EXPECT_NE(r.header.find(" 200 "), std::string::npos) << r.header;
        EXPECT_EQ(r.body, sim::ClientPackage());
        ApiReply state = toReply(http_->Get("/control/state"));
        EXPECT_EQ(state.doc["client_package_downloads"].GetInt(), i);
    }
    // Without this, an empty package would match an empty body above.
    EXPECT_GT(sim::ClientPackage().size(), 1000u);
}

TEST_F(WebApiTest, HostileRequestsAreRefusedWithoutHarm) {
    // Two kinds of refusal are told apart: an unknown operation or an overlong device id fails at
    // HTTP level, while a missing or unknown device is reported through ret in the body.
    EXPECT_EQ(get("m=Client&a=nothing").status, 404);
    EXPECT_EQ(get("m=Client&a=device_login&deviceid=" + std::string(300, 'x') + "&autonewacc=1").status, 400);
    EXPECT_EQ(get("m=Client&a=device_login&autonewacc=1").ret(), 2) << "no device id";
    EXPECT_EQ(get("m=Client&a=device_login&deviceid=zz&autonewacc=0").ret(), 3) << "unknown device, no auto account";
    EXPECT_EQ(control("arena", "not json").status, 400);
    // Valid JSON can still be refused, for a wrong type (an id given as text) or for a value out
    // of range (arena status 9, HTTP status 42).
    EXPECT_EQ(control("arena", R"({"arena_id":"101"})").status, 400);
    EXPECT_EQ(control("arena", R"({"arena_id":101,"status":9})").status, 400);
    EXPECT_EQ(control("web_failure", R"({"op":"login","mode":"status","status":42})").status, 400);
    // Raw garbage, a huge header and a peer that goes silent mid-request.
    const std::string junk[] = {std::string("\x00\x01\x02garbage\r\n\r\n"),
                                "GET /api HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
                                "POST /collect HTTP/1.1\r\nContent-Length: 999999999\r\n\r\nabc",
                                "GET /api?m=Cli"};
    // Each string gets its own connection, which is closed without reading an answer. MSG_NOSIGNAL
    // turns a write to a connection the server has already closed into an error result, where
    // SIGPIPE would end the test binary.
    for (const std::string& j : junk) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(sim_->endpoints().web));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // The server may close before it has read everything; that is fine.
        ssize_t n = send(fd, j.data(), j.size(), MSG_NOSIGNAL);
        (void)n;
        close(fd);
    }
    // The server still answers normally.
    EXPECT_NE(login("dev-h"), "");
    // The broken POST to /collect announced 999999999 bytes but sent only three, so it must not
    // have been counted.
    EXPECT_EQ(toReply(http_->Get("/control/collect")).doc["count"].GetInt(), 0);
}

}  // namespace
}  // namespace simtest
