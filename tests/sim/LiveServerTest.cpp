// The arena live server end to end: the streaming library's AlsConnect (the client's half) against
// the simulator, driven through the control interface; and hostile peers that must not disturb it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "AlsRecorder.h"
#include "SimFixture.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

// Runs the real client connection against the simulator's live port over loopback, so messages
// arrive at some later moment and each test waits on its Recorder for a type, often with a
// condition on the content. connect() takes a viewer through web login, handshake and arena switch
// in that order, because the handshake needs the login's token. Control commands then change the
// arena and the tests check what reaches each client. The last part bypasses the client library
// and writes raw bytes to the port. As in rapidjson generally, text that fails to parse here gives
// a null document.
rapidjson::Document parse(const std::string& s) {
    rapidjson::Document d;
    d.Parse(s.c_str());
    return d;
}

class LiveServerTest : public SimFixture {
protected:
    struct Viewer {
        Recorder rec;  // declared first: the connection, which delivers into it, goes first
        std::unique_ptr<Ostrel::AlsConnect> conn = std::make_unique<Ostrel::AlsConnect>();
        int id = 0;
    };
    // Logs a device in through the web API and connects it to the live server.
    int connect(Viewer& v, const std::string& device, int arena = 101) {
        // The web login must come before the handshake: it provides the token, and the account id
        // is looked up after it.
        std::string token = login(device);
        v.id = world().accountOfDevice(device);
        Ostrel::AlsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = static_cast<uint16_t>(sim_->endpoints().als);
        d.userId = v.id;
        d.nickname = "n";
        d.deviceId = device;
        d.loginToken = token;
        d.clientVersion = 100;
        int rc = v.conn->Start(d, &v.rec, 3000);
        // Arena 0 stops after the handshake. A failed Start returns its own code and no switch is
        // tried.
        if (rc == 0 && arena) rc = v.conn->SwitchArena(arena);
        return rc;
    }
};

TEST_F(LiveServerTest, HandshakeNeedsTheWebLoginToken) {
    std::string token = login("dev-h1");
    int id = world().accountOfDevice("dev-h1");
    // Each bad row changes one thing in the good one: the token's value, an empty token, the
    // account, or the device. So user, device and token must all belong together.
    struct Case { int user; const char* device; std::string token; bool ok; };
    const Case cases[] = {
        {id, "dev-h1", token, true},
        {id, "dev-h1", "00000000000000000000000000000000", false},
        {id, "dev-h1", "", false},
        {id + 1, "dev-h1", token, false},
        {id, "dev-other", token, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Made anew for each case, and before conn, so the recorder outlives the connection that
        // delivers into it.
        Recorder rec;
        Ostrel::AlsConnect conn;
        Ostrel::AlsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = static_cast<uint16_t>(sim_->endpoints().als);
        d.userId = c.user;
        d.deviceId = c.device;
        d.loginToken = c.token;
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(conn.Start(d, &rec, 3000) == 0, c.ok);
        conn.Stop(false, 0);
    }
}

TEST_F(LiveServerTest, SwitchJoinAndBattleStartReachTheClient) {
    Viewer me, other;
    ASSERT_EQ(connect(me, "dev-me"), 0);
    ASSERT_EQ(connect(other, "dev-other"), 0);
    Received r;
    ASSERT_TRUE(me.rec.wait(1, &r));
    auto snap = parse(r.text);
    ASSERT_TRUE(snap.IsObject() && snap.HasMember("arena"));
    EXPECT_EQ(snap["arena"]["arena"]["gs_port"].GetInt(), sim_->endpoints().gsTcp);

    // The server's refusal code comes back as the return value, and again in a message of type 2.
    EXPECT_EQ(me.conn->SwitchArena(9999), 404);
    ASSERT_TRUE(me.rec.wait(2, &r));
    EXPECT_EQ(r.code, 404);
    // A good switch after the refused one, so that what follows surely happens in arena 101.
    ASSERT_EQ(me.conn->SwitchArena(101), 0);

    // 0 only says that the request went out; whether the sign-up was accepted comes as message 3
    // or 4.
    ASSERT_EQ(me.conn->JoinQueue(), 0);
    ASSERT_TRUE(me.rec.wait(3, nullptr));
    // The queue head takes the free slot: a battle with me as P1, phase 0, seen by every viewer.
    auto meIsP1 = [&](const Received& m) {
        // Type 9 also reports other changes, so the condition picks the one that matters. The size
        // is tested before the entries, since an arena without a battle has an empty player array.
        auto d = parse(m.text);
        return d.IsObject() && d["arena"]["battle"]["player"].Size() == 2 &&
               d["arena"]["battle"]["player"][0]["account_id"].GetInt() == me.id &&
               d["arena"]["battle"]["phase"].GetInt() == 0;
    };
    EXPECT_TRUE(me.rec.wait(9, nullptr, meIsP1));
    EXPECT_TRUE(other.rec.wait(9, nullptr, meIsP1));

    ASSERT_EQ(control("phase", R"({"arena_id":101,"phase":1})").ret(), 0);
    EXPECT_TRUE(other.rec.wait(9, nullptr, [](const Received& m) { return parse(m.text)["arena"]["battle"]["phase"].GetInt() == 1; }));

    ASSERT_EQ(other.conn->Support(1), 0);  // P1, as the client numbers the fighters
    ASSERT_TRUE(other.rec.wait(7, &r));
    // The count also reaches a viewer who gave no support: code is player number 1 and b the
    // total, 1 after the first support.
    ASSERT_TRUE(me.rec.wait(11, &r));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.b, 1);

    // Winner -1 names neither slot; the text is passed on to the viewers unchanged.
    ASSERT_EQ(control("end_battle", R"({"arena_id":101,"winner":-1,"text":"Draw!"})").ret(), 0);
    ASSERT_TRUE(other.rec.wait(10, &r));
    EXPECT_EQ(r.text, "Draw!");
}

TEST_F(LiveServerTest, CommentsRefusalsAndStatusesFromTheControlInterface) {
    Viewer me, other;
    ASSERT_EQ(connect(me, "dev-c1"), 0);
    ASSERT_EQ(connect(other, "dev-c2"), 0);
    ASSERT_TRUE(me.rec.wait(1, nullptr));

    ASSERT_EQ(control("comment", R"({"arena_id":101,"comments":[{"kind":0,"text":"a"},{"kind":1,"colour":255,"text":"b"},{"kind":2,"value":7,"text":"c"}]})").ret(), 0);
    Received r;
    ASSERT_TRUE(me.rec.wait(12, &r));
    // The three comments travel as one message in their given order, and colour and value survive
    // the wire.
    ASSERT_EQ(r.comments.size(), 3u);
    EXPECT_EQ(r.comments[0].kind, 0);
    EXPECT_EQ(r.comments[1].colour, 255);
    EXPECT_EQ(r.comments[2].value, 7);
    EXPECT_EQ(r.comments[2].text, "c");

    ASSERT_EQ(me.conn->Comment(0, "hello all", Ostrel::ALS_COMMENT_TEXT), 0);
    ASSERT_TRUE(me.rec.wait(12, &r));
    EXPECT_EQ(r.comments[0].kind, 1) << "the sender's own copy comes first";
    // other was also sent the three control comments above, which are type 12 too, so the text
    // decides which message is meant.
    ASSERT_TRUE(other.rec.wait(12, &r, [](const Received& m) { return m.comments[0].text.find("hello all") != std::string::npos; }));
    EXPECT_EQ(r.comments[0].kind, 2);

    control("refuse", R"({"op":"join","code":9,"msg":"closed for you"})");
    // Returns 0 although the sign-up is refused: the refusal comes afterwards as message 4 with
    // the configured code and text.
    ASSERT_EQ(me.conn->JoinQueue(), 0);
    ASSERT_TRUE(me.rec.wait(4, &r));
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.text, "closed for you");

    for (int status : {3, 4}) {
        control("arena", R"({"arena_id":101,"status":)" + std::to_string(status) + "}");
        // Earlier updates carry other statuses, so the condition waits for the one with this
        // status.
        EXPECT_TRUE(other.rec.wait(9, nullptr, [&](const Received& m) { return parse(m.text)["arena"]["arena"]["status"].GetInt() == status; }));
    }
}

TEST_F(LiveServerTest, ControlDropsAViewersLinkAndItCanComeBack) {
    Viewer me, other;
    ASSERT_EQ(connect(me, "dev-d1"), 0);
    ASSERT_EQ(connect(other, "dev-d2"), 0);
    ApiReply r = control("live_drop", R"({"device_id":"dev-d1"})");
    ASSERT_EQ(r.ret(), 0);
    EXPECT_EQ(r.doc["closed"].GetInt(), 1);
    // The client notices the drop a little later: polls up to 50 times 20 ms, about a second, and
    // goes on as soon as the link is down.
    for (int i = 0; i < 50 && me.conn->IsConnected(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(me.conn->IsConnected());
    // On a dead link the request fails in the call itself, with no message to wait for.
    EXPECT_EQ(me.conn->JoinQueue(), Ostrel::AlsConnect::ALS_ERR_LINK_DOWN);
    EXPECT_TRUE(other.conn->IsConnected());
    // The client's repair: start again with the same login, then sign up.
    ASSERT_EQ(connect(me, "dev-d1"), 0);
    ASSERT_EQ(me.conn->JoinQueue(), 0);
    EXPECT_TRUE(me.rec.wait(3, nullptr));
    // An unknown device is answered with HTTP status 404, not with a count of 0.
    EXPECT_EQ(control("live_drop", R"({"device_id":"nobody"})").status, 404);
}

// A raw TCP peer that sends what it likes.
int rawConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This is the socket call; the fixture's connect() is out of scope in a free function.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // Bounds each read in closedByServer to 3 s. Without it a server that kept the connection open
    // would hang the test.
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// True when the server closed the connection (read returns 0 or a reset) within 3 s.
bool closedByServer(int fd) {
    // Data the server sends before closing is read and thrown away. An error other than a reset,
    // such as the receive timeout, counts as not closed.
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
}

TEST_F(LiveServerTest, HostilePeersAreDroppedWithoutDisturbingOthers) {
    Viewer good;
    ASSERT_EQ(connect(good, "dev-good"), 0);
    ASSERT_TRUE(good.rec.wait(1, nullptr));

    // Frames are a four-byte length, high byte first, then a two-byte type and the body, which
    // alone is counted by the length. Explicit sizes are needed because the literals hold zero
    // bytes, where std::string would otherwise stop. Read as a length, "GET " is 0x47455420, over
    // a billion.
    const std::string frames[] = {
        std::string("\xff\xff\xff\xff\x00\x01", 6),                   // a length far above the limit
        std::string("\x00\x00\x00\x02\x00\x10\x00\x00", 8),           // a request before the handshake
        std::string("\x00\x00\x00\x02\x00\x01\x4f\x41", 8),           // a hello cut short
        std::string("\x00\x00\x00\x00\x77\x77", 6),                   // an unknown type
        std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"),             // another protocol
    };
    for (const std::string& f : frames) {
        SCOPED_TRACE(f.size());
        int fd = rawConnect(sim_->endpoints().als);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
        EXPECT_TRUE(closedByServer(fd));
        close(fd);
    }
    // A peer that connects and goes away mid-frame.
    int fd = rawConnect(sim_->endpoints().als);
    // Three bytes do not even complete the length field, so the server is left waiting for the
    // rest when the peer goes.
    ASSERT_EQ(write(fd, "\x00\x00\x10", 3), 3);
    close(fd);

    // The good viewer still gets every update.
    control("arena", R"({"arena_id":101,"hot":4242})");
    control("comment", R"({"arena_id":101,"comments":[{"kind":1,"text":"still here"}]})");
    Received r;
    // No other comment is sent in this test, so the first of type 12 must be this one.
    EXPECT_TRUE(good.rec.wait(12, &r));
    EXPECT_EQ(r.comments[0].text, "still here");
    EXPECT_TRUE(good.conn->IsConnected());
}

}  // namespace
}  // namespace simtest
