// The reading rules for untrusted replies: integers from numbers or decimal text, texts cut to
// their buffers, and no document, however malformed, that asserts or crashes.
#include "JsonRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <string>

#include "Replies.h"

using namespace account;

namespace {

// A broken document is recorded with EXPECT_TRUE, since gtest's ASSERT macros only compile in
// functions returning void; the caller then carries on with whatever the parse left behind.
rapidjson::Document Parse(const std::string& text) {
    rapidjson::Document doc;
    EXPECT_TRUE(ParseJson(doc, text.c_str(), text.size())) << text;
    return doc;
}

// One value and what both integer readers must make of it. The lenient reader has an answer for
// every row; the strict one either gives the same number or refuses.
struct IntCase {
    const char* json;  // the value of member "v"
    int32_t read;      // ReadInt
    bool strict;       // ReadStrictInt accepts it
};

TEST(JsonReadTest, IntegersFromNumbersOrDecimalText) {
    // Out-of-range whole numbers are clamped and still count as strict: 3000000000 reads as
    // 2147483647. A fraction or exponent form is refused by the strict reader even where the
    // lenient one gives a number, so 1.9 reads as 1 and 1e300 as 2147483647. Text with a numeric
    // start, such as "12abc", gives its prefix 12 to the lenient reader only.
    const IntCase cases[] = {
        {"42", 42, true},           {"-7", -7, true},          {"\"42\"", 42, true},
        {"\"-42\"", -42, true},     {"\"+5\"", 5, true},       {"\"12abc\"", 12, false},
        {"\"  9\"", 9, false},      {"\"abc\"", 0, false},     {"\"\"", 0, false},
        {"\"-\"", 0, false},        {"null", 0, false},        {"true", 0, false},
        {"[1]", 0, false},          {"{\"a\":1}", 0, false},   {"1.9", 1, false},
        {"3000000000", 2147483647, true}, {"-3000000000", -2147483647 - 1, true},
        {"\"99999999999999999999\"", 2147483647, true},        {"1e300", 2147483647, false},
    };
    for (const IntCase& c : cases) {
        rapidjson::Document doc = Parse(std::string("{\"v\":") + c.json + "}");
        EXPECT_EQ(ReadInt(&doc, "v"), c.read) << c.json;
        // No row yields 12345, so finding it afterwards proves that a refused strict read leaves
        // the caller's variable untouched. Callers may therefore preset a default.
        int32_t strict = 12345;
        EXPECT_EQ(ReadStrictInt(&doc, "v", &strict), c.strict) << c.json;
        if (c.strict) EXPECT_EQ(strict, c.read) << c.json;
        else EXPECT_EQ(strict, 12345) << c.json;
    }
    // A missing member and a null object both read as 0, so callers need not check for either
    // first.
    rapidjson::Document doc = Parse("{}");
    EXPECT_EQ(ReadInt(&doc, "v"), 0);
    EXPECT_EQ(ReadInt(nullptr, "v"), 0);
    EXPECT_EQ(ReadInt64(&doc, "v"), 0);
    // 20150214000 is beyond the 32-bit range, so this fails if the 64-bit reader clamps to
    // 2147483647 as ReadInt does.
    rapidjson::Document big = Parse("{\"v\":\"20150214000\"}");
    EXPECT_EQ(ReadInt64(&big, "v"), 20150214000LL);
}

TEST(JsonReadTest, TextsAreCutToTheirBufferWithATerminator) {
    std::string longText(100, 'x');
    rapidjson::Document doc = Parse("{\"s\":\"" + longText + "\",\"n\":5,\"e\":\"a\\u0000b\"}");
    char buffer[64];
    // Filling the buffer with a non-zero byte means the terminator can only come from ReadText: of
    // the 100 characters 63 fit, and the 64th byte must be the NUL.
    std::memset(buffer, 'z', sizeof buffer);
    ReadText(&doc, "s", buffer);
    EXPECT_EQ(std::string(buffer), std::string(63, 'x'));
    // The buffer still holds the 63 characters of the read before, so the empty result shows that
    // a value of the wrong kind clears old text instead of leaving it.
    ReadText(&doc, "n", buffer);  // not a string
    EXPECT_STREQ(buffer, "");
    ReadText(&doc, "missing", buffer);
    EXPECT_STREQ(buffer, "");
    ReadText(&doc, "e", buffer);  // an embedded NUL ends the text
    EXPECT_STREQ(buffer, "a");
    // TextOf has to give an empty string here, not null: EXPECT_STREQ treats a null pointer as
    // different from "".
    EXPECT_STREQ(TextOf(&doc, "n"), "");
}

TEST(JsonReadTest, MalformedAndHostileDocumentsAreRefusedOrReadSafely) {
    rapidjson::Document doc;
    EXPECT_FALSE(ParseJson(doc, "", 0));
    // The length 5 covers the whole text, which breaks off where the value should start.
    EXPECT_FALSE(ParseJson(doc, "{\"a\":", 5));
    EXPECT_FALSE(ParseJson(doc, nullptr, 0));
    // Deep nesting is parsed without recursion.
    std::string deep(200000, '[');
    EXPECT_FALSE(ParseJson(doc, deep.c_str(), deep.size()));
    // Closing all 200000 brackets turns the same text into a valid document, so the refusal above
    // was for the missing ends and not for the depth.
    deep += std::string(200000, ']');
    EXPECT_TRUE(ParseJson(doc, deep.c_str(), deep.size()));
    // Wrong kinds everywhere: every reader still answers.
    for (const char* text : {"[]", "5", "\"s\"", "null", "{\"games\":{},\"arenas\":7,\"account\":[],\"device\":1}",
                             "{\"games\":[1,null,\"x\",[]],\"account\":{\"id\":{}}}"}) {
        // These texts are valid JSON, so parsing must succeed, even with a bare number or string
        // as the root; refusing them is left to the readers below.
        ASSERT_TRUE(ParseJson(doc, text, std::strlen(text))) << text;
        LoginReply login;
        EXPECT_FALSE(ReadLoginReply(doc, &login)) << text;
        EXPECT_TRUE(ReadGameList(doc).empty()) << text;
        arena_t arena;
        // A refusal is demanded only for the array root. For the other documents ReadArena may
        // answer either way, as long as it returns.
        EXPECT_FALSE(ReadArena(doc, &arena) && doc.IsArray());
        ArenaAccount a;
        EXPECT_FALSE(ReadArenaAccount(doc, &a)) << text;
        version_t v;
        // No document here has "ver", so the outer lookup is handed the result of a failed inner
        // one. Lookups can be chained without a check between them, and the version still comes
        // out as 0.
        ReadVersion(Member(Member(&doc, "ver"), "latest"), true, &v);
        EXPECT_EQ(v.version, 0);
    }
}

TEST(RepliesTest, ArenaElementFillsEveryCatalogueField) {
    // Numbers come both as JSON numbers and as text ("12", "30", "20"), because the replies may
    // use either form for a field.
    rapidjson::Document doc = Parse(
        R"({"id":"12","game_id":3,"region_id":2,"arena_name":"North","arena_pic":"http://p/a.png",
            "min_skill_level":4,"coin":"30","max_number":8,"fluent_live_url":"rtmp://f","live_url":"rtmp://l",
            "hd_live_url":"rtmp://h","open_time":"08:00","close_time":"23:00","nettest_ip":"10.0.0.1",
            "nettest_port":9000,"status":1,"hot":77,"region_name":"East",
            "nettest":{"stsip":"1.2.3.4","ping":"20","kbps":800,"create_time":1234}})");
    arena_t a;
    ASSERT_TRUE(ReadArena(doc, &a));
    EXPECT_EQ(a.arenaid, 12);
    EXPECT_EQ(a.gameid, 3);
    EXPECT_EQ(a.regionid, 2);
    EXPECT_STREQ(a.arenaname, "North");
    EXPECT_STREQ(a.arenapicurl, "http://p/a.png");
    EXPECT_EQ(a.minskilllevel, 4);
    EXPECT_EQ(a.coin, 30);
    EXPECT_EQ(a.maxnumber, 8);
    EXPECT_STREQ(a.fluentliveurl, "rtmp://f");
    EXPECT_STREQ(a.liveurl, "rtmp://l");
    EXPECT_STREQ(a.hdliveurl, "rtmp://h");
    EXPECT_STREQ(a.opentime, "08:00");
    EXPECT_STREQ(a.closetime, "23:00");
    EXPECT_STREQ(a.nettestip, "10.0.0.1");
    EXPECT_EQ(a.nettestport, 9000);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.hot, 77);
    EXPECT_STREQ(a.stsip, "1.2.3.4");
    EXPECT_EQ(a.ping, 20);
    EXPECT_EQ(a.kbps, 800);
    EXPECT_EQ(a.createtime, 1234);
    // The reply has neither rules nor players, so these must come out empty rather than hold
    // leftover memory.
    EXPECT_EQ(a.rules[0], '\0');
    EXPECT_EQ(a.players[0].accountid, 0);
    region_t r = ReadRegion(doc);
    EXPECT_EQ(r.regionid, 2);
    EXPECT_STREQ(r.regionname, "East");

    // Without "stsip" the nettest object is not read.
    rapidjson::Document partial = Parse(R"({"id":1,"nettest":{"ping":20,"kbps":800}})");
    // The record is reused on purpose: it still holds ping 20 and kbps 800 from the first read, so
    // the zeros below show that ReadArena resets fields the new reply does not give.
    ASSERT_TRUE(ReadArena(partial, &a));
    EXPECT_EQ(a.ping, 0);
    EXPECT_EQ(a.kbps, 0);
}

TEST(RepliesTest, LoginReplyNeedsANumericAccountId) {
    rapidjson::Document ok = Parse(
        R"({"ret":0,"device":{"login_token":"T","als":{"host":"127.0.0.1","port":"7000"}},
            "account":{"id":"77","nickname":"Neo","avatar":"http://a","email":"e@x","phone":"1",
                       "gift_coin":"abc","bought_coin":5,"level":2,"exp":"30","curr_lvl_exp":10,"next_lvl_exp":50}})");
    LoginReply r;
    ASSERT_TRUE(ReadLoginReply(ok, &r));
    EXPECT_EQ(r.userId, 77);
    EXPECT_EQ(r.nickname, "Neo");
    EXPECT_EQ(r.loginToken, "T");
    EXPECT_EQ(r.alsHost, "127.0.0.1");
    EXPECT_EQ(r.alsPort, 7000);
    EXPECT_FALSE(r.hasGiftCoin);  // "abc" is no decimal text: the coins keep their value
    EXPECT_TRUE(r.hasBoughtCoin);
    EXPECT_EQ(r.boughtCoin, 5);
    EXPECT_EQ(r.exp, 30);
    EXPECT_EQ(r.nextLevelExp, 50);

    // The id follows the strict integer rule: 1.5 is refused rather than cut to 1, because a wrong
    // account number would be worse than a failed login.
    for (const char* id : {"\"x7\"", "null", "1.5", "{}"}) {
        rapidjson::Document bad = Parse(std::string("{\"account\":{\"id\":") + id + "}}");
        EXPECT_FALSE(ReadLoginReply(bad, &r)) << id;
    }
}

}  // namespace

namespace {

// Compares raw bytes rather than fields, so padding and every unused array slot are covered too.
bool AllZero(const game_t& game) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&game);
    for (size_t i = 0; i < sizeof game; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

// A game is made without writing its free slots (their pages stay unmapped) yet reads as zero
// everywhere but what the reply filled in, however it is made.
TEST(GameRecord, StartsZeroedHoweverItIsMadeAndReadsOnlyTheReply) {
    for (int round = 0; round < 3; ++round) {  // memory given back and handed out again
        // Written without parentheses, the expression does not ask the language for zeroing, so
        // the zeros have to come from the type itself. The nothrow form below uses a different
        // operator new and needs its own check; it may also return null.
        std::unique_ptr<game_t> plain(new game_t);
        std::unique_ptr<game_t> nothrow(new (std::nothrow) game_t);
        ASSERT_TRUE(nothrow);
        EXPECT_TRUE(AllZero(*plain));
        EXPECT_TRUE(AllZero(*nothrow));
        // The two fill patterns make a later round fail if it gets this memory back and nobody
        // zeroes it.
        std::memset(plain.get(), 0x5a, sizeof *plain);  // dirty before it is freed
        std::memset(nothrow.get(), 0xa5, sizeof *nothrow);
    }
    rapidjson::Document doc = Parse(R"({"games":[{"game_id":7,"game_name":"Seven","game_status":1}]})");
    std::vector<std::unique_ptr<game_t>> games = ReadGameList(doc);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]->gameid, 7);
    EXPECT_STREQ(games[0]->gamename, "Seven");
    // The last slot of each array is the one furthest from anything the reply wrote, so it shows
    // that the zeroing reaches the end.
    EXPECT_EQ(games[0]->arenas[kArenasPerGame - 1].arenaid, 0);
    EXPECT_EQ(games[0]->comborank[kRankRows - 1].accountid, 0);
    EXPECT_EQ(games[0]->bgpicurl[0], '\0');
}
