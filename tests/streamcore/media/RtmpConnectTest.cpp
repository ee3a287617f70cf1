#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

#include "CollectingSinks.h"
#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "RtmpConnect.h"
#include "RtmpTestServer.h"

using namespace Ostrel;
using namespace ostrel_test;
using Clock = std::chrono::steady_clock;

namespace {

long msSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The live scene's way to start: retry until the publisher is up, within a bound.
bool StartWhenPublished(RtmpConnect& conn, const std::string& url, int readTimeoutMs = 10000, I_Notify* notify = nullptr) {
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < limit) {
        RtmpConnect::Description desc{url};
        desc.readTimeoutMs = readTimeoutMs;
        if (conn.Start(desc, notify, 1500)) return true;
    }
    return false;
}

void expectColour(const uint8_t rgba[4], unsigned rgb) {
    EXPECT_NEAR(rgba[0], (rgb >> 16) & 0xFF, 12);
    EXPECT_NEAR(rgba[1], (rgb >> 8) & 0xFF, 12);
    EXPECT_NEAR(rgba[2], rgb & 0xFF, 12);
    EXPECT_EQ(rgba[3], 255);
}

// A loopback socket that is bound but refuses (not listening), or listens but never answers.
class DeadPeer {
public:
    explicit DeadPeer(bool listening) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
        if (listening) listen(m_fd, 4);
    }
    ~DeadPeer() { close(m_fd); }
    int port() const { return m_port; }
    // A listening one: true once a client's connection waits on it (never taken).
    bool WaitConnected(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct EndNotify : I_Notify {
    std::mutex mutex;
    std::condition_variable cv;
    int messages = 0;       // mutex
    int32_t lastReason = 0; // mutex
    void OnPostMessage(MSG_DATA_TYPE type, const void* data) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (type == RtmpConnect::RTMP_MSG_ENDED) lastReason = *static_cast<const int32_t*>(data);
        ++messages;
        cv.notify_all();
    }
    void OnSendMessage(MSG_DATA_TYPE, const void*) override {}
    bool wait(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages > 0; });
    }
};

// A video sink that takes a while per frame and records any call after it was told it is detached.
class SlowVideo : public I_VideoRender {
public:
    std::atomic<bool> inCall{false};
    std::atomic<bool> detached{false};
    std::atomic<bool> calledAfterDetach{false};
    std::atomic<int> frames{0};
    void SuspendRenderVideo() override { check(); }
    void ResumeRenderVideo() override { check(); }
    void RenderVideo(Video_DATA_OUT*) override {
        inCall = true;
        check();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        ++frames;
        inCall = false;
    }

private:
    void check() {
        if (detached.load()) calledAfterDetach = true;
    }
};

// The parts a live session attaches: AAC to 44.1 kHz stereo, H.264 to 1280x720 RGBA.
struct LiveParts {
    FFMpegAACDecoder audioDecoder{2, 44100, OUT_AUDIO_PCM_S16};
    std::unique_ptr<FFMpegH264Decoder> videoDecoder = std::make_unique<FFMpegH264Decoder>(1280, 720, OUT_VIDEO_RGBA8888, 2);
    CollectingAudio audio;
    CollectingVideo video{{{320, 360}, {960, 360}, {0, 0}, {1279, 719}}};

    void attach(RtmpConnect& conn) {
        ASSERT_EQ(conn.ResetDevices(static_cast<I_AudioDecoder*>(&audioDecoder), RtmpConnect::ATTACH), 0);
        ASSERT_EQ(conn.ResetDevices(static_cast<I_AudioPlayer*>(&audio), RtmpConnect::ATTACH), 0);
        ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoDecoder*>(videoDecoder.get()), RtmpConnect::ATTACH), 0);
        ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(&video), RtmpConnect::ATTACH), 0);
    }
};

}  // namespace

class RtmpConnectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_missing = RtmpTestServer::MissingTools();
        if (!s_missing.empty()) return;
        s_server = new RtmpTestServer;
        std::string why;
        if (!s_server->start(&why)) {
            s_failure = why;
            return;
        }
        s_publisher = new Publisher;
        if (!s_publisher->start(s_server->url("main"), s_server->folder(), &why)) s_failure = why;
    }
    static void TearDownTestSuite() {
        delete s_publisher;
        delete s_server;
        s_publisher = nullptr;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!s_missing.empty()) GTEST_SKIP() << "RTMP tests need nginx with the RTMP module and ffmpeg: " << s_missing;
        ASSERT_TRUE(s_failure.empty()) << s_failure;
    }

    static std::string s_missing, s_failure;
    static RtmpTestServer* s_server;
    static Publisher* s_publisher;
};

std::string RtmpConnectTest::s_missing, RtmpConnectTest::s_failure;
RtmpTestServer* RtmpConnectTest::s_server = nullptr;
Publisher* RtmpConnectTest::s_publisher = nullptr;

// The whole path: RTMP from nginx, FLV demuxed, AAC and H.264 decoded, RGBA frames and PCM in the
// sinks, with the publisher's colours where it drew them and its tone.
TEST_F(RtmpConnectTest, PlaysVideoAndAudioOfALiveStream) {
    LiveParts parts;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("main")));
    EXPECT_TRUE(conn.IsRunning());
    ASSERT_TRUE(parts.video.waitFrames(20, 10000));
    ASSERT_TRUE(parts.audio.waitFrames(44100, 10000));

    EXPECT_EQ(parts.video.width(), 1280);
    EXPECT_EQ(parts.video.height(), 720);
    EXPECT_EQ(parts.video.stride(), 1280 * 4);
    EXPECT_EQ(parts.video.length(), 3686400u);
    EXPECT_FALSE(parts.video.bufferMoved());
    uint8_t px[4];
    parts.video.sample(0, px);
    expectColour(px, kPublishLeft);
    parts.video.sample(1, px);
    expectColour(px, kPublishRight);
    parts.video.sample(2, px);
    expectColour(px, kPublishLeft);
    parts.video.sample(3, px);
    expectColour(px, kPublishRight);

    EXPECT_EQ(parts.audio.channels(), 2);
    EXPECT_EQ(parts.audio.rate(), 44100);
    EXPECT_FALSE(parts.audio.lengthMismatch());
    EXPECT_GT(parts.audio.rms(), 1000.0);
    EXPECT_NEAR(parts.audio.frequency(), 440.0, 20.0);

    EXPECT_EQ(conn.Stop(false, 1000), 1);
    EXPECT_FALSE(conn.IsRunning());
    const int frames = parts.video.frames();
    const long audioFrames = parts.audio.frames();
    EXPECT_FALSE(parts.video.waitFrames(frames + 1, 300)) << "a frame arrived after Stop returned";
    EXPECT_EQ(parts.audio.frames(), audioFrames);
}

// The watchdog's cycle: Stop and Start again on the same object; the attachments stay and the new
// session reconfigures the decoders.
TEST_F(RtmpConnectTest, StartsAgainAfterStop) {
    LiveParts parts;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("main")));
    ASSERT_TRUE(parts.video.waitFrames(5, 10000));
    EXPECT_EQ(conn.Stop(true, 500), 1);
    EXPECT_EQ(conn.Stop(false, 0), 0);  // nothing running any more
    const int before = parts.video.frames();
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("main")));
    EXPECT_EQ(conn.Start(RtmpConnect::Description{s_server->url("main")}, nullptr, 1000), 0) << "already running";
    EXPECT_TRUE(parts.video.waitFrames(before + 10, 10000));
    uint8_t px[4];
    parts.video.sample(1, px);
    expectColour(px, kPublishRight);
}

// After ResetDevices(x, 1) returns, x is not called again, even when the detach comes while x is
// busy with a frame; a detached decoder can be deleted at once; the stream goes on, and a new
// decoder attached later gets the stream's configuration and produces frames.
TEST_F(RtmpConnectTest, DetachDuringDeliveryIsFinal) {
    LiveParts parts;  // outlives the connection: the owner's teardown order
    SlowVideo slow;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(&slow), RtmpConnect::ATTACH), 0);  // replaces parts.video
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("main")));
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (slow.frames.load() < 10 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(slow.frames.load(), 10);
    EXPECT_EQ(parts.video.frames(), 0) << "the replaced sink was still called";

    // Catch it inside a frame, then detach.
    while (!slow.inCall.load() && Clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(&slow), RtmpConnect::DETACH), 0);
    EXPECT_FALSE(slow.inCall.load()) << "detach returned while the sink was still in a call";
    slow.detached = true;
    ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoDecoder*>(parts.videoDecoder.get()), RtmpConnect::DETACH), 0);
    parts.videoDecoder.reset();

    const long audioNow = parts.audio.frames();
    EXPECT_TRUE(parts.audio.waitFrames(audioNow + 22050, 10000)) << "the stream stopped with the detach";
    EXPECT_FALSE(slow.calledAfterDetach.load());

    auto decoder = std::make_unique<FFMpegH264Decoder>(1280, 720, OUT_VIDEO_RGBA8888, 1);
    ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoDecoder*>(decoder.get()), RtmpConnect::ATTACH), 0);
    ASSERT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(&parts.video), RtmpConnect::ATTACH), 0);
    EXPECT_TRUE(parts.video.waitFrames(5, 10000));
    EXPECT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(nullptr), RtmpConnect::DETACH), -1);
    EXPECT_EQ(conn.ResetDevices(static_cast<I_VideoRender*>(&parts.video), 7), -1);
    conn.Stop(false, 0);
    EXPECT_FALSE(slow.calledAfterDetach.load());
}

struct FailingStart {
    const char* name;
    int kind;  // 0 refusing port, 1 silent listener, 2 unpublished stream, 3 not an RTMP URL, 4 empty
    int timeoutMs;
};

class RtmpConnectFailingStart : public RtmpConnectTest, public ::testing::WithParamInterface<FailingStart> {};

// Start fails within its time-out (plus a little for the teardown) and leaves nothing running.
TEST_P(RtmpConnectFailingStart, FailsWithinTheTimeout) {
    const FailingStart c = GetParam();
    DeadPeer refusing(false), silent(true);
    std::string url;
    switch (c.kind) {
    case 0: url = "rtmp://127.0.0.1:" + std::to_string(refusing.port()) + "/live/x"; break;
    case 1: url = "rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x"; break;
    case 2: url = s_server->url("nobody-publishes-this"); break;
    case 3: url = "http://127.0.0.1/live/x"; break;
    default: break;
    }
    CollectingVideo video;
    RtmpConnect conn;
    conn.ResetDevices(static_cast<I_VideoRender*>(&video), RtmpConnect::ATTACH);
    const auto t0 = Clock::now();
    EXPECT_EQ(conn.Start(RtmpConnect::Description{url}, nullptr, c.timeoutMs), 0);
    EXPECT_LT(msSince(t0), c.timeoutMs + 1500);  // slack for a loaded machine
    EXPECT_FALSE(conn.IsRunning());
    EXPECT_EQ(conn.Stop(false, 0), 0);
    EXPECT_EQ(video.frames(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RtmpConnectFailingStart,
                         ::testing::Values(FailingStart{"RefusingPort", 0, 1000}, FailingStart{"SilentListener", 1, 800},
                                           FailingStart{"UnpublishedStream", 2, 800}, FailingStart{"NotRtmp", 3, 500},
                                           FailingStart{"EmptyUrl", 4, 500}),
                         [](const ::testing::TestParamInfo<FailingStart>& i) { return std::string(i.param.name); });

// A publisher that goes quiet leaves the session silent, not hung: the sinks hear of the stall,
// Stop returns promptly, and with a short read time-out the session ends by itself and says why.
TEST_F(RtmpConnectTest, SilentStreamStopsPromptlyAndTimesOut) {
    Publisher quiet;
    std::string why;
    ASSERT_TRUE(quiet.start(s_server->url("quiet"), s_server->folder(), &why)) << why;

    LiveParts heldParts, timedParts;
    EndNotify notify;
    RtmpConnect held, timed;
    heldParts.attach(held);
    timedParts.attach(timed);
    ASSERT_TRUE(StartWhenPublished(held, s_server->url("quiet"), 60000));
    ASSERT_TRUE(StartWhenPublished(timed, s_server->url("quiet"), 2000, &notify));
    ASSERT_TRUE(heldParts.video.waitFrames(3, 10000));
    ASSERT_TRUE(timedParts.video.waitFrames(3, 10000));

    quiet.pause();
    EXPECT_TRUE(heldParts.video.waitSuspended(5000)) << "no suspend after the stream stalled";
    ASSERT_TRUE(notify.wait(8000)) << "the session did not end after its read time-out";
    {
        std::lock_guard<std::mutex> lock(notify.mutex);
        EXPECT_EQ(notify.lastReason, RtmpConnect::RTMP_END_IDLE_TIMEOUT);
        EXPECT_EQ(notify.messages, 1);
    }
    EXPECT_FALSE(timed.IsRunning());
    EXPECT_TRUE(held.IsRunning());

    const auto t0 = Clock::now();
    EXPECT_EQ(held.Stop(false, 1000), 1);
    EXPECT_LT(msSince(t0), 2000);  // against a read time-out of 60 s
    quiet.stop();
}

// The server sends a new viewer video only from the next key frame, long after the audio: Start
// succeeds on the audio alone, and the video stream that shows up later is played.
TEST_F(RtmpConnectTest, PlaysAVideoStreamThatAppearsAfterStart) {
    Publisher sparse;
    std::string why;
    ASSERT_TRUE(sparse.start(s_server->url("sparse"), s_server->folder(), &why, 150)) << why;  // a key frame each 5 s
    // A join right after a key frame has no video for seconds. Where is the key frame? A probe
    // joins and watches a second of pictures, which start at one. On a loaded machine the
    // publisher runs late and then catches up, so its next key frame can still come before the
    // real join is done: that join proves nothing, and the probe and the join are made again.
    for (int attempt = 1;; ++attempt) {
        {
            LiveParts probe;
            RtmpConnect conn;
            probe.attach(conn);
            ASSERT_TRUE(StartWhenPublished(conn, s_server->url("sparse")));
            ASSERT_TRUE(probe.video.waitFrames(30, 10000));
        }
        LiveParts parts;
        RtmpConnect conn;
        parts.attach(conn);
        ASSERT_TRUE(conn.Start(RtmpConnect::Description{s_server->url("sparse")}, nullptr, 3000));
        const bool beforeTheKeyFrame = parts.video.frames() == 0;
        if (!beforeTheKeyFrame && attempt < 3) {
            conn.Stop(false, 0);
            continue;
        }
        EXPECT_TRUE(beforeTheKeyFrame) << "Start waited for the video in each of " << attempt << " joins";
        EXPECT_TRUE(parts.audio.waitFrames(4410, 5000));
        EXPECT_TRUE(parts.video.waitFrames(5, 10000)) << "the late video stream was not picked up";
        uint8_t px[4];
        parts.video.sample(1, px);
        expectColour(px, kPublishRight);
        conn.Stop(false, 0);
        break;
    }
}

// A publisher that leaves and comes back on the same stream: the session stays, goes silent, and
// plays the new publisher's stream (new codec configuration) without a restart.
TEST_F(RtmpConnectTest, PlaysTheNextPublisherOfTheSameStream) {
    auto first = std::make_unique<Publisher>();
    std::string why;
    ASSERT_TRUE(first->start(s_server->url("again"), s_server->folder(), &why)) << why;
    LiveParts parts;
    EndNotify notify;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("again"), 30000, &notify));
    ASSERT_TRUE(parts.video.waitFrames(3, 10000));
    first.reset();  // stops it
    EXPECT_TRUE(parts.video.waitSuspended(5000));
    const int before = parts.video.frames();
    Publisher second;
    ASSERT_TRUE(second.start(s_server->url("again"), s_server->folder(), &why)) << why;
    EXPECT_TRUE(parts.video.waitFrames(before + 10, 15000));
    EXPECT_TRUE(conn.IsRunning());
    {
        std::lock_guard<std::mutex> lock(notify.mutex);
        EXPECT_EQ(notify.messages, 0);
    }
    EXPECT_EQ(conn.Stop(false, 0), 1);
}

// Recorded segments of another picture size, published one after the other as they are: the
// second publisher's sequence header changes the decoder's configuration, and the old one must not
// come back with the packets after it (the picture of the small segment was then decoded with the
// large one's parameters: garbage for the whole segment, until the next reconnection).
TEST_F(RtmpConnectTest, FollowsTheNextPublishersPictureSize) {
    constexpr unsigned kLarge = 0xDC2020, kSmall = 0x2020DC;
    const std::string large = s_server->folder() + "/large.flv", small = s_server->folder() + "/small.flv";
    std::string why;
    ASSERT_TRUE(RecordClip(large, 1920, 1080, kLarge, 2, &why)) << why;
    ASSERT_TRUE(RecordClip(small, 320, 180, kSmall, 4, &why)) << why;
    auto first = std::make_unique<Publisher>();
    ASSERT_TRUE(first->startCopy(large, s_server->url("sizes"), s_server->folder(), &why)) << why;
    LiveParts parts;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("sizes"), 30000));
    ASSERT_TRUE(parts.video.waitFrames(3, 10000));
    uint8_t px[4];
    parts.video.sample(0, px);
    expectColour(px, kLarge);
    ASSERT_TRUE(first->waitEnded(20000));
    Publisher second;
    ASSERT_TRUE(second.startCopy(small, s_server->url("sizes"), s_server->folder(), &why)) << why;
    // Once its first key frame is in, every frame of the small segment shows its colour: look for
    // the first one, then at each of the 30 after it (a second of the segment), a frame at a time.
    const auto isSmall = [](const uint8_t p[4]) { return std::abs(p[0] - 0x20) <= 12 && std::abs(p[2] - 0xDC) <= 12; };
    int n = parts.video.frames();
    const int last = n + 120;
    bool shown = false;
    while (!shown && ++n <= last && parts.video.waitFrames(n, 10000)) {
        parts.video.sample(0, px);
        shown = isSmall(px);
    }
    ASSERT_TRUE(shown) << "last sample " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    int right = 0;
    for (const int end = n + 30; n < end && parts.video.waitFrames(n + 1, 10000); ++n) {
        parts.video.sample(0, px);
        if (isSmall(px)) ++right;
    }
    EXPECT_EQ(right, 30) << "last sample " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    EXPECT_EQ(conn.Stop(false, 0), 1);
}

// Where the server drops players when the publisher leaves, the session ends by itself and says so.
TEST_F(RtmpConnectTest, DroppedByTheServerEndsTheSession) {
    Publisher leaving;
    std::string why;
    ASSERT_TRUE(leaving.start(s_server->url("leaving", "closing"), s_server->folder(), &why)) << why;
    LiveParts parts;
    EndNotify notify;
    RtmpConnect conn;
    parts.attach(conn);
    ASSERT_TRUE(StartWhenPublished(conn, s_server->url("leaving", "closing"), 30000, &notify));
    ASSERT_TRUE(parts.video.waitFrames(3, 10000));
    leaving.stop();
    ASSERT_TRUE(notify.wait(8000));
    {
        std::lock_guard<std::mutex> lock(notify.mutex);
        EXPECT_TRUE(notify.lastReason == RtmpConnect::RTMP_END_EOF || notify.lastReason == RtmpConnect::RTMP_END_READ_ERROR)
            << notify.lastReason;
    }
    EXPECT_FALSE(conn.IsRunning());
    EXPECT_EQ(conn.Stop(false, 0), 0);
}

// A sink may detach itself, or stop the connection, from inside its own call without a deadlock;
// a self-detached sink is not called again, and a stop from inside ends the session.
TEST_F(RtmpConnectTest, CallbacksMayDetachThemselvesOrStop) {
    struct SelfDetaching : I_VideoRender {
        RtmpConnect* conn = nullptr;
        std::atomic<int> frames{0};
        bool stopInstead = false;
        std::atomic<int> stopResult{-2};
        void SuspendRenderVideo() override {}
        void ResumeRenderVideo() override {}
        void RenderVideo(Video_DATA_OUT*) override {
            if (++frames != 3) return;
            if (stopInstead)
                stopResult = conn->Stop(false, 0);
            else
                conn->ResetDevices(static_cast<I_VideoRender*>(this), RtmpConnect::DETACH);
        }
    };
    for (bool stopInstead : {false, true}) {
        LiveParts parts;
        SelfDetaching sink;
        RtmpConnect conn;
        sink.conn = &conn;
        sink.stopInstead = stopInstead;
        parts.attach(conn);
        conn.ResetDevices(static_cast<I_VideoRender*>(&sink), RtmpConnect::ATTACH);
        ASSERT_TRUE(StartWhenPublished(conn, s_server->url("main")));
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while (sink.frames.load() < 3 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(sink.frames.load(), 3);
        if (stopInstead) {
            while (conn.IsRunning() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_FALSE(conn.IsRunning());
            EXPECT_EQ(sink.stopResult.load(), 0);  // could not join itself; the session still ended
        } else {
            const long audioNow = parts.audio.frames();
            EXPECT_TRUE(parts.audio.waitFrames(audioNow + 22050, 10000));
            EXPECT_TRUE(conn.IsRunning());
        }
        EXPECT_EQ(sink.frames.load(), 3);
        conn.Stop(false, 0);
    }
}

// Stop from another thread cuts a Start in progress short.
TEST(RtmpConnect, StopCutsShortAStartInProgress) {
    DeadPeer silent(true);
    RtmpConnect conn;
    std::atomic<int> result{-1};
    std::thread starter([&] {
        result = conn.Start(RtmpConnect::Description{"rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x"},
                            nullptr, 20000);
    });
    // In progress: connected, waiting for the handshake's answer.
    EXPECT_TRUE(silent.WaitConnected(10000)) << "Start did not connect";
    const auto t0 = Clock::now();
    conn.Stop(false, 0);
    starter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(msSince(t0), 2000) << "against a Start time-out of 20 s";
    EXPECT_FALSE(conn.IsRunning());
}
