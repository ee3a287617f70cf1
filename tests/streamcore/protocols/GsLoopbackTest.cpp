// GsConnect against GsServer on loopback (TCP and UDP transport), and each against hostile peers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "GsTestPeers.h"
#include "gs/GsCodec.h"

using namespace Ostrel;
using namespace Ostrel::server;
using namespace prototest;

namespace {

// Runs a real client and a real server against each other inside one process, over TCP and again
// with UDP media, then sets each against a raw peer that breaks the protocol. Calls made on the
// test thread come back on network and decoder threads, where recording handlers and decoders
// store what they saw under a mutex; the tests wait on those records before they compare. The
// fixture's parameter picks the transport, and its server is listening before a test body runs. A
// session id exists once the server reports the client ready, so server sends come after that
// wait.
class GsLoopback : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override { ASSERT_TRUE(server.Start(GsServer::Options{}, &handler)); }
    // The sender thread goes first because it uses the server and handler, and destroying a thread
    // that is still joinable would terminate the process. Stopping the client here also covers
    // tests that leave it running.
    void TearDown() override {
        StopSender();
        client.Stop(false, 0);
    }

    bool Udp() const { return GetParam(); }

    GsConnect::Description Desc() {
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = server.Port();
        // A zero UDP port asks for the TCP-only transport; otherwise the same port number serves
        // both protocols.
        d.udpPort = Udp() ? server.Port() : 0;
        d.width = 1280;
        d.height = 720;
        d.bitrate = 4096;
        d.gameId = 3;
        d.battleId = 900;
        d.userId = 61;
        d.deviceId = "dev-61";
        d.loginToken = "good-token";
        d.nickname = "Guile";
        d.clientType = 203;
        return d;
    }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
    // 0 tells the caller that no session appeared. The ready list is not cleared between starts,
    // so on a second start the wait is met by the earlier entry. A test that needs the new id must
    // wait for a larger count itself.
    GsSessionId StartReady() {
        EXPECT_NE(client.Start(Desc(), &notify, 3000), 0);
        EXPECT_TRUE(handler.w.WaitFor([&] { return !handler.ready.empty(); }));
        std::lock_guard<std::mutex> lock(handler.w.mutex());
        return handler.ready.empty() ? 0 : handler.ready.back();
    }

    void AttachAll() {
        // The one sinks object is both audio player and video render, so the cast chooses which
        // ResetDevices overload receives it.
        ASSERT_EQ(client.ResetDevices(static_cast<I_AudioPlayer*>(&sinks), GsConnect::ATTACH), 0);
        ASSERT_EQ(client.ResetDevices(static_cast<I_VideoRender*>(&sinks), GsConnect::ATTACH), 0);
        ASSERT_EQ(client.ResetDevices(&audioDecoder, GsConnect::ATTACH), 0);
        ASSERT_EQ(client.ResetDevices(&videoDecoder, GsConnect::ATTACH), 0);
    }

    // Streams numbered video units (a key frame first and whenever the client asks) and audio
    // units until StopSender.
    void StartSender(GsSessionId s, size_t videoSize, int periodUs) {
        // Must be set before the thread is created, or the loop could read false and end without
        // sending anything.
        sending = true;
        sender = std::thread([this, s, videoSize, periodUs] {
            uint32_t n = 0;
            while (sending) {
                // The exchange takes the request and clears it in one step, so one request yields
                // one key frame, and a request that arrives just afterwards is kept for the next
                // round. For unit 0 the exchange is not evaluated, so a request already pending
                // stays pending.
                const bool key = n == 0 || handler.wantKey.exchange(false);
                const auto unit = TestUnit(n, key, videoSize);
                // The number advances only when the server took the unit, so a refused send leaves
                // no gap: if unit 7 is refused, the next round builds unit 7 again.
                if (server.SendVideo(s, unit.data(), unit.size(), key, GsServer::CaptureClockUs()))
                    ++n;
                const uint8_t aac[300] = {1, 2, 3};
                server.SendAudio(s, aac, sizeof aac, GsServer::CaptureClockUs());
                sent = n;
                std::this_thread::sleep_for(std::chrono::microseconds(periodUs));
            }
        });
    }
    // Can be called twice: after the first join the thread is no longer joinable. A test may
    // therefore stop the sender itself and still pass through TearDown.
    void StopSender() {
        sending = false;
        if (sender.joinable()) sender.join();
    }

    // Members are destroyed in reverse order, so the handler outlives the server that calls it,
    // and the notify, sinks and decoders outlive the client that calls them. Keep the client below
    // them.
    GsHandler handler;
    GsServer server;
    RecordingGsNotify notify;
    RecordingSinks sinks;
    RecordingVideoDecoder videoDecoder;
    RecordingAudioDecoder audioDecoder;
    GsConnect client;
    std::thread sender;
    std::atomic<bool> sending{false};
    std::atomic<uint32_t> sent{0};
};

// Units after a loss must restart at a key frame: a P frame always follows its predecessor.
void ExpectDecodable(const std::vector<SeenUnit>& units) {
    // Guards the access to units[0] below. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_FALSE(units.empty());
    EXPECT_TRUE(units[0].key);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_TRUE(units[i].intact) << "unit " << units[i].n;
        // Numbers 4, 5, then a P frame 7 fail, since 7 is not 5 + 1. Numbers 4, 5, then a key
        // frame 8 pass, because a key frame needs no predecessor.
        if (i > 0 && !units[i].key) {
            ASSERT_EQ(units[i].n, units[i - 1].n + 1) << "P frame after a gap at " << i;
        }
    }
}

}  // namespace

TEST_P(GsLoopback, HandshakeCarriesTheFighterAndOpensTheMediaPath) {
    ASSERT_NE(StartReady(), 0u);
    EXPECT_TRUE(client.IsRunning());
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    ASSERT_EQ(handler.fighters.size(), 1u);
    const auto& f = handler.fighters[0];
    EXPECT_EQ(f.battleId, 900);
    EXPECT_EQ(f.userId, 61);
    EXPECT_EQ(f.gameId, 3);
    EXPECT_EQ(f.deviceId, "dev-61");
    EXPECT_EQ(f.nickname, "Guile");
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    EXPECT_EQ(f.bitrate, 4096);
    // Desc() sets no frame rate, so this and the two API numbers below check values the client
    // fills in on its own.
    EXPECT_EQ(f.fps, 30);
    EXPECT_EQ(f.clientType, 203);
    EXPECT_EQ(f.apiMajor, 4);
    EXPECT_EQ(f.apiMinor, 6);
    EXPECT_EQ(f.udp, Udp());
}

TEST_P(GsLoopback, StartFailsForAnUncheckedFighterOrNoServer) {
    struct Case {
        const char* name;
        std::function<void(GsConnect::Description&)> change;
    };
    // One client object goes through all the cases, so each failed Start must also leave it fit
    // for the next attempt.
    const Case cases[] = {
        {"wrong login token", [](GsConnect::Description& d) { d.loginToken = "forged"; }},
        {"wrong battle", [](GsConnect::Description& d) { d.battleId = 901; }},
        {"no host", [](GsConnect::Description& d) { d.host.clear(); }},
        {"nothing listening",
         [](GsConnect::Description& d) {
             // The probe only supplies a port number. It is destroyed when the lambda returns,
             // before Start runs, so the client dials a port that was just given up.
             RawServer probe;
             d.port = probe.Port();
         }},
    };
    for (const auto& c : cases) {
        auto d = Desc();
        c.change(d);
        EXPECT_EQ(client.Start(d, &notify, 2000), 0) << c.name;
        EXPECT_FALSE(client.IsRunning()) << c.name;
        EXPECT_EQ(client.SendKeyEvent(dev_kb::key_value(5), dev_kb::KEY_DOWN), -1) << c.name;
    }
    // A refused start shows only in the return value: the server reports no ready fighter and the
    // application gets no notification, not even an ended one.
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    EXPECT_TRUE(handler.ready.empty());
    EXPECT_TRUE(notify.got.empty());
}

TEST_P(GsLoopback, EveryInputReachesTheServerExactly) {
    ASSERT_NE(StartReady(), 0u);
    // The three states are press two buttons with the stick at its lowest value, let one go while
    // other axes hit their highest, then release everything. Neighbouring states differ, so a
    // skipped or merged one would show in the comparison.
    GsConnect::XINPUT_GAMEPAD pads[3] = {};
    pads[0].wButtons = GsConnect::GAMEPAD_A | GsConnect::GAMEPAD_DPAD_RIGHT;
    pads[0].sThumbLX = -32768;
    pads[1].wButtons = GsConnect::GAMEPAD_A;
    pads[1].bRightTrigger = 255;
    pads[1].sThumbRY = 32767;
    // pads[2]: everything released
    for (const auto& p : pads) EXPECT_EQ(client.SendGamePadEvent(1, p), 0);
    EXPECT_EQ(client.SendKeyEvent(dev_kb::key_value(35), dev_kb::KEY_UP), 0);
    EXPECT_EQ(client.SendMouseClick(10, 20, dev_mouse::BUTTON_RIGHT, dev_mouse::BUTTON_DOWN), 0);
    EXPECT_EQ(client.SendMouseMove(-5, 700), 0);
    EXPECT_EQ(client.SendStringInput("hadouken \xE6\xB3\xA2"), 0);
    // Refused on the client with -2, so it must not add to the server's list. The expected total
    // is 3 pad states plus 4 other events, 7 in all.
    EXPECT_EQ(client.SendStringInput(std::string(5000, 'x')), -2);
    // Waits for at least 7, while the check further down demands exactly 7, so that a surplus
    // event fails the test instead of passing unseen.
    ASSERT_TRUE(handler.w.WaitFor([&] { return handler.inputs.size() >= 7; }));
    if (Udp()) {
        // Repeats of the latest state must not come through as new input.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    ASSERT_EQ(handler.inputs.size(), 7u);
    // Order is checked within the pad events and within the rest, but not between the two groups,
    // so the test does not depend on how pad states and other input interleave.
    std::vector<GsInputEvent> padEvents, others;
    for (const auto& e : handler.inputs)
        (e.kind == GsInputEvent::Pad ? padEvents : others).push_back(e);
    ASSERT_EQ(padEvents.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(padEvents[i].padIndex, 1);
        // Compares the whole structure, so a field altered on the way fails even if this test did
        // not set it. The array is zero-initialised, which gives the untouched fields a defined
        // value.
        EXPECT_EQ(std::memcmp(&padEvents[i].pad, &pads[i], sizeof pads[i]), 0) << i;
    }
    ASSERT_EQ(others.size(), 4u);
    EXPECT_EQ(others[0].kind, GsInputEvent::Key);
    EXPECT_EQ(others[0].key, 35);
    // The action code keeps the client's meaning: a key released arrives as 1, and the mouse
    // button pressed below arrives as 0.
    EXPECT_EQ(others[0].action, 1);
    EXPECT_EQ(others[1].kind, GsInputEvent::MouseClick);
    EXPECT_EQ(others[1].x, 10);
    EXPECT_EQ(others[1].y, 20);
    EXPECT_EQ(others[1].button, 1);
    EXPECT_EQ(others[1].action, 0);
    EXPECT_EQ(others[2].kind, GsInputEvent::MouseMove);
    EXPECT_EQ(others[2].x, -5);
    EXPECT_EQ(others[2].y, 700);
    EXPECT_EQ(others[3].kind, GsInputEvent::Text);
    EXPECT_EQ(others[3].text, "hadouken \xE6\xB3\xA2");
}

TEST_P(GsLoopback, ControlRequestsReachTheServer) {
    ASSERT_NE(StartReady(), 0u);
    EXPECT_EQ(client.ResetVideoBitrate(3072), 0);
    // Out of range, so it is refused with -2 at the call. The server's list must then hold 3072
    // alone.
    EXPECT_EQ(client.ResetVideoBitrate(10), -2);
    EXPECT_EQ(client.SwitchAVC(true, true, false), 0);
    EXPECT_EQ(client.SetStatisticInterval(50), -2);
    // Waiting for the AVC request as well matters because it was made after the refused bitrate,
    // which gives a wrongly sent 10 time to show up.
    ASSERT_TRUE(
        handler.w.WaitFor([&] { return !handler.bitrates.empty() && !handler.avc.empty(); }));
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    EXPECT_EQ(handler.bitrates, std::vector<int32_t>{3072});
    EXPECT_EQ(handler.avc[0], (std::vector<bool>{true, true, false}));
}

TEST_P(GsLoopback, ServerMessagesArriveAsNotifications) {
    const GsSessionId s = StartReady();
    ASSERT_NE(s, 0u);
    ASSERT_EQ(client.SetStatisticInterval(100), 0);
    ASSERT_TRUE(server.SendCountdown(s, 1, 12, 3));
    GsGot g;
    ASSERT_TRUE(notify.WaitType(GsConnect::GS_MSG_COUNTDOWN, &g));
    EXPECT_EQ(g.countdown.start, 1);
    EXPECT_EQ(g.countdown.count, 12);
    EXPECT_EQ(g.countdown.redAt, 3);
    ASSERT_TRUE(notify.WaitType(GsConnect::GS_MSG_STATISTICS, &g));
    // The interval is a lower bound, since a report can come later than asked but should not come
    // early.
    EXPECT_GE(g.stats.interval_ms, 100u);
    EXPECT_EQ(g.stats.transport, Udp() ? 1u : 0u);
    EXPECT_EQ(g.stats.network_quality, 0u) << "no video yet: nothing to judge";

    ASSERT_TRUE(server.SendEnded(s, 9));
    ASSERT_TRUE(notify.WaitType(GsConnect::GS_MSG_ENDED, &g));
    EXPECT_EQ(g.reason, 9);
    // The client has to leave the running state by itself after the end message; Stop is called
    // only afterwards. Polling allows for the delay between the notification and the state change.
    ASSERT_TRUE(PollUntil([&] { return !client.IsRunning(); }));
    ASSERT_TRUE(handler.w.WaitFor([&] { return !handler.closed.empty(); }));
    client.Stop(false, 0);
    // The server side closes after the end message, and that close must not be reported as a
    // second end. Counting after Stop gives a late notification its chance to be recorded.
    EXPECT_EQ(notify.OfType(GsConnect::GS_MSG_ENDED).size(), 1u) << "no link-lost after an end";

    // The ready list still holds the first session, so this waits for a second entry instead of
    // using StartReady, which could return the old id.
    const GsSessionId s2 = [&] {
        EXPECT_NE(client.Start(Desc(), &notify, 3000), 0);
        EXPECT_TRUE(handler.w.WaitFor([&] { return handler.ready.size() >= 2; }));
        std::lock_guard<std::mutex> lock(handler.w.mutex());
        return handler.ready.back();
    }();
    ASSERT_TRUE(server.SendRejected(s2, 5));
    ASSERT_TRUE(notify.WaitType(GsConnect::GS_MSG_REJECTED, &g));
    EXPECT_EQ(g.reason, 5);
}

TEST_P(GsLoopback, MediaReachesTheDecodersAndThroughThemTheSinks) {
    AttachAll();
    const GsSessionId s = StartReady();
    ASSERT_NE(s, 0u);
    // One unit at a time: a burst larger than the decoder queue would be cut short by design.
    for (uint32_t n = 0; n < 21; ++n) {
        // Sizes grow from 5000 bytes to 7000 at n = 20, so over UDP each unit has to be split and
        // put together again at varying lengths.
        const auto unit = TestUnit(n, n == 0, 5000 + n * 100);
        ASSERT_TRUE(
            server.SendVideo(s, unit.data(), unit.size(), n == 0, GsServer::CaptureClockUs()));
        const uint8_t aac[200] = {uint8_t(n)};
        ASSERT_TRUE(server.SendAudio(s, aac, sizeof aac, GsServer::CaptureClockUs()));
        // Unit n is the (n + 1)th, so for n = 0 this waits until one unit has been decoded before
        // the next is sent.
        ASSERT_TRUE(videoDecoder.w.WaitFor([&] { return videoDecoder.units.size() > n; })) << n;
    }
    ASSERT_TRUE(videoDecoder.w.WaitFor([&] { return videoDecoder.units.size() >= 21; }));
    // The loop above paces itself on video alone, so audio may still be on its way here.
    ASSERT_TRUE(audioDecoder.w.WaitFor([&] { return audioDecoder.units.size() >= 21; }));
    {
        std::lock_guard<std::mutex> lock(videoDecoder.w.mutex());
        ExpectDecodable(videoDecoder.units);
        EXPECT_EQ(videoDecoder.units.size(), 21u);
        EXPECT_EQ(videoDecoder.units.back().n, 20u);
    }
    {
        std::lock_guard<std::mutex> lock(audioDecoder.w.mutex());
        for (uint32_t n = 0; n < 21; ++n) EXPECT_EQ(audioDecoder.units[n][0], n);
    }
    // Decoding a unit and handing its output to a sink are separate steps, so the sink counters
    // may trail the decoders and are polled.
    EXPECT_TRUE(PollUntil([&] { return sinks.frames == 21 && sinks.chunks == 21; }));
}

TEST_P(GsLoopback, NothingIsCalledAfterDetachOrStopUnderAStreamOfFrames) {
    AttachAll();
    const GsSessionId s = StartReady();
    ASSERT_NE(s, 0u);
    ASSERT_EQ(client.SetStatisticInterval(100), 0);
    StartSender(s, 3000, 300);
    // A second thread floods the client with notifications, so that Stop is tested against notify
    // calls as well as media calls.
    std::atomic<bool> counting{true};
    std::thread countdowns([&] {
        while (counting) {
            server.SendCountdown(s, 1, 5, 2);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    ASSERT_TRUE(PollUntil([&] { return videoDecoder.Count() > 20; }));
    ASSERT_EQ(client.ResetDevices(static_cast<I_VideoRender*>(&sinks), GsConnect::DETACH), 0);
    // The flag goes up only after ResetDevices has returned. A call already under way before that
    // is allowed; one after it is what the test is meant to catch.
    sinks.videoForbidden = true;
    ASSERT_EQ(client.ResetDevices(&videoDecoder, GsConnect::DETACH), 0);
    videoDecoder.forbidden = true;
    // Taken after both video devices are gone, so 20 more chunks show that detaching video did not
    // stall the audio path.
    const int chunks = sinks.chunks;
    ASSERT_TRUE(PollUntil([&] { return sinks.chunks > chunks + 20; })) << "audio keeps going";
    client.Stop(false, 0);
    notify.forbidden = true;
    audioDecoder.forbidden = true;
    sinks.audioForbidden = true;
    // Keep the server sending a moment longer: any late call would trip the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    counting = false;
    countdowns.join();
    StopSender();
    // Proves that countdowns did arrive while the client ran; without them the check for late
    // notifications would have tested nothing.
    EXPECT_FALSE(notify.OfType(GsConnect::GS_MSG_COUNTDOWN).empty());
}

TEST_P(GsLoopback, LostLinkIsReportedAsEndedAndInputStops) {
    ASSERT_NE(StartReady(), 0u);
    server.Stop();
    GsGot g;
    ASSERT_TRUE(notify.WaitType(GsConnect::GS_MSG_ENDED, &g));
    EXPECT_EQ(g.reason, GsConnect::GS_END_LINK_LOST);
    // Read at once, without polling: by the time the application learns of the lost link, the
    // client must already count as stopped and refuse input.
    EXPECT_FALSE(client.IsRunning());
    EXPECT_EQ(client.SendGamePadEvent(0, GsConnect::XINPUT_GAMEPAD{}), -1);
    // The same connection object starts again without a Stop in between.
    ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
    // The id may be that of the first session, as the handler keeps its old entries. The new
    // connection is proved by the Start check inside StartReady and by the input accepted below.
    EXPECT_NE(StartReady(), 0u);
    EXPECT_EQ(client.SendGamePadEvent(0, GsConnect::XINPUT_GAMEPAD{}), 0);
}

INSTANTIATE_TEST_SUITE_P(Transport, GsLoopback, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // Gives the suffix of each test name, so a failure shows which
                             // transport it came from.
                             return i.param ? "Udp" : "Tcp";
                         });

// ---- UDP loss ----

TEST(GsUdpLoss, VideoRecoversThroughKeyFrameRequestsAndStatisticsShowTheLoss) {
    GsHandler handler;
    GsServer server;
    ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
    std::atomic<uint32_t> videoDatagrams{0};
    std::atomic<bool> lossy{true};
    server.SetDatagramFilter([&](bool outgoing, const uint8_t* d, size_t n) {
        // The length test comes before d[3] is read, because a datagram may be shorter than four
        // bytes. Incoming and non-video datagrams pass uncounted, as does everything once lossy is
        // off.
        if (!outgoing || n < 4 || d[3] != gs::kUdpVideo || !lossy) return true;
        // fetch_add returns the count before the increment, so datagrams 9, 19, 29 and so on are
        // dropped. At two datagrams a unit, 8 and 9 belong to unit 4, which loses its second half
        // while its first half arrives.
        return videoDatagrams.fetch_add(1) % 10 != 9;  // drop one video datagram in ten
    });
    RecordingGsNotify notify;
    RecordingVideoDecoder decoder;
    GsConnect client;
    ASSERT_EQ(client.ResetDevices(&decoder, GsConnect::ATTACH), 0);
    GsConnect::Description d;
    d.host = "127.0.0.1";
    d.port = d.udpPort = server.Port();
    d.battleId = 900;
    d.loginToken = "good-token";
    ASSERT_NE(client.Start(d, &notify, 3000), 0);
    ASSERT_EQ(client.SetStatisticInterval(200), 0);
    ASSERT_TRUE(handler.w.WaitFor([&] { return !handler.ready.empty(); }));
    const GsSessionId s = handler.ready[0];

    uint32_t n = 0;
    // Numbers continue across calls through the captured n, so the decoder's record can be checked
    // as one stream over the lossy and the healed part.
    auto send = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++n) {
            const bool key = n == 0 || handler.wantKey.exchange(false);
            const auto unit = TestUnit(n, key, 2000);  // two datagrams
            ASSERT_TRUE(
                server.SendVideo(s, unit.data(), unit.size(), key, GsServer::CaptureClockUs()));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    };
    send(300);  // about 1.2 s under loss
    EXPECT_GT(handler.keyRequests.load(), 0);
    GsGot bad;
    // Searches all recorded reports, because early ones may show no loss yet and the telling one
    // may have arrived during the sending above.
    EXPECT_TRUE(notify.w.WaitFor([&] {
        for (const auto& g : notify.got)
            if (g.type == GsConnect::GS_MSG_STATISTICS && g.stats.video_lost > 0) {
                bad = g;
                return true;
            }
        return false;
    }));
    EXPECT_GT(bad.stats.network_quality, 48u);
    EXPECT_GT(bad.stats.datagrams_lost, 0u);
    EXPECT_EQ(bad.stats.transport, 1u);

    // The line heals: video shows again, from the next key frame the client asks for.
    lossy = false;
    // The first number sent after the filter stops dropping; seeing this or a later one decoded
    // means that video has recovered.
    const uint32_t healed = n;
    auto shown = [&] {
        std::lock_guard<std::mutex> lock(decoder.w.mutex());
        return !decoder.units.empty() && decoder.units.back().n >= healed;
    };
    // Sends one frame per check, because the client's key frame request is answered only when
    // another frame is sent.
    for (int i = 0; i < 1000 && !shown(); ++i) send(1);  // at most about 4 s
    ASSERT_TRUE(shown());
    send(10);
    // n already points to the next unsent unit, so the last one sent is n - 1.
    const uint32_t last = n - 1;
    ASSERT_TRUE(decoder.w.WaitFor([&] { return decoder.units.back().n == last; }))
        << "every frame after the recovery is shown";
    std::lock_guard<std::mutex> lock(decoder.w.mutex());
    ExpectDecodable(decoder.units);
    int keys = 0;
    for (const auto& u : decoder.units) keys += u.key;
    // The first unit is a key frame anyway, so only a count above one shows that a later key frame
    // restarted the video.
    EXPECT_GT(keys, 1) << "recovered by key frames after losses";
    client.Stop(false, 0);
}

// ---- hostile peers ----

TEST(GsHostile, ClientEndsWithProtocolErrorOnMalformedServerFrames) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // RawFrame takes the announced length apart from the payload. The oversized case sends no
    // payload at all, so the client must refuse it from the header; the cut-short ones announce
    // their true length, so the frame is complete and only its contents fall short.
    const Case cases[] = {
        {"oversized length", RawFrame(gs::kVideo, {}, gs::kMaxPayload + 1)},
        {"unknown type", RawFrame(0x7001, {}, 0)},
        {"countdown cut short", RawFrame(gs::kCountdown, {0, 0, 0, 1, 0, 0}, 6)},
        {"video header cut short", RawFrame(gs::kVideo, {0, 0, 0, 1, 1}, 5)},
        {"udp ready in tcp mode", gs::EncodeEmpty(gs::kUdpReady)},
        {"second hello ack", gs::EncodeHelloAck(gs::HelloAck{})},
    };
    for (const auto& c : cases) {
        RawServer raw;
        std::thread peer([&] {
            raw.Accept();
            uint16_t type;
            std::vector<uint8_t> payload;
            raw.ReadFrame(&type, &payload);
            raw.Write(gs::EncodeHelloAck(gs::HelloAck{}));
            raw.Write(c.bytes);
            raw.WaitClientClosed(3000);
        });
        RecordingGsNotify notify;
        GsConnect client;
        GsConnect::Description d;
        d.host = "127.0.0.1";
        d.port = raw.Port();
        // Start succeeds since a valid acknowledgement comes first. The bad frame shows up later
        // as an ended notification.
        ASSERT_NE(client.Start(d, &notify, 3000), 0) << c.name;
        GsGot g;
        EXPECT_TRUE(notify.WaitType(GsConnect::GS_MSG_ENDED, &g)) << c.name;
        EXPECT_EQ(g.reason, GsConnect::GS_END_PROTOCOL_ERROR) << c.name;
        EXPECT_FALSE(client.IsRunning()) << c.name;
        // The thread uses raw and c by reference, so it must finish before this round of the loop
        // ends.
        peer.join();
    }
}

TEST(GsHostile, ServerClosesMalformedClientsAndIgnoresForgedDatagrams) {
    GsHandler handler;
    GsServer server;
    ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
    gs::Hello h;
    h.loginToken = "good-token";
    h.battleId = 900;
    const auto hello = gs::EncodeHello(h);
    // Puts a valid hello in front, so the bad frame meets a session that is already open and not
    // the check on the first frame.
    auto then = [&](std::vector<uint8_t> more) {
        std::vector<uint8_t> b = hello;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    auto badTransport = hello;
    // Index 12: six bytes of frame header, then six of magic and version.
    badTransport[6 + 6] = 7;  // the transport byte after magic and version
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"oversized before hello", RawFrame(gs::kHello, {}, 0xFFFFFFFF)},
        {"input before hello", gs::EncodeInts(gs::kKey, {1, 0})},
        {"unknown transport", badTransport},
        {"second hello", then(hello)},
        {"text above its limit", then(RawFrame(gs::kText, {0, 0, 0x20, 0}, 4))},
        {"pad cut short", then(RawFrame(gs::kPad, {0, 0, 0, 1, 0}, 5))},
        {"unknown type", then(RawFrame(0x0999, {}, 0))},
    };
    // Every case connects to the same server, so each also shows that it still accepts clients
    // after closing the ones before.
    for (const auto& c : cases) {
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(server.Port())) << c.name;
        ASSERT_TRUE(peer.Write(c.bytes)) << c.name;
        EXPECT_TRUE(peer.WaitClosed(3000)) << c.name;
    }

    // A real UDP fighter, then forged datagrams at the same port.
    RecordingGsNotify notify;
    RecordingVideoDecoder decoder;
    GsConnect client;
    client.ResetDevices(&decoder, GsConnect::ATTACH);
    GsConnect::Description d;
    d.host = "127.0.0.1";
    d.port = d.udpPort = server.Port();
    d.battleId = 900;
    d.loginToken = "good-token";
    const size_t readyBefore = [&] {
        std::lock_guard<std::mutex> lock(handler.w.mutex());
        return handler.ready.size();  // "second hello" opened (and lost) a session already
    }();
    ASSERT_NE(client.Start(d, &notify, 3000), 0);
    ASSERT_TRUE(handler.w.WaitFor([&] { return handler.ready.size() > readyBefore; }));
    const GsSessionId s = handler.ready.back();
    {
        asio::io_context io;
        // Port 0 lets the system choose a free port, so the forged datagrams come from a different
        // source address than the fighter's own.
        asio::ip::udp::socket sock(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
        const asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), server.Port());
        gs::Pad pad;
        pad.seq = 1000;
        // Ranges from an empty datagram through a bare two-byte start and a long run of one byte
        // to well-formed messages whose only flaw is the token.
        std::vector<std::vector<uint8_t>> forged = {
            {},
            {0x47, 0x53},
            std::vector<uint8_t>(1500, 0x47),
            gs::EncodePadDatagram(12345, pad),  // a guessed token
            gs::EncodeUdpHello(12345),
        };
        for (auto& f : forged) sock.send_to(asio::buffer(f), to);
    }
    client.SendGamePadEvent(0, GsConnect::XINPUT_GAMEPAD{});
    const auto unit = TestUnit(0, true, 4000);
    ASSERT_TRUE(server.SendVideo(s, unit.data(), unit.size(), true, GsServer::CaptureClockUs()));
    ASSERT_TRUE(decoder.w.WaitFor([&] { return !decoder.units.empty(); }));
    ASSERT_TRUE(handler.w.WaitFor([&] { return !handler.inputs.empty(); }));
    std::lock_guard<std::mutex> lock(handler.w.mutex());
    // The forged datagrams were sent before the real pad state, so a single recorded input means
    // that just the real one was taken.
    EXPECT_EQ(handler.inputs.size(), 1u) << "the forged pad was not taken";
    EXPECT_EQ(handler.ready.size(), readyBefore + 1);
}

TEST(GsHostile, SilentServerIsSeenAsALostLink) {
    RawServer raw;
    std::thread peer([&] {
        raw.Accept();
        uint16_t type;
        std::vector<uint8_t> payload;
        raw.ReadFrame(&type, &payload);
        raw.Write(gs::EncodeHelloAck(gs::HelloAck{}));
        raw.WaitClientClosed(5000);  // answers no ping
    });
    RecordingGsNotify notify;
    GsConnect client;
    // Short keep-alive times, set before Start, let the client give up well before the peer's 5000
    // ms wait ends. The TCP connection stays open until then, so silence is the only sign of loss.
    client.SetKeepAlive(100, 400);
    GsConnect::Description d;
    d.host = "127.0.0.1";
    d.port = raw.Port();
    ASSERT_NE(client.Start(d, &notify, 3000), 0);
    GsGot g;
    EXPECT_TRUE(notify.WaitType(GsConnect::GS_MSG_ENDED, &g));
    EXPECT_EQ(g.reason, GsConnect::GS_END_LINK_LOST);
    peer.join();
}

// Stop while an input handler on the network thread waits for an application lock that the media
// thread holds while it sends (a game room encodes and sends under its own lock). Stop must not
// join the network thread while holding what the send waits for, or the three threads deadlock.
TEST(GsServerStop, DoesNotDeadlockWithAHandlerWaitingOnTheSendersLock) {
    struct BlockingHandler : GsHandler {
        void OnInput(GsSessionId s, const GsInputEvent& e) override {
            // Set before the lock is tried, so the test can tell that the network thread has come
            // this far while the media thread still owns appMu.
            inHandler = true;
            std::lock_guard<std::mutex> lock(appMu);
            GsHandler::OnInput(s, e);
        }
        std::mutex appMu;
        std::atomic<bool> inHandler{false};
    } handler;
    GsServer server;
    ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
    RecordingGsNotify notify;
    GsConnect client;
    GsConnect::Description d;
    d.host = "127.0.0.1";
    d.port = server.Port();
    d.width = 1280;
    d.height = 720;
    d.bitrate = 4096;
    d.battleId = 900;
    d.loginToken = "good-token";
    ASSERT_NE(client.Start(d, &notify, 3000), 0);
    ASSERT_TRUE(handler.w.WaitFor([&] { return !handler.ready.empty(); }));
    GsSessionId s;
    {
        std::lock_guard<std::mutex> lock(handler.w.mutex());
        s = handler.ready.back();
    }

    std::atomic<bool> held{false}, stopStarted{false}, stopped{false};
    std::thread media([&] {
        // Held until this thread ends, so the send below runs under the same lock that the input
        // handler is waiting for.
        std::lock_guard<std::mutex> app(handler.appMu);
        held = true;
        PollUntil([&] { return stopStarted.load(); }, 20000);
        // Nothing signals that Stop has reached its join; give it a moment so the send below
        // meets a Stop in progress (the check stays valid either way).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto unit = TestUnit(0, true, 64);
        // The result is ignored because Stop may already have closed the session; what counts is
        // that the call returns.
        server.SendVideo(s, unit.data(), unit.size(), true, GsServer::CaptureClockUs());
    });
    // The lock must be taken before the key is sent, or the handler could acquire it and finish
    // without ever blocking.
    EXPECT_TRUE(PollUntil([&] { return held.load(); }));
    EXPECT_EQ(client.SendKeyEvent(dev_kb::key_value(35), dev_kb::KEY_UP), 0);
    EXPECT_TRUE(PollUntil([&] { return handler.inHandler.load(); }));
    std::thread stopper([&] {
        stopStarted = true;
        server.Stop();
        stopped = true;
    });
    // A deadlock would hang the joins below for good, so the wait is limited to 20 seconds. _Exit
    // then ends the process without running destructors, which would otherwise meet the stuck
    // threads.
    if (!PollUntil([&] { return stopped.load(); }, 20000)) {
        std::fprintf(stderr, "GsServer::Stop deadlocked with a handler and a sender\n");
        std::_Exit(1);  // the threads cannot be joined
    }
    stopper.join();
    media.join();
    client.Stop(false, 0);
}
