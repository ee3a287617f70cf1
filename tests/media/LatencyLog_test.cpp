// The latency log on a headless director: stamped pictures handed to the video view as a decoder
// would are read back from the presented frame and logged with their times; a covered stamp logs
// no capture time; a battle's pad sequence is matched with its send time; off, nothing is written.
#include "LatencyLog.h"

#include <SLES/OpenSLES_Desktop.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "2d/Scene.h"
#include "FrameStamp.h"
#include "SLESPlayer.h"
#include "VideoView.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/LayerColor.h"

namespace {

std::vector<long long> Fields(const std::string& line) {
    std::vector<long long> v;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ',')) v.push_back(std::stoll(f));
    return v;
}

class LatencyLogTest : public ::testing::Test {
protected:
    engine::Director* director = engine::Director::getInstance();

    void SetUp() override {
        m_glview = engine::GLView::createHeadless(1280, 720);
        ASSERT_NE(m_glview, nullptr);
        m_glview->retain();
        m_glview->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(m_glview);  // the director draws and presents through it
        scene = engine::Scene::create();
        view = CVideoView::create();
        ASSERT_TRUE(scene && view);
        view->setContentSize(engine::Size(1280, 720));
        view->setPosition(engine::Vec2(640, 360));
        scene->addChild(view);
        director->runWithScene(scene);
        director->mainLoop(0);
        path = ::testing::TempDir() + "latency-" + std::to_string(::getpid()) + ".csv";
    }
    void TearDown() override {
        latency::ClearPadSource();
        latency::Stop();
        std::remove(path.c_str());
        director->end();
        director->mainLoop(0);
        director->setOpenGLView(nullptr);
        engine::AutoreleasePool::getInstance()->clear();
        m_glview->end();
        m_glview->release();
    }
    // A picture with the stamp, handed over as the decoder's sink does.
    void Offer(const stamp::FrameStamp& s, int64_t receivedUs, int64_t decodedUs) {
        std::vector<uint8_t> px(size_t(1280) * 720 * 4, 90);
        stamp::Draw(px.data(), 1280 * 4, 1280, 720, s);
        Ostrel::Video_DATA_OUT out{};
        out.format = Ostrel::OUT_VIDEO_RGBA8888;
        out.width = 1280;
        out.height = 720;
        out.stride = 1280 * 4;
        out.data = px.data();
        out.length = static_cast<unsigned>(px.size());
        out.receivedUs = receivedUs;
        out.decodedUs = decodedUs;
        view->RenderVideo(&out);
    }
    std::vector<std::string> Lines() {
        latency::Stop();  // flushes
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    engine::Scene* scene = nullptr;
    CVideoView* view = nullptr;
    std::string path;

private:
    engine::GLView* m_glview = nullptr;
};

TEST_F(LatencyLogTest, OffWritesNothingAndHooksNothing) {
    EXPECT_FALSE(latency::Enabled());
    Offer({123u, {1, 2}}, 1, 2);
    director->mainLoop(1.0f / 30);
    EXPECT_EQ(latency::LinesWritten(), 0);
}

TEST_F(LatencyLogTest, OneLinePerNewPictureWithItsTimesInOrder) {
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    const int64_t captured[] = {stamp::NowUs() - 40000, stamp::NowUs() - 20000, stamp::NowUs() - 1000};
    for (int64_t c : captured) {
        const int64_t received = stamp::NowUs() - 500;
        Offer({static_cast<uint32_t>(c), {0, 0}}, received, received + 100);
        director->mainLoop(1.0f / 30);
        director->mainLoop(1.0f / 30);  // no new picture: no line
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u) << "a header and one line per picture";
    EXPECT_EQ(lines[0],
              "capture_us,received_us,decoded_us,handed_us,drawn_us,presented_us,pad_seq,pad_sent_us,frame_us");
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<long long> f = Fields(lines[i + 1]);
        ASSERT_EQ(f.size(), 9u) << lines[i + 1];
        EXPECT_EQ(f[0], captured[i]) << "capture time unwrapped from the stamp";
        EXPECT_EQ(f[2] - f[1], 100);
        for (int k = 1; k < 5; ++k) EXPECT_LE(f[k], f[k + 1]) << "column " << k << " of " << lines[i + 1];
        EXPECT_EQ(f[6], -1) << "not a battle";
        EXPECT_EQ(f[7], 0);
        EXPECT_GT(f[8], 0) << "the frame's cost";
    }
}

TEST_F(LatencyLogTest, MarksAreLinesOfTheirOwn) {
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    const int64_t before = stamp::NowUs();
    latency::Mark("live_enter");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].rfind("#live_enter,", 0), 0u) << lines[1];
    const long long at = std::stoll(lines[1].substr(12));
    EXPECT_GE(at, before);
    EXPECT_LE(at, stamp::NowUs());
}

// Marks from other threads (the stream's starter and reader) carry the time they give and reach
// the file through the engine thread's queue; while the log is off they are dropped.
TEST_F(LatencyLogTest, MarksFromOtherThreadsKeepTheirTimesAndOnlyWhileTheLogIsOn) {
    latency::MarkAt("before_start", 5);
    director->mainLoop(1.0f / 30);
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    const int64_t at[] = {stamp::NowUs() - 3000, stamp::NowUs() - 2000, stamp::NowUs() - 1000};
    std::thread other([&at] {
        latency::MarkAt("rtmp_open", at[0]);
        latency::MarkAt("first_key_unit", at[1]);
        latency::MarkAt("first_picture", at[2]);
    });
    other.join();
    director->mainLoop(1.0f / 30);  // the queue runs on the engine thread's next frame
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> want = {"#rtmp_open," + std::to_string(at[0]),
                                           "#first_key_unit," + std::to_string(at[1]),
                                           "#first_picture," + std::to_string(at[2])};
    ASSERT_EQ(lines.size(), want.size() + 1) << "the header and the three marks; none from before the start";
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i + 1], want[i]);
}

TEST_F(LatencyLogTest, CoveredStampLogsNoCaptureTime) {
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    engine::LayerColor* cover = engine::LayerColor::create(engine::Color4B(200, 30, 30, 255), 1280, 100);
    scene->addChild(cover);  // over the bottom of the picture
    Offer({static_cast<uint32_t>(stamp::NowUs()), {0, 0}}, 1, 2);
    director->mainLoop(1.0f / 30);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[1])[0], 0);
}

TEST_F(LatencyLogTest, BattleLinesCarryThePadStateTheyShow) {
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    // This client is P2; its pad state 70001 (low bits 4465) went out at a known time.
    const int64_t sentAt = stamp::NowUs() - 30000;
    latency::SetPadSource(1, [sentAt](uint16_t seq) { return seq == uint16_t(70001) ? sentAt : 0; });
    Offer({static_cast<uint32_t>(stamp::NowUs()), {9, uint16_t(70001)}}, 1, 2);
    director->mainLoop(1.0f / 30);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<long long> f = Fields(lines[1]);
    EXPECT_EQ(f[6], uint16_t(70001));
    EXPECT_EQ(f[7], sentAt);
}

}  // namespace

namespace {

// A sound start after silence is marked when it goes into the audio output and again when the
// output plays it (the stand-in's manual sink plays it at the time it is pulled).
TEST_F(LatencyLogTest, SoundStartsAreMarkedWhenWrittenAndWhenPlayed) {
    ASSERT_EQ(slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL), SL_RESULT_SUCCESS);
    std::string error;
    ASSERT_TRUE(latency::Start(path, &error)) << error;
    CSLESPlayer player;
    constexpr int kFrames = 441;  // 10 ms a buffer
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    // 100 ms of silence, then a tone that starts 30 frames into a buffer.
    std::vector<int16_t> pcm(size_t(44100 / 10 + 30 + kFrames) * 2, 0);
    for (size_t i = size_t(44100 / 10 + 30) * 2; i < pcm.size(); ++i) pcm[i] = (i / 2) % 2 ? 8000 : -8000;
    // Handed over a buffer at a time, as a decoder would, each followed by the device's pull: the
    // pull after chunk k plays chunk k - 1 (the first plays the silent buffer the start queued).
    constexpr int kToneChunk = (44100 / 10 + 30) / kFrames;
    int64_t beforeWrite = 0, afterWrite = 0, pulledUs = 0;
    std::vector<char> out(kFrames * 4);
    const int chunks = static_cast<int>(pcm.size() / 2 / kFrames);
    for (int k = 0; k <= chunks; ++k) {
        if (k == kToneChunk) beforeWrite = stamp::NowUs();
        if (k < chunks) {
            ASSERT_TRUE(player.Write(reinterpret_cast<const char*>(pcm.data() + size_t(k) * kFrames * 2), kFrames * 4));
        }
        if (k == kToneChunk) afterWrite = stamp::NowUs();
        if (k == kToneChunk + 1) pulledUs = stamp::NowUs();
        slDesktopPull(out.data(), static_cast<SLuint32>(out.size()));
    }
    player.Stop();
    director->mainLoop(1.0f / 30);  // marks reach the file through the engine thread's queue
    const std::vector<std::string> lines = Lines();
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    long long written = -1, played = -1;
    int writtenCount = 0, playedCount = 0;
    for (const std::string& l : lines) {
        if (l.rfind("#audio_written,", 0) == 0) written = std::stoll(l.substr(15)), ++writtenCount;
        if (l.rfind("#audio_played,", 0) == 0) played = std::stoll(l.substr(14)), ++playedCount;
    }
    EXPECT_EQ(writtenCount, 1);
    ASSERT_EQ(playedCount, 1) << "one start, one mark";
    EXPECT_GE(written, beforeWrite);
    EXPECT_LE(written, afterWrite);
    // Heard 30 frames (680 us) into the buffer pulled at pulledUs.
    const int64_t offsetUs = int64_t(((44100 / 10 + 30) % kFrames)) * 1000000 / 44100;
    EXPECT_GE(played, pulledUs + offsetUs);
    EXPECT_LT(played, pulledUs + offsetUs + 20000);
}

}  // namespace
