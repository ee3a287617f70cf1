// The web API client against a local server: the exact query of every operation, and how each
// reply shape reaches the callback.
#include "WebClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <string>
#include <vector>

#include "BuildSettings.h"
#include "TestWebServer.h"
#include "app/FileUtils.h"

using account::UrlEncode;
using account::WebClient;
using testutil::PumpUntil;
using testutil::Reply;

namespace {

// Owned copies of what one callback received, so the tests can read it after the callback has
// returned and without holding on to the reply document.
struct Call {
    std::string op;
    int status;
    int ret;
    std::string msg;
    std::string body;  // a member the test looks at ("x" of the document), "" when absent
};

// Each override hands its arguments to record() with a fixed label, so calls holds the callbacks
// in order of arrival. The labels are the client's operation names and differ from the server's:
// "get_game_list" here is "arena_game_list" in a query and in server.script().
class RecordingCallback : public account::WebCallback {
public:
    std::vector<Call> calls;
    // A null message is stored as "(null)", which keeps it apart from an empty one. The member x
    // is read only after the object, presence and string checks, because rapidjson asserts on
    // access to a wrong type; for a null or array body x stays "".
    void record(const char* op, int status, int ret, const char* msg, const rapidjson::Document& doc) {
        std::string x;
        if (doc.IsObject() && doc.HasMember("x") && doc["x"].IsString()) x = doc["x"].GetString();
        calls.push_back({op, status, ret, msg ? msg : "(null)", x});
    }
    void on_login(int s, int r, const char* m, const rapidjson::Document& d) override { record("login", s, r, m, d); }
    void on_set_nick_name(int s, int r, const char* m, const rapidjson::Document& d) override { record("set_nick_name", s, r, m, d); }
    void on_game_list(int s, int r, const char* m, const rapidjson::Document& d) override { record("get_game_list", s, r, m, d); }
    void on_arena_list(int s, int r, const char* m, const rapidjson::Document& d) override { record("get_arena_list", s, r, m, d); }
    void on_user_info_on_arena(int s, int r, const char* m, const rapidjson::Document& d) override { record("get_user_info_on_arena", s, r, m, d); }
    void on_arena_rules(int s, int r, const char* m, const rapidjson::Document& d) override { record("get_arena_rules", s, r, m, d); }
    void on_game_rank(int s, int r, const char* m, const rapidjson::Document& d) override { record("get_game_rank", s, r, m, d); }
};

class WebClientTest : public ::testing::Test {
protected:
    // The endpoint is static, so each test points it at its own server. The client member is
    // already constructed when SetUp runs, so the tests rely on the endpoint being looked up when
    // a request is sent.
    void SetUp() override {
        engine::FileUtils::getInstance()->setResourceRoot(ARENA_SOURCE_RES_DIR "/..");
        engine::FileUtils::getInstance()->setSearchPaths({"res"});
        WebClient::SetEndpoint(server.endpoint());
    }
    // Members are destroyed in reverse order: the client goes first, then the callback it points
    // to, then the server. Moving the client above the callback would leave it with a dangling
    // pointer during teardown.
    testutil::TestWebServer server;
    RecordingCallback callback;
    WebClient client{&callback};
};

TEST(UrlEncodeTest, KeepsTheUnreservedSetAndEncodesEveryOtherByte) {
    EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
    // é is the two bytes C3 A9 in UTF-8 and each byte is escaped by itself. A space becomes %20,
    // not the plus sign of form encoding.
    EXPECT_EQ(UrlEncode("Zé Bo"), "Z%C3%A9%20Bo");
    EXPECT_EQ(UrlEncode("a&b=c/d?e+f%"), "a%26b%3Dc%2Fd%3Fe%2Bf%25");
    // The explicit length keeps the zero byte, at which a plain C string would end. The byte FF is
    // negative where char is signed and still has to give exactly two digits.
    EXPECT_EQ(UrlEncode(std::string("\x00\xff", 2)), "%00%FF");
    EXPECT_EQ(account::Char2Hex(10), 'A');
}

TEST_F(WebClientTest, EveryOperationSendsItsQueryByteForByte) {
    const std::string dev = "dev 1";
    // The version goes out as it is, with its plus sign and slash, while the space in the device
    // id becomes %20.
    client.login(dev.c_str(), "2015+02/13", "android", "zarno", "", 1);
    client.set_nick_name(dev.c_str(), "tok/1", "Zoë Li", 7);
    client.get_game_list(dev.c_str(), "tok/1");
    client.get_arena_list(dev.c_str(), "tok/1", 3);
    client.get_user_info_on_arena(dev.c_str(), "tok/1", 3, -4);
    client.get_arena_rules(dev.c_str(), "tok/1", 4);
    client.get_game_rank(dev.c_str(), "tok/1", 3);
    // Seven callbacks mean that each request was answered, so the server's list of targets is
    // complete before it is read.
    ASSERT_TRUE(PumpUntil([&] { return callback.calls.size() == 7; }));

    // Listed in the order of the calls above, because the queue check at the end picks entries 0,
    // 4, 5 and 6 by index. The first entry is two adjacent literals that join into one string.
    std::vector<std::string> expected = {
        "/api?m=Client&a=device_login&version=2015+02/13&autonewacc=1&type=android&deviceid=dev%201&pid=zarno"
        "&logintoken=&autoname=1&als=1",
        "/api?a=modify_nick_name&m=Client&deviceid=dev%201&nick_name=Zo%C3%AB%20Li&logintoken=tok%2F1&arenaid=7",
        "/api?m=Arena&a=arena_game_list&deviceid=dev%201&logintoken=tok%2F1",
        "/api?m=Arena&a=arena_list&deviceid=dev%201&logintoken=tok%2F1&gameid=3",
        "/api?m=Arena&a=arena_account&deviceid=dev%201&logintoken=tok%2F1&gameid=3&arenaid=-4",
        "/api?m=Arena&a=get_arena_rule&deviceid=dev%201&logintoken=tok%2F1&arenaid=4",
        "/api?m=Arena&a=get_account_rank&deviceid=dev%201&logintoken=tok%2F1&game_id=3",
    };
    std::vector<std::string> got = server.targets();
    // Immediate requests may overtake the queue: compare as sets, then the queue's own order.
    std::vector<std::string> sortedGot = got, sortedExpected = expected;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedGot, sortedExpected);
    // Login, user info, rules and rank share the queue and must arrive in the order they were
    // called. The nickname, game list and arena list requests may arrive anywhere between them, so
    // they are left out.
    std::vector<std::string> queued;
    for (const std::string& t : got)
        if (t.find("device_login") != std::string::npos || t.find("arena_account") != std::string::npos ||
            t.find("get_arena_rule") != std::string::npos || t.find("get_account_rank") != std::string::npos)
            queued.push_back(t);
    EXPECT_EQ(queued, (std::vector<std::string>{expected[0], expected[4], expected[5], expected[6]}));
}

TEST_F(WebClientTest, LongQueriesAreCutTo1023Bytes) {
    // Letters need no escaping, so the 2000 characters stay 2000 bytes and the cut falls inside
    // the nickname. The arenaid parameter behind it is lost completely.
    std::string nick(2000, 'n');
    client.set_nick_name("d", "t", nick.c_str(), 1);
    ASSERT_TRUE(PumpUntil([&] { return callback.calls.size() == 1; }));
    // The limit counts the whole URL with scheme and host, not just the query, so the expected
    // text starts from the endpoint and the received target is put behind the origin again.
    std::string expectedUrl = (server.endpoint() + "?a=modify_nick_name&m=Client&deviceid=d&nick_name=" + nick).substr(0, 1023);
    EXPECT_EQ(server.origin() + server.targets().at(0), expectedUrl);
}

// The reply shapes, JSON that is no reply, and no reply at all.
struct ShapeCase {
    // Used as the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    Reply reply;
    // The HTTP status as received, even for an error such as 404, or -1 when there was no answer
    // or the body did not parse as JSON.
    int status;
    int ret;
    std::string msg;
};

// WebClientTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ReplyShapeTest : public WebClientTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ReplyShapeTest, ReachesTheCallbackWithStatusRetAndText) {
    const ShapeCase& c = GetParam();
    // The script has to be in place before the request goes out. Its key is the value of the
    // query's "a" parameter.
    server.script("arena_game_list", c.reply);
    client.get_game_list("d", "t");
    // The limit of 30 leaves room for the silent and the dripping server, where the callback comes
    // only once the client gives up.
    ASSERT_TRUE(PumpUntil([&] { return !callback.calls.empty(); }, 30));
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].op, "get_game_list");
    EXPECT_EQ(callback.calls[0].status, c.status);
    EXPECT_EQ(callback.calls[0].ret, c.ret);
    EXPECT_EQ(callback.calls[0].msg, c.msg);
}

const char* const kGameListTimeout = "Loading the games timed out. Please check your network and try again.";

// A ret written as the text "5" counts as 5 and a missing ret as 0, while a word or an array is a
// failure. In LongMessage a two-byte é follows 511 letters; the expected text stops before it
// instead of keeping half of it. In NulInMessage the escape turns into a real zero byte, which
// ends the C string after "a".
INSTANTIATE_TEST_SUITE_P(
    Shapes, ReplyShapeTest,
    ::testing::Values(
        ShapeCase{"Accepted", {200, "{\"ret\":0,\"msg\":\"fine\"}", false}, 200, 0, "fine"},
        ShapeCase{"Refused", {200, "{\"ret\":5,\"msg\":\"x\"}", false}, 200, 5, "x"},
        ShapeCase{"RetAsText", {200, "{\"ret\":\"5\",\"msg\":\"x\"}", false}, 200, 5, "x"},
        ShapeCase{"NoRetNoMsg", {200, "{}", false}, 200, 0, ""},
        // JSON that is no reply: refused with the failure text, never taken for ret 0.
        ShapeCase{"NullBody", {200, "null", false}, 200, -1, "get game list http request failed"},
        ShapeCase{"ArrayBody", {200, "[{\"ret\":0}]", false}, 200, -1, "get game list http request failed"},
        ShapeCase{"NumberBody", {200, "0", false}, 200, -1, "get game list http request failed"},
        ShapeCase{"RetAsWord", {200, "{\"ret\":\"ok\",\"msg\":\"x\"}", false}, 200, -1, "get game list http request failed"},
        ShapeCase{"RetAsArray", {200, "{\"ret\":[0]}", false}, 200, -1, "get game list http request failed"},
        // A server's message is cut to what a dialog can show, never inside a character.
        ShapeCase{"LongMessage", {200, "{\"ret\":5,\"msg\":\"" + std::string(511, 'm') + "\xc3\xa9" + std::string(4000, 'm') + "\"}", false},
                  200, 5, std::string(511, 'm')},
        ShapeCase{"NulInMessage", {200, "{\"ret\":5,\"msg\":\"a\\u0000b\"}", false}, 200, 5, "a"},
        ShapeCase{"NotFound", {404, "{}", false}, 404, -1, "get game list http request failed"},
        ShapeCase{"NotJson", {200, "<html>oops</html>", false}, -1, -1, kGameListTimeout},
        ShapeCase{"NoAnswer", {200, "", true}, -1, -1, kGameListTimeout},
        ShapeCase{"Dripping", {200, "", false, true}, -1, -1, kGameListTimeout}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(WebClientTest, EachOperationHasItsOwnFailureTextAndNoReplyKey) {
    server.script("device_login", {500, "{\"x\":\"kept\"}", false});
    server.script("modify_nick_name", {200, "not json", false});
    server.script("arena_account", {200, "not json", false});
    server.script("get_arena_rule", {403, "[]", false});
    server.script("get_account_rank", {200, "{", false});
    client.login("d", "1", "android", "zarno", "", 1);
    client.set_nick_name("d", "t", "n", 1);
    client.get_user_info_on_arena("d", "t", 1, 1);
    client.get_arena_rules("d", "t", 1);
    client.get_game_rank("d", "t", 1);
    // Five requests but four callbacks: a failed user info request is not reported. Waiting for
    // the server's count as well makes sure that this request really went out.
    ASSERT_TRUE(PumpUntil([&] { return callback.calls.size() == 4 && server.count() == 5; }));
    // Let the last queued reply land: nothing more may arrive for the user info request.
    PumpUntil([] { return false; }, 0.3);
    std::map<std::string, Call> byOp;
    for (const Call& c : callback.calls) byOp[c.op] = c;
    // Checked with count(), which does not insert; the [] operator used below would create an
    // empty entry for a missing operation.
    EXPECT_EQ(byOp.count("get_user_info_on_arena"), 0u);
    EXPECT_EQ(byOp["login"].status, 500);
    EXPECT_EQ(byOp["login"].msg, "login http request failed");
    EXPECT_EQ(byOp["login"].body, "kept");  // the document is handed over as received
    EXPECT_EQ(byOp["set_nick_name"].msg, "Changing the nickname timed out. Please try again.");
    // The body "[]" parses as JSON, so the status 403 is kept. The lone "{" sent for the rank does
    // not parse and gives -1 in spite of its status 200.
    EXPECT_EQ(byOp["get_arena_rules"].status, 403);
    EXPECT_EQ(byOp["get_arena_rules"].msg, "get arena rules http request failed");
    EXPECT_EQ(byOp["get_game_rank"].status, -1);
    EXPECT_EQ(byOp["get_game_rank"].msg, "Loading the rankings timed out. Please try again.");
}

// A queued reply that drips in ends at its deadline as no reply; the one queued behind it follows.
TEST_F(WebClientTest, ADrippingQueuedReplyTimesOutAndReleasesTheQueue) {
    // The fourth field makes the server drip its reply instead of finishing it.
    server.script("device_login", {200, "", false, true});
    server.script("get_account_rank", {200, "{\"ret\":0,\"msg\":\"ranks\"}", false});
    client.login("d", "1", "android", "zarno", "", 1);
    client.get_game_rank("d", "t", 1);
    ASSERT_TRUE(PumpUntil([&] { return callback.calls.size() == 2; }, 60));
    // Login comes first although its reply never completes: the rank request waits in the queue
    // until login has timed out.
    EXPECT_EQ(callback.calls[0].op, "login");
    EXPECT_EQ(callback.calls[0].status, -1);
    EXPECT_EQ(callback.calls[0].ret, -1);
    EXPECT_EQ(callback.calls[0].msg, "Login timed out. Please check your network and try again.");
    EXPECT_EQ(callback.calls[1].op, "get_game_rank");
    EXPECT_EQ(callback.calls[1].msg, "ranks");
}

TEST_F(WebClientTest, UnknownTagsAndADestroyedClientGetNoCall) {
    // The request does reach the server, but no callback belongs to this tag, so its reply is
    // dropped.
    client.sendRequest(server.endpoint() + "?a=x", "no_such_operation", 3, 3, false);
    {
        // The client is destroyed at the end of this block with its request still open, as nothing
        // pumps in between. The callback outlives it, so a late call would be recorded and fail
        // the test.
        WebClient shortLived(&callback);
        shortLived.get_game_list("d", "t");
    }
    ASSERT_TRUE(PumpUntil([&] { return server.count() == 2; }));
    // The server has counted both requests at this point, but their replies may still be on the
    // way. Pumping a little longer gives a wrong call the time to show up.
    PumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(callback.calls.empty());
}

}  // namespace
