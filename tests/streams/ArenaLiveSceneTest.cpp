// The live stream scene base: decoder choice, set-up and teardown, the watchdog on the manual
// clock, the arena update handler, and whole sessions against nginx's RTMP module fed by ffmpeg.
#include "ArenaLiveScene.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "LatencyLog.h"
#include "RtmpTestServer.h"
#include "StreamTestSupport.h"
#include "VideoDecoderChoice.h"
#include "VideoView.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"

using namespace std::chrono_literals;
using streams::VideoDecoderKind;

namespace {

// The scene with its account inputs set by the test, counting what the sinks see.
class TestLiveScene : public CArenaLiveScene {
public:
    static TestLiveScene* create() {
        TestLiveScene* scene = new (std::nothrow) TestLiveScene();
        if (scene && scene->init()) {
            scene->autorelease();
            return scene;
        }
        delete scene;
        return nullptr;
    }

    // Engine thread.
    bool haveArena = true;
    std::string liveUrl;
    int decoderSetting = streams::DECODER_SOFTWARE;
    int urlReads = 0;

    // Reader thread writes, test reads.
    std::atomic<int> audioChunks{0};
    std::atomic<int> videoFrames{0};
    std::atomic<unsigned> leftPixel{0};  // 0xRRGGBB of the last frame at (100, 360)

    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        if (out && out->data && out->length > 0) ++audioChunks;
        CArenaLiveScene::PlayAudio(out);
    }
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        if (out && out->data && out->width == 1280 && out->height == 720) {
            const uint8_t* p = out->data + (360 * 1280 + 100) * 4;
            // Red first or blue first, as the frame says.
            const bool bgra = out->format == Ostrel::OUT_VIDEO_BGRA8888;
            const unsigned r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
            leftPixel = (r << 16) | (unsigned(p[1]) << 8) | b;
            ++videoFrames;
        }
        CArenaLiveScene::RenderVideo(out);
    }

protected:
    bool ReadLiveUrl(std::string* url) override {
        ++urlReads;
        if (!haveArena) return false;
        *url = liveUrl;
        return true;
    }
    int ReadDecoderSetting() override { return decoderSetting; }
};

bool closeTo(unsigned rgb, unsigned want) {
    for (int shift : {16, 8, 0}) {
        int a = (rgb >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (a - b > 16 || b - a > 16) return false;
    }
    return true;
}

std::vector<uint8_t> g_blackFrame(CVideoView::kFrameBytes);

Ostrel::Video_DATA_OUT blackFrameRecord() {
    Ostrel::Video_DATA_OUT out{};
    out.format = Ostrel::OUT_VIDEO_RGBA8888;
    out.width = 1280;
    out.height = 720;
    out.stride = 1280 * 4;
    out.data = g_blackFrame.data();
    out.length = CVideoView::kFrameBytes;
    return out;
}

}  // namespace

// --- Decoder choice ---------------------------------------------------------------------------

TEST(VideoDecoderChoice, FollowsTheSettingAndTheProbes) {
    struct Row {
        int setting;
        bool hw, mediaCodec;
        VideoDecoderKind want;
    } rows[] = {
        {streams::DECODER_AUTOMATIC, true, true, VideoDecoderKind::Hw},
        {streams::DECODER_AUTOMATIC, true, false, VideoDecoderKind::Hw},
        {streams::DECODER_AUTOMATIC, false, true, VideoDecoderKind::MediaCodec},
        {streams::DECODER_AUTOMATIC, false, false, VideoDecoderKind::Software},
        {streams::DECODER_PLATFORM, true, true, VideoDecoderKind::MediaCodec},
        {streams::DECODER_PLATFORM, true, false, VideoDecoderKind::Software},
        {streams::DECODER_PLATFORM, false, true, VideoDecoderKind::MediaCodec},
        {streams::DECODER_PLATFORM, false, false, VideoDecoderKind::Software},
        {streams::DECODER_SOFTWARE, true, true, VideoDecoderKind::Software},
        {7, true, true, VideoDecoderKind::Software},
        {-1, true, true, VideoDecoderKind::Software},
    };
    for (const Row& r : rows)
        EXPECT_EQ(streams::ChooseVideoDecoder(r.setting, r.hw, r.mediaCodec), r.want)
            << "setting " << r.setting << " hw " << r.hw << " mediacodec " << r.mediaCodec;
}

class LiveSceneTest : public streamstest::SceneFixture {
protected:
    TestLiveScene* scene = nullptr;
    CVideoView* view = nullptr;

    void SetUp() override {
        SceneFixture::SetUp();
        scene = runScene(TestLiveScene::create());
        ASSERT_NE(scene, nullptr);
        view = CVideoView::create();
        ASSERT_NE(view, nullptr);
        scene->addChild(view);
    }
};

// On this machine the platform probes answer no, so every setting ends with the software decoder,
// which delivers through the sinks: the view stays opaque.
TEST_F(LiveSceneTest, EverySettingFallsBackToSoftwareHere) {
    for (int setting : {streams::DECODER_AUTOMATIC, streams::DECODER_PLATFORM, streams::DECODER_SOFTWARE}) {
        scene->decoderSetting = setting;
        ASSERT_TRUE(scene->StartLive(view)) << setting;
        EXPECT_EQ(view->getOpacity(), 255) << setting;
        scene->StopLive();
    }
}

TEST_F(LiveSceneTest, NullViewCreatesNothing) {
    scene->liveUrl = "rtmp://127.0.0.1:1/live/x";
    EXPECT_FALSE(scene->StartLive(nullptr));
    EXPECT_EQ(scene->urlReads, 0);
    EXPECT_EQ(scene->GetStarterCount(), 0);
    EXPECT_FALSE(director->getScheduler()->isScheduled(CArenaLiveScene::kWatchdogKey, scene));
    EXPECT_EQ(scene->GetVideoView(), nullptr);
}

// A URL of five characters or fewer (or no arena record) sets the session up but is never tried,
// not even by the watchdog once it counts more than five silent seconds.
TEST_F(LiveSceneTest, ShortUrlOrNoArenaIsNeverTried) {
    struct Row {
        bool haveArena;
        const char* url;
    } rows[] = {{true, ""}, {true, "rtmp:"}, {false, "rtmp://127.0.0.1:1/live/x"}};
    for (const Row& r : rows) {
        scene->haveArena = r.haveArena;
        scene->liveUrl = r.url;
        ASSERT_TRUE(scene->StartLive(view)) << r.url;
        EXPECT_EQ(scene->GetVideoView(), view);
        EXPECT_TRUE(director->getScheduler()->isScheduled(CArenaLiveScene::kWatchdogKey, scene));
        for (int i = 0; i < 8; ++i) {
            tick();
            EXPECT_EQ(scene->GetStarterCount(), 0) << r.url << " tick " << i;
        }
        EXPECT_GT(scene->GetSilenceTicks(), CArenaLiveScene::kMaxSilentTicks);
        EXPECT_FALSE(scene->IsLiving());
        scene->StopLive();
    }
}

// The session can be set up once; StopLive releases all of it (a new StartLive succeeds, the
// watchdog is gone, and the sanitizer builds see no leak).
TEST_F(LiveSceneTest, StopLiveOnASessionThatNeverWentLiveReleasesEverything) {
    scene->liveUrl = "";
    ASSERT_TRUE(scene->StartLive(view));
    EXPECT_FALSE(scene->StartLive(view)) << "a second session over the first";
    scene->StopLive();
    EXPECT_FALSE(director->getScheduler()->isScheduled(CArenaLiveScene::kWatchdogKey, scene));
    EXPECT_FALSE(scene->IsLiving());
    EXPECT_EQ(scene->GetVideoView(), view) << "StopLive keeps the view; onExit forgets it";
    ASSERT_TRUE(scene->StartLive(view));
    scene->StopLive();
}

// An attempt blocked in the RTMP handshake (a peer that never answers) is cut short by StopLive,
// which returns only once no starter thread runs; the scene can then go at once.
TEST_F(LiveSceneTest, StopLiveWaitsForTheStarterAndCutsItShort) {
    streamstest::SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    scene->liveUrl = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/live/x";
    ASSERT_TRUE(scene->StartLive(view));
    EXPECT_EQ(scene->GetStarterCount(), 1);
    std::this_thread::sleep_for(100ms);  // let the attempt reach the handshake
    const auto t0 = std::chrono::steady_clock::now();
    scene->StopLive();
    EXPECT_EQ(scene->GetStarterCount(), 0);
    EXPECT_FALSE(scene->IsLiving());
    // Informational: how long the cut-short took (the attempt's own time-out is 3 s).
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - t0)
                                                   .count()));
}

// Leaving the screen ends the session the same way and forgets the view.
TEST_F(LiveSceneTest, ExitEndsTheSessionAndForgetsTheView) {
    streamstest::SilentPeer peer;
    scene->liveUrl = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/live/x";
    ASSERT_TRUE(scene->StartLive(view));
    scene->retain();  // the director lets the replaced scene go
    director->replaceScene(engine::Scene::create());
    director->mainLoop(0);
    EXPECT_EQ(scene->GetStarterCount(), 0);
    EXPECT_EQ(scene->GetVideoView(), nullptr);
    EXPECT_FALSE(director->getScheduler()->isScheduled(CArenaLiveScene::kWatchdogKey, scene));
    scene->release();
}

// Deliveries every half second keep the count at 0 or 1; without them it climbs one a second.
TEST_F(LiveSceneTest, MediaKeepsTheSilenceCountDown) {
    scene->liveUrl = "";
    ASSERT_TRUE(scene->StartLive(view));
    Ostrel::Video_DATA_OUT frame = blackFrameRecord();
    for (int i = 0; i < 20; ++i) {
        tick(0.5f);
        scene->RenderVideo(&frame);
        EXPECT_LE(scene->GetSilenceTicks(), 1) << "half-second " << i;
    }
    // The sinks are attached from StartLive on: a picture decoded while an attempt is still in
    // RtmpConnect::Start (often the first key frame) is shown, not dropped.
    EXPECT_GT(view->GetQueuedFrameCount(), 0u) << "deliveries reach the view before an attempt has returned";
    for (int i = 1; i <= 6; ++i) {
        tick();
        EXPECT_EQ(scene->GetSilenceTicks(), i);
    }
    scene->StopLive();
}

// An arena update while the stream is down takes the new URL and tries it.
TEST_F(LiveSceneTest, ArenaUpdateWhileDownStartsAnAttempt) {
    streamstest::SilentPeer peer;
    scene->liveUrl = "";
    ASSERT_TRUE(scene->StartLive(view));
    EXPECT_EQ(scene->GetStarterCount(), 0);
    scene->liveUrl = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/live/x";
    director->getEventDispatcher()->dispatchCustomEvent("arenainfo_update");
    EXPECT_EQ(scene->urlReads, 2);
    EXPECT_EQ(scene->GetStarterCount(), 1);
    scene->StopLive();
    director->getEventDispatcher()->dispatchCustomEvent("arenainfo_update");
    EXPECT_EQ(scene->urlReads, 2) << "no handler after StopLive";
}

// While the attempts keep failing, a new one is made every second, but never more than one in
// flight and one waiting.
TEST_F(LiveSceneTest, FailingAttemptsDoNotPileUp) {
    streamstest::SilentPeer peer;
    scene->liveUrl = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/live/x";
    ASSERT_TRUE(scene->StartLive(view));
    for (int i = 0; i < 12; ++i) {
        tick();
        EXPECT_LE(scene->GetStarterCount(), 2) << "tick " << i;
        director->getEventDispatcher()->dispatchCustomEvent("arenainfo_update");
        EXPECT_LE(scene->GetStarterCount(), 2) << "update " << i;
    }
    scene->StopLive();
    EXPECT_EQ(scene->GetStarterCount(), 0);
}

// --- Against a real RTMP server ---------------------------------------------------------------

class LiveSceneRtmpTest : public LiveSceneTest {
protected:
    ostrel_test::RtmpTestServer server;

    void SetUp() override {
        const std::string missing = ostrel_test::RtmpTestServer::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << "needs nginx with the RTMP module and ffmpeg: " << missing;
        LiveSceneTest::SetUp();
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
    }
    // Ticks the watchdog once a second of real time until the scene is living and new frames of the
    // published picture arrived.
    bool playsWithin(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        const int frames0 = scene->videoFrames, audio0 = scene->audioChunks;
        while (std::chrono::steady_clock::now() < end) {
            if (pumpUntil(
                    [&] {
                        return scene->IsLiving() && scene->videoFrames > frames0 + 10 &&
                               scene->audioChunks > audio0 + 10;
                    },
                    1000ms))
                return true;
            tick();
        }
        return false;
    }
    // Waits until a probe of our own plays the URL (the publisher has really begun).
    static bool waitUntilPlayable(const std::string& url) {
        for (int i = 0; i < 30; ++i) {
            Ostrel::RtmpConnect probe;
            Ostrel::RtmpConnect::Description desc;
            desc.url = url;
            if (probe.Start(desc, nullptr, 3000) != 0) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // Waits until nothing has been delivered for a while (the publisher is gone).
    void waitForSilence() {
        int last = -1;
        for (int i = 0; i < 100 && last != scene->videoFrames + scene->audioChunks; ++i) {
            last = scene->videoFrames + scene->audioChunks;
            std::this_thread::sleep_for(300ms);
        }
    }
};

TEST_F(LiveSceneRtmpTest, PlaysRestartsAfterSilenceAndPlaysAgain) {
    ostrel_test::Publisher publisher;
    std::string why;
    const std::string url = server.url("arena1");
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    scene->liveUrl = url;
    ASSERT_TRUE(scene->StartLive(view));
    ASSERT_TRUE(playsWithin(30s)) << "frames " << scene->videoFrames << " audio " << scene->audioChunks;
    EXPECT_TRUE(closeTo(scene->leftPixel, ostrel_test::kPublishLeft)) << std::hex << scene->leftPixel;
    EXPECT_TRUE(pumpUntil([&] { return view->GetQueuedFrameCount() > 0; }, 2000ms)) << "frames reach the view";

    // Publisher gone: six silent seconds are tolerated, the seventh tick restarts the stream.
    publisher.stop();
    waitForSilence();
    for (int i = 1; i <= 6; ++i) {
        tick();
        ASSERT_TRUE(scene->IsLiving()) << "tick " << i;
        ASSERT_EQ(scene->GetSilenceTicks(), i);
    }
    tick();
    EXPECT_FALSE(scene->IsLiving());
    EXPECT_GE(scene->GetStarterCount(), 1);

    // Publishing again: a later attempt plays it.
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    EXPECT_TRUE(playsWithin(40s)) << "frames " << scene->videoFrames;
    EXPECT_LE(scene->GetSilenceTicks(), 1);

    // An update while living changes nothing.
    const int reads = scene->urlReads;
    director->getEventDispatcher()->dispatchCustomEvent("arenainfo_update");
    EXPECT_EQ(scene->urlReads, reads);
    EXPECT_EQ(scene->GetStarterCount(), 0);

    scene->StopLive();
    EXPECT_FALSE(scene->IsLiving());
    const int frames = scene->videoFrames;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(scene->videoFrames, frames) << "nothing is delivered after StopLive";
    publisher.stop();
}

// Players of the "closing" application are dropped when its publisher leaves: the connection ends.
// The scene hears that without any timer running, and once the stream is back its restarts bring
// the picture within a second or two of timer time, well before the silence watchdog's six.
TEST_F(LiveSceneRtmpTest, AnEndedConnectionRestartsWithoutTheWatchdog) {
    ostrel_test::Publisher publisher;
    std::string why;
    const std::string url = server.url("arena2", "closing");
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    scene->liveUrl = url;
    ASSERT_TRUE(scene->StartLive(view));
    ASSERT_TRUE(playsWithin(30s)) << "frames " << scene->videoFrames;
    EXPECT_FALSE(scene->IsRestarting());

    publisher.stop();
    ASSERT_TRUE(pumpUntil([&] { return !scene->IsLiving(); }, 15000ms)) << "the end reached the scene";
    EXPECT_TRUE(scene->IsRestarting());
    EXPECT_EQ(scene->GetSilenceTicks(), 0) << "no watchdog tick ran";

    // Published again, then the restart timers alone.
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    ASSERT_TRUE(waitUntilPlayable(url));
    const int frames0 = scene->videoFrames;
    float timerSeconds = 0;
    auto playing = [&] { return scene->IsLiving() && scene->videoFrames > frames0 + 10; };
    while (!playing() && timerSeconds < 2 * CArenaLiveScene::kMaxRestartSeconds) {
        tick(CArenaLiveScene::kFirstRestartSeconds);
        timerSeconds += CArenaLiveScene::kFirstRestartSeconds;
        pumpUntil([&] { return playing() || scene->GetStarterCount() == 0; }, 5000ms);
    }
    EXPECT_TRUE(pumpUntil(playing, 5000ms)) << "after " << timerSeconds << " s of timers";
    EXPECT_FALSE(scene->IsRestarting()) << "the restarts end with a playing stream";
    EXPECT_LT(scene->GetSilenceTicks(), CArenaLiveScene::kMaxSilentTicks);
    scene->StopLive();
    EXPECT_FALSE(scene->IsRestarting());
    publisher.stop();
}

// A viewer who enters while the stream is not there yet (its server restarting, the publisher
// late): the failed first attempt is followed by the restart timers, not by the silence watchdog,
// so the picture comes within a second or two of timer time once the stream is there.
TEST_F(LiveSceneRtmpTest, AFailedFirstAttemptIsRetriedWithoutTheWatchdog) {
    const std::string url = server.url("arena4");
    scene->liveUrl = url;
    ASSERT_TRUE(scene->StartLive(view));
    ASSERT_TRUE(pumpUntil([&] { return scene->IsRestarting(); }, 30000ms)) << "the failed attempt scheduled the next";
    EXPECT_FALSE(scene->IsLiving());
    EXPECT_EQ(scene->GetSilenceTicks(), 0) << "no watchdog tick ran";

    ostrel_test::Publisher publisher;
    std::string why;
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    ASSERT_TRUE(waitUntilPlayable(url));
    const int frames0 = scene->videoFrames;
    float timerSeconds = 0;
    auto playing = [&] { return scene->IsLiving() && scene->videoFrames > frames0 + 10; };
    // Timer time only: each step lets the attempt it started finish. The watchdog would restart
    // only after more silent seconds than it tolerates.
    while (!scene->IsLiving() && timerSeconds < CArenaLiveScene::kMaxSilentTicks) {
        tick(CArenaLiveScene::kFirstRestartSeconds);
        timerSeconds += CArenaLiveScene::kFirstRestartSeconds;
        pumpUntil([&] { return scene->IsLiving() || scene->GetStarterCount() == 0; }, 10000ms);
    }
    EXPECT_TRUE(scene->IsLiving()) << "after " << timerSeconds << " s of timers, before the watchdog's turn";
    EXPECT_TRUE(pumpUntil(playing, 10000ms)) << "frames " << scene->videoFrames - frames0;
    EXPECT_FALSE(scene->IsRestarting()) << "the restarts end with a playing stream";
    scene->StopLive();
    EXPECT_FALSE(scene->IsRestarting());
    publisher.stop();
}

// With the latency log on, the road to the first picture is marked once each and in its order:
// entering, the URL known, the connection begun, the first key frame reaching the decoder before
// the first picture, and the connection open; a restart would mark again.
TEST_F(LiveSceneRtmpTest, TheRoadToTheFirstPictureIsMarkedInOrder) {
    ostrel_test::Publisher publisher;
    std::string why;
    const std::string url = server.url("arena2");
    ASSERT_TRUE(publisher.start(url, server.folder(), &why)) << why;
    const std::string path = ::testing::TempDir() + "live-marks-" + std::to_string(::getpid()) + ".csv";
    ASSERT_TRUE(latency::Start(path, &why)) << why;
    scene->liveUrl = url;
    ASSERT_TRUE(scene->StartLive(view));
    ASSERT_TRUE(playsWithin(30s)) << "frames " << scene->videoFrames;
    pumpUntil([] { return false; }, 100ms);  // the marks posted by the other threads are written
    scene->StopLive();
    latency::Stop();
    publisher.stop();

    std::map<std::string, std::vector<long long>> marks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '#') continue;
        const size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        marks[line.substr(1, comma - 1)].push_back(std::stoll(line.substr(comma + 1)));
    }
    std::remove(path.c_str());
    // An attempt made before the publisher was up marks its connection too: the last one played.
    ASSERT_GE(marks["rtmp_connect"].size(), 1u);
    const char* const once[] = {"live_enter", "live_url", "first_key_unit", "first_picture", "rtmp_open", "first_audio"};
    for (const char* name : once) ASSERT_EQ(marks[name].size(), 1u) << name;
    auto at = [&](const char* name) { return marks[name].back(); };
    EXPECT_LE(at("live_enter"), at("live_url"));
    EXPECT_LE(at("live_url"), at("rtmp_connect"));
    EXPECT_LE(at("rtmp_connect"), at("rtmp_open"));
    EXPECT_LE(at("rtmp_connect"), at("first_key_unit"));
    EXPECT_LE(at("first_key_unit"), at("first_picture"));
    EXPECT_LE(at("rtmp_connect"), at("first_audio"));
}
