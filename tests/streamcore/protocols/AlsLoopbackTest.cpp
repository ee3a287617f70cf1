// AlsConnect against AlsServer on loopback, and each of them against a hostile raw peer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "AlsConnect.h"
#include "TestUtil.h"
#include "als/AlsCodec.h"
#include "server/AlsServer.h"

using namespace Ostrel;
using namespace Ostrel::server;
using prototest::Waiter;

namespace {

// One delivered notification, copied out of the call.
struct Got {
    int type = 0;
    // Tells a null payload from an empty one. Types 3 and 5 are expected with a null pointer,
    // while a result with an empty text still has an object behind it.
    bool nullData = false;
    als_result_t result;
    std::string text;
    als_support_t support;
    std::vector<als_comment_t> comments;
};

// Stands in for the application's callback object. Each call is turned into a Got holding its own
// copies, so the test thread can look at the payloads long after the call that carried them has
// ended.
class RecordingNotify : public I_AlsNotify {
public:
    // Runs in three steps: check that Stop has not yet returned, copy the payload, then run the
    // hook and publish the record. The stopped check comes first so that a late call is reported
    // whatever its type or payload.
    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        EXPECT_FALSE(stopped.load()) << "notification after Stop returned";
        Got g;
        g.type = type;
        g.nullData = data == nullptr;
        // The type number alone says what the untyped pointer refers to, so each cast has to match
        // the type's payload: a result, a string, a support record or a list of comments. Types
        // without a payload fall to default and must not be dereferenced.
        switch (type) {
            case 1:
            case 2:
            case 4:
            case 6:
            case 7:
            case 8:
                g.result = *static_cast<const als_result_t*>(data);
                break;
            case 9:
            case 10:
                g.text = *static_cast<const std::string*>(data);
                break;
            case 11:
                g.support = *static_cast<const als_support_t*>(data);
                break;
            case 12:
                g.comments = *static_cast<const std::vector<als_comment_t>*>(data);
                break;
            default:
                break;
        }
        // The hook runs before the record is counted and outside the Update call. A test that sees
        // the count rise therefore knows the hook has returned, and a hook may itself call into
        // the client.
        if (onPost) onPost(type);
        w.Update([&] { got.push_back(std::move(g)); });
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}

    size_t Count() {
        std::lock_guard<std::mutex> lock(w.mutex());
        return got.size();
    }
    // Waits for at least n records since the object was made, not n new ones. A test that runs
    // several rounds has to add the count it started from.
    bool WaitCount(size_t n, int ms = 5000) {
        return w.WaitFor([&] { return got.size() >= n; }, ms);
    }

    Waiter w;
    std::vector<Got> got;  // w.mutex()
    // Atomic because the test thread sets it while a delivery may be reading it.
    std::atomic<bool> stopped{false};
    std::function<void(int)> onPost;  // set before Start
};

// Records what the server saw; answers switches by a table.
class RecordingHandler : public I_AlsServerHandler {
public:
    // The hello is recorded before the token is judged, so refused clients show up in hellos too.
    // A non-zero return refuses the client, which its Start reports as ALS_ERR_REFUSED.
    int OnHello(const AlsClientInfo& who, std::string* text) override {
        w.Update([&] { hellos.push_back(who); });
        if (who.loginToken != expectedToken) {
            *text = "bad token";
            return 1;
        }
        return 0;
    }
    // Negative ids are refused, others accepted, and both are logged first. For example, -3 logs
    // "switch -3" and answers code 17 with the text "no such arena".
    als_result_t OnSwitchArena(AlsSessionId, int32_t arenaId) override {
        w.Update([&] { calls.push_back("switch " + std::to_string(arenaId)); });
        if (arenaId < 0) return {17, "no such arena"};
        return {0, ""};
    }
    void OnJoinQueue(AlsSessionId) override { Add("join"); }
    void OnLeaveQueue(AlsSessionId) override { Add("leave"); }
    void OnQuitArena(AlsSessionId) override { Add("quit"); }
    void OnSupport(AlsSessionId, int32_t p) override { Add("support " + std::to_string(p)); }
    // Logged as value, type, text. A text comment with value 0 thus becomes "comment 0 1 ..." and
    // one string comparison covers all three arguments.
    void OnComment(AlsSessionId, int32_t v, int32_t t, const std::string& text) override {
        Add("comment " + std::to_string(v) + " " + std::to_string(t) + " " + text);
    }
    void OnSessionClosed(AlsSessionId s) override {
        w.Update([&] { closed.push_back(s); });
    }
    void Add(std::string s) {
        w.Update([&] { calls.push_back(std::move(s)); });
    }
    bool WaitCalls(size_t n) {
        return w.WaitFor([&] { return calls.size() >= n; });
    }

    // Has to match the default token of AlsLoopback::Desc, or every plain Start in these tests is
    // refused.
    std::string expectedToken = "token-1";
    Waiter w;
    std::vector<AlsClientInfo> hellos;  // w.mutex()
    std::vector<std::string> calls;     // w.mutex()
    std::vector<AlsSessionId> closed;   // w.mutex()
};

class AlsLoopback : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(server.Start(AlsServer::Options{}, &handler)); }

    // Reads the port from the running server, so it must be called after server.Start, and again
    // after a restart because the port may have changed.
    AlsConnect::Description Desc(const std::string& token = "token-1") {
        AlsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = server.Port();
        d.userId = 77;
        d.nickname = "Ryu";
        d.deviceId = "device-77";
        d.loginToken = token;
        d.clientVersion = 10203;
        return d;
    }

    // Uses EXPECT since a fatal ASSERT cannot be used in a function that returns a value. With no
    // session it records the failure and returns 0 instead of indexing an empty list.
    AlsSessionId OnlySession() {
        auto s = server.Sessions();
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? 0 : s[0].session;
    }

    // The order of these members matters: they are destroyed in reverse, so the client goes before
    // the notify object it calls, and the server before its handler.
    RecordingHandler handler;
    AlsServer server;
    RecordingNotify notify;
    AlsConnect client;
};

}  // namespace

TEST_F(AlsLoopback, HandshakeTellsTheServerWhoTheClientIs) {
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    EXPECT_TRUE(client.IsConnected());
    // No wait is needed before this lock, because the handler has to judge the hello before Start
    // can succeed.
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    ASSERT_EQ(handler.hellos.size(), 1u);
    const auto& h = handler.hellos[0];
    EXPECT_EQ(h.userId, 77);
    EXPECT_EQ(h.nickname, "Ryu");
    EXPECT_EQ(h.deviceId, "device-77");
    EXPECT_EQ(h.loginToken, "token-1");
    EXPECT_EQ(h.clientVersion, 10203u);
}

// All four failures use the same client object, so this also shows that a failed Start leaves it
// fit for another attempt.
TEST_F(AlsLoopback, StartFailsWithTheRightResult) {
    EXPECT_EQ(client.Start(Desc("stolen"), &notify, 3000), AlsConnect::ALS_ERR_REFUSED);
    EXPECT_FALSE(client.IsConnected());
    AlsConnect::Description bad = Desc();
    bad.port = 0;
    EXPECT_EQ(client.Start(bad, &notify, 3000), AlsConnect::ALS_ERR_ARGS);

    // Nothing listening.
    AlsConnect::Description gone = Desc();
    {
        // Borrows a port number from a short-lived listener. The inner scope ends the listener
        // before the connection attempt, so the port was valid but has nobody behind it.
        prototest::RawServer probe;
        gone.port = probe.Port();
    }
    EXPECT_EQ(client.Start(gone, &notify, 3000), AlsConnect::ALS_ERR_UNREACHABLE);

    // A peer that accepts but never answers the handshake: the time-out ends the start.
    prototest::RawServer mute;
    AlsConnect::Description m = Desc();
    m.port = mute.Port();
    std::thread acceptor([&] { mute.Accept(); });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Start(m, &notify, 300), AlsConnect::ALS_ERR_UNREACHABLE);
    // The limit lies well above the 300 ms time-out to allow for a slow machine, yet below the
    // 3000 ms used elsewhere.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    acceptor.join();
    EXPECT_EQ(notify.Count(), 0u);
}

TEST_F(AlsLoopback, EveryRequestReachesTheServerHandler) {
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    EXPECT_EQ(client.SwitchArena(5), 0);
    EXPECT_EQ(client.JoinQueue(), 0);
    EXPECT_EQ(client.LeaveQueue(), 0);
    EXPECT_EQ(client.Support(1), 0);
    // The three escaped bytes are one character in UTF-8. They must reach the handler byte for
    // byte.
    EXPECT_EQ(client.Comment(0, "go \xE4\xB8\xAD!", ALS_COMMENT_TEXT), 0);
    EXPECT_EQ(client.QuitArena(), 0);
    // A return of 0 from the client is not taken as proof that the handler has run, so the log is
    // read only after all six entries are there.
    ASSERT_TRUE(handler.WaitCalls(6));
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    const std::vector<std::string> want = {
        "switch 5", "join", "leave", "support 1", "comment 0 1 go \xE4\xB8\xAD!", "quit"};
    EXPECT_EQ(handler.calls, want);
}

TEST_F(AlsLoopback, RefusedSwitchReturnsTheCodeAndArrivesAsNotificationTwo) {
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    // The refusal is seen twice: as the return value of the call, and as a type 2 notification
    // with the same code and the handler's text.
    EXPECT_EQ(client.SwitchArena(-3), 17);
    ASSERT_TRUE(notify.WaitCount(1));
    std::lock_guard<std::mutex> lock(notify.w.mutex());
    EXPECT_EQ(notify.got[0].type, 2);
    EXPECT_EQ(notify.got[0].result.code, 17);
    EXPECT_EQ(notify.got[0].result.text, "no such arena");
}

TEST_F(AlsLoopback, EveryPushTypeArrivesWithItsPayloadInOrder) {
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    const AlsSessionId s = OnlySession();
    const std::string json = "{\"arena\":{\"arena\":{\"status\":1}}}";
    // Listed in ascending type order, one of each, so the record at index i must have type i + 1.
    // The checks below rely on this: index 2 is type 3, index 10 is type 11.
    std::vector<AlsNotification> pushes = {
        AlsNotification::Result(1, 0, json),
        AlsNotification::Result(2, 5, "switch refused"),
        AlsNotification::Empty(3),
        AlsNotification::Result(4, 6, "queue full"),
        AlsNotification::Empty(5),
        AlsNotification::Result(6, 7, "not in queue"),
        AlsNotification::Result(7, 0, "thanks"),
        AlsNotification::Result(8, 9, "no coins"),
        AlsNotification::Text(9, json),
        AlsNotification::Text(10, "P1 wins"),
        AlsNotification::SupportUpdate(2, "Ken", 31),
        AlsNotification::Comments({{1, 0, 0xFFFFFF, "a"}, {2, 3, 0x123456, "b"}, {0, 0, 0, "c"}}),
    };
    for (const auto& p : pushes) ASSERT_TRUE(server.Push(s, p));
    ASSERT_TRUE(notify.WaitCount(12));
    std::lock_guard<std::mutex> lock(notify.w.mutex());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(notify.got[i].type, i + 1);
    EXPECT_EQ(notify.got[0].result.text, json);
    EXPECT_EQ(notify.got[1].result.code, 5);
    EXPECT_TRUE(notify.got[2].nullData);
    EXPECT_EQ(notify.got[3].result.text, "queue full");
    EXPECT_TRUE(notify.got[4].nullData);
    EXPECT_EQ(notify.got[7].result.code, 9);
    EXPECT_EQ(notify.got[8].text, json);
    EXPECT_EQ(notify.got[9].text, "P1 wins");
    EXPECT_EQ(notify.got[10].support.player, 2);
    EXPECT_EQ(notify.got[10].support.text, "Ken");
    EXPECT_EQ(notify.got[10].support.count, 31);
    // Fatal on purpose: the lines below index into the list and must not run if it is shorter.
    ASSERT_EQ(notify.got[11].comments.size(), 3u);
    EXPECT_EQ(notify.got[11].comments[1].kind, 2);
    EXPECT_EQ(notify.got[11].comments[1].value, 3);
    EXPECT_EQ(notify.got[11].comments[1].colour, 0x123456);
    EXPECT_EQ(notify.got[11].comments[2].text, "c");
}

TEST_F(AlsLoopback, BroadcastReachesEveryAcceptedSession) {
    RecordingNotify notify2;
    AlsConnect client2;
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    // Both clients log in with the same user id, yet each gets a session of its own, hence the
    // expected count of 2 below.
    ASSERT_EQ(client2.Start(Desc(), &notify2, 3000), 0);
    EXPECT_EQ(server.Broadcast(AlsNotification::Text(10, "draw")), 2u);
    ASSERT_TRUE(notify.WaitCount(1));
    ASSERT_TRUE(notify2.WaitCount(1));
    EXPECT_FALSE(server.Push(999, AlsNotification::Empty(3)));
    AlsNotification bad;
    // One past the highest type used above. The session it goes to exists, so only the type can be
    // the reason for the refusal.
    bad.type = 13;
    EXPECT_FALSE(server.Push(server.Sessions().at(0).session, bad));
}

// How the link can go down, and what the client then reports.
TEST_F(AlsLoopback, LinkDownIsSeenAndStartReconnects) {
    struct Case {
        const char* name;
        std::function<void(AlsLoopback&)> breakLink;
    };
    const Case cases[] = {
        {"server closes the session", [](AlsLoopback& t) { t.server.Close(t.OnlySession(), 1); }},
        {"server goes away", [](AlsLoopback& t) { t.server.Stop(); }},
    };
    for (const auto& c : cases) {
        // An empty session list counts as well, so the first pass, before any client has
        // connected, also goes through this restart. Desc is called afterwards and picks up the
        // new port.
        if (server.Port() == 0 || server.Sessions().empty()) {
            // The previous case stopped the server: run a fresh one.
            server.Stop();
            ASSERT_TRUE(server.Start(AlsServer::Options{}, &handler));
        }
        ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0) << c.name;
        EXPECT_EQ(client.JoinQueue(), 0) << c.name;
        c.breakLink(*this);
        // The loss is noticed in the background, so it has to be polled for. Only then must
        // requests return 3, the result for a call without a link.
        ASSERT_TRUE(prototest::PollUntil([&] { return !client.IsConnected(); })) << c.name;
        EXPECT_EQ(client.JoinQueue(), 3) << c.name;
        EXPECT_EQ(client.SwitchArena(1), 3) << c.name;
        EXPECT_EQ(client.Comment(0, "x", ALS_COMMENT_QUICK), 3) << c.name;
    }
    server.Stop();
    ASSERT_TRUE(server.Start(AlsServer::Options{}, &handler));
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    EXPECT_EQ(client.JoinQueue(), 0);
}

TEST_F(AlsLoopback, SilentPeerIsSeenAsDownByTheKeepAlive) {
    prototest::RawServer raw;
    // Plays a server that completes the handshake and then falls silent. The socket belongs to
    // raw, which outlives the thread, so the client sees neither data nor a close and only the
    // idle time-out can end the link.
    std::thread peer([&] {
        raw.Accept();
        uint16_t type;
        std::vector<uint8_t> payload;
        raw.ReadFrame(&type, &payload);  // HELLO
        als::HelloAck ack;
        raw.Write(als::EncodeHelloAck(ack));
        // ... and never a word again, nor a close.
    });
    AlsConnect::Description d = Desc();
    d.port = raw.Port();
    client.SetKeepAlive(100, 400);
    ASSERT_EQ(client.Start(d, &notify, 3000), 0);
    peer.join();
    EXPECT_TRUE(prototest::PollUntil([&] { return !client.IsConnected(); }, 5000));
    EXPECT_EQ(client.JoinQueue(), 3);
}

TEST_F(AlsLoopback, ServerAnswersPingsSoAnIdleButLiveLinkStaysUp) {
    // The second value is the idle time-out: the 1000 ms sleep spans more than three periods of
    // 300 ms. No requests are sent meanwhile, so the answers to the pings are what keeps the link
    // up.
    client.SetKeepAlive(50, 300);
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    // Several idle time-outs long, with pings in between: still up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.JoinQueue(), 0);
}

// A hostile server: the client closes the link cleanly, never crashes, delivers nothing broken.
TEST_F(AlsLoopback, ClientClosesOnMalformedOrOversizedFrames) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> manyComments = {0, 12, 0x01, 0x01};  // count 257
    // The last argument of RawFrame is the length written in the header, which need not match the
    // bytes given. In "text past the payload" the frame itself is sound: 2 bytes of type, 4 of
    // text length and 1 of text make 7. The text length, however, says 256 with a single byte
    // left.
    const Case cases[] = {
        {"oversized length", prototest::RawFrame(als::kNotify, {}, als::kMaxPayload + 1)},
        {"huge length", prototest::RawFrame(als::kNotify, {}, 0xFFFFFFFF)},
        {"unknown message type", prototest::RawFrame(0x7777, {}, 0)},
        {"comment count above the limit", prototest::RawFrame(als::kNotify, manyComments, 4)},
        {"text past the payload", prototest::RawFrame(als::kNotify, {0, 9, 0, 0, 1, 0, 'x'}, 7)},
        {"second hello ack", als::EncodeHelloAck(als::HelloAck{})},
    };
    for (const auto& c : cases) {
        prototest::RawServer raw;
        std::thread peer([&] {
            raw.Accept();
            uint16_t type;
            std::vector<uint8_t> payload;
            raw.ReadFrame(&type, &payload);
            raw.Write(als::EncodeHelloAck(als::HelloAck{}));
            raw.Write(c.bytes);
        });
        AlsConnect::Description d = Desc();
        d.port = raw.Port();
        // The acknowledgement sent first is valid, so Start succeeds and the later loss of the
        // link can only come from the bytes under test.
        ASSERT_EQ(client.Start(d, &notify, 3000), 0) << c.name;
        peer.join();
        EXPECT_TRUE(prototest::PollUntil([&] { return !client.IsConnected(); })) << c.name;
        EXPECT_EQ(client.JoinQueue(), 3) << c.name;
        client.Stop(false, 0);
    }
    EXPECT_EQ(notify.Count(), 0u);
}

// A hostile client: the server closes that session and keeps serving others.
TEST_F(AlsLoopback, ServerClosesOnMalformedOrOversizedFrames) {
    als::Hello h;
    // The token has to be the right one, or the server would refuse the hello and the frames
    // appended after it would never be put to the test.
    h.loginToken = "token-1";
    const auto hello = als::EncodeHello(h);
    std::vector<uint8_t> helloThenSecond = hello;
    helloThenSecond.insert(helloThenSecond.end(), hello.begin(), hello.end());
    std::vector<uint8_t> helloThenOversized = hello;
    auto big = prototest::RawFrame(als::kComment, {}, als::kMaxPayload + 1);
    helloThenOversized.insert(helloThenOversized.end(), big.begin(), big.end());
    std::vector<uint8_t> helloThenLongComment = hello;
    // Three big-endian 32-bit numbers: 0, 1 and the text length 0x1000. With the text the payload
    // is 12 + 4096 = 4108 bytes, and the header states just that, so it is the text limit that is
    // broken and not the framing.
    std::vector<uint8_t> comment = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0x00};  // 4096 > 1024
    comment.resize(comment.size() + 4096, 'x');
    auto longComment = prototest::RawFrame(als::kComment, comment, uint32_t(comment.size()));
    helloThenLongComment.insert(helloThenLongComment.end(), longComment.begin(), longComment.end());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"oversized before hello", prototest::RawFrame(als::kHello, {}, 0xFFFFFFF0)},
        {"request before hello", als::EncodeEmpty(als::kJoinQueue)},
        {"truncated hello", prototest::RawFrame(als::kHello, {0x4F, 0x41}, 2)},
        {"second hello", helloThenSecond},
        {"oversized after hello", helloThenOversized},
        {"comment text above its limit", helloThenLongComment},
    };
    for (const auto& c : cases) {
        prototest::RawPeer peer;
        ASSERT_TRUE(peer.Connect(server.Port())) << c.name;
        ASSERT_TRUE(peer.Write(c.bytes)) << c.name;
        EXPECT_TRUE(peer.WaitClosed(3000)) << c.name;
    }
    // Still serving.
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    EXPECT_EQ(client.SwitchArena(2), 0);
}

// After Stop returns nothing arrives, also while the server keeps pushing (run under TSan too).
TEST_F(AlsLoopback, NothingArrivesAfterStopUnderAStreamOfPushes) {
    for (int round = 0; round < 5; ++round) {
        // Must be cleared before Start, since the previous round left it set and the first
        // delivery would then be reported as late.
        notify.stopped = false;
        ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
        std::atomic<bool> pushing{true};
        // Bursts with a short pause: an unpaced loop outruns the server's per-session send queue
        // whenever the io thread is descheduled, and the server then rightly drops the session as
        // a slow reader (QueueFull) before anything arrived.
        std::thread pusher([&] {
            while (pushing) {
                for (int i = 0; i < 64; ++i) server.Broadcast(AlsNotification::Text(10, "flood"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // A failed ASSERT returns from the test at once, and destroying a thread that is still
        // joinable ends the whole program. This guard is declared after the flag and the thread,
        // so it runs before they go. It clears the flag first, as the join would otherwise wait
        // forever.
        struct JoinOnExit {
            std::atomic<bool>& flag;
            std::thread& t;
            ~JoinOnExit() {
                flag = false;
                t.join();
            }
        } joinOnExit{pushing, pusher};
        // Records pile up over the rounds, so the target is relative: 20 more than at this point.
        const size_t before = notify.Count();
        ASSERT_TRUE(notify.WaitCount(before + 20)) << "round " << round;
        // Even rounds pass true and odd ones false, so both ways of stopping meet the stream of
        // pushes.
        client.Stop(round % 2 == 0, 200);
        // Set only once Stop has returned, because deliveries during Stop are still allowed. The
        // pusher keeps running through the pause below, so a late delivery has a real chance to
        // show.
        notify.stopped = true;
        const size_t after = notify.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(notify.Count(), after);
    }
}

TEST_F(AlsLoopback, StopFromInsideANotifyCallDoesNotDeadlock) {
    std::atomic<bool> stoppedInside{false};
    notify.onPost = [&](int type) {
        // Stops the client from within its own delivery, where waiting for the delivery to finish
        // would never end. The exchange makes sure that it happens only once.
        if (type == 3 && !stoppedInside.exchange(true)) client.Stop(false, 0);
    };
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    ASSERT_TRUE(server.Push(OnlySession(), AlsNotification::Empty(3)));
    ASSERT_TRUE(notify.WaitCount(1));
    EXPECT_TRUE(prototest::PollUntil([&] { return !client.IsConnected(); }));
    // The connection is reusable afterwards.
    ASSERT_EQ(client.Start(Desc(), &notify, 3000), 0);
    EXPECT_EQ(client.SwitchArena(3), 0);
}

TEST(AlsServerLimits, ConnectionsBeyondTheCapAreClosedAtOnce) {
    RecordingHandler handler;
    AlsServer server;
    AlsServer::Options o;
    o.maxSessions = 2;  // accepted sessions (see ServerLimitsTest)
    o.maxPending = 2;   // connections that have not sent their hello yet
    ASSERT_TRUE(server.Start(o, &handler));
    // None of the three sends a hello, so only the limit of 2 pending connections applies. When c
    // arrives, a has waited longest and is closed, while b and c remain.
    prototest::RawPeer a, b, c;
    ASSERT_TRUE(a.Connect(server.Port()));
    ASSERT_TRUE(b.Connect(server.Port()));
    ASSERT_TRUE(c.Connect(server.Port()));
    EXPECT_TRUE(a.WaitClosed(3000)) << "the oldest without a hello makes room";
    EXPECT_FALSE(c.WaitClosed(100)) << "those within the cap stay";
    EXPECT_FALSE(b.WaitClosed(100));
}
