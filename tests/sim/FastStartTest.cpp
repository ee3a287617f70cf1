// Fast start for new live viewers: nginx's play notification asks the watched arena's live encoder
// for a key frame, when switched on; the hook's form parsing; the nginx configuration carrying it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FFMpegH264Decoder.h"
#include "FastStart.h"
#include "GameHost.h"
#include "KeyFramePacer.h"
#include "NginxRunner.h"
#include "RtmpConnect.h"
#include "SimFixture.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

TEST(FastStartHook, ReadsTheStreamOfAPlayAndAsksOnlyWhenOn) {
    std::vector<int> asked;
    bool roomExists = true;
    sim::FastStart fast([&](int arena) {
        asked.push_back(arena);
        return roomExists;
    });
    const std::string play = "app=live&flashver=LNX%209&call=play&name=arena101&start=-2&duration=0&reset=0";
    struct Row {
        bool on, room;
        std::string body;
        bool keyFrame;
        std::vector<int> asked;
    } rows[] = {
        {true, true, play, true, {101}},
        {false, true, play, false, {}},
        {true, false, play, false, {101}},  // no fight publishes there
        {true, true, "app=live&call=publish&name=arena101", false, {}},
        {true, true, "app=live&call=play&name=arena", false, {}},
        {true, true, "app=live&call=play&name=arena10x", false, {}},
        {true, true, "app=live&call=play&name=arena99999999", false, {}},
        {true, true, "app=live&call=play&name=other7", false, {}},
        {true, true, "app=live&call=play", false, {}},
        {true, true, "name=arena7&call=play&xname=arena9", true, {7}},
        {true, true, "app=live&call=play&name=arena5&" + std::string(5000, 'x'), false, {}},
    };
    int64_t plays = 0;
    for (const Row& r : rows) {
        asked.clear();
        roomExists = r.room;
        fast.setEnabled(r.on);
        EXPECT_EQ(fast.onPlay(r.body), r.keyFrame) << r.body.substr(0, 80);
        EXPECT_EQ(asked, r.asked) << r.body.substr(0, 80);
        EXPECT_EQ(fast.report().plays, ++plays);
    }
    EXPECT_EQ(fast.report().keyFrames, 2) << "the two rows that asked a publishing room";
}

TEST(FastStartHook, FormFieldsAndStreamNames) {
    EXPECT_EQ(sim::FastStart::formField("a=1&b=22&c=", "b"), "22");
    EXPECT_EQ(sim::FastStart::formField("a=1&b=22&c=", "c"), "");
    EXPECT_EQ(sim::FastStart::formField("ab=1&b=2", "b"), "2");
    EXPECT_EQ(sim::FastStart::formField("a=1", "z"), "");
    EXPECT_EQ(sim::FastStart::formField("b=" + std::string(100, 'q'), "b", 10), std::string(10, 'q'));
    EXPECT_EQ(sim::FastStart::arenaOfStream("arena101"), 101);
    EXPECT_EQ(sim::FastStart::arenaOfStream("arena0"), 0);
    EXPECT_EQ(sim::FastStart::arenaOfStream("Arena1"), 0);
    EXPECT_EQ(sim::FastStart::arenaOfStream("arena-1"), 0);
}

// Requests are served by the next frame unless a key frame was asked for less than the gap before:
// then the first frame after the gap serves them; requests before that share one key frame.
TEST(FastStartHook, KeyFramesForNewViewersArePacedNotDropped) {
    sim::KeyFramePacer pacer(8);
    struct Step {
        int64_t frame;
        bool requested, key;
    } steps[] = {
        {0, false, false},  {1, true, true},    // the first request: at once
        {2, true, false},   {5, true, false},   // within the gap: they wait, together
        {8, false, false},  {9, false, true},   // served once the gap has passed, without a new request
        {10, false, false}, {30, false, false}, // nothing asked: nothing given
        {31, true, true},   {40, true, true},   // a gap of more than 8 frames: at once
        {41, true, false},  {60, false, true},  // a frame skipped by the publisher serves it later
    };
    for (const Step& st : steps) EXPECT_EQ(pacer.take(st.frame, st.requested), st.key) << "frame " << st.frame;
}

TEST(FastStartHook, NginxAsksTheHookBeforeAPlayAndStartsVideoAtAKeyFrame) {
    const std::string hooked =
        sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, false, "http://127.0.0.1:9/rtmp/on_play");
    EXPECT_NE(hooked.find("on_play http://127.0.0.1:9/rtmp/on_play;"), std::string::npos) << hooked;
    EXPECT_NE(hooked.find("wait_key on;"), std::string::npos);
    const std::string plain = sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, false);
    EXPECT_EQ(plain.find("on_play"), std::string::npos);
    EXPECT_NE(plain.find("wait_key on;"), std::string::npos);
}

class Pictures : public Ostrel::I_VideoRender {
public:
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT*) override {
        std::lock_guard<std::mutex> lock(mu);
        ++count;
        cv.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, 20s, [&] { return count >= n; });
    }
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;
};

class FastStartStream : public SimFixture {
protected:
    void SetUp() override {
        if (!sim::nginxAvailable("nginx", "/usr/lib/nginx/modules/ngx_rtmp_module.so"))
            GTEST_SKIP() << "needs nginx with the RTMP module (nginx-light, libnginx-mod-rtmp)";
        SimFixture::SetUp();
    }
    void adjust(sim::Options& o) override {
        o.game = true;
        o.rtmp = true;
    }
    // Plays arena 101 until a few pictures came; false when it could not within about 30 s.
    bool watchOnce() {
        Pictures pictures;
        Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
        Ostrel::RtmpConnect conn;
        conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&pictures), Ostrel::RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
        Ostrel::RtmpConnect::Description d;
        d.url = "rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena101";
        bool started = false;
        for (int i = 0; i < 10 && !started; ++i) started = conn.Start(d, nullptr, 3000) != 0;  // the publisher may be connecting
        const bool played = started && pictures.waitFor(5);
        conn.Stop(false, 1000);
        conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
        return played;
    }
    int64_t keyFramesReport() {
        ApiReply r = http();
        return r.json && r.doc.HasMember("key_frames") && r.doc["key_frames"].IsInt64() ? r.doc["key_frames"].GetInt64() : -1;
    }
    ApiReply http() { return toReply(http_->Get("/control/fast_start")); }
};

// Off: the viewer's play is notified but the encoder is not asked; on: each new viewer's play asks
// the arena's live encoder for a key frame, which the publishing thread passes on.
TEST_F(FastStartStream, ANewViewersPlayAsksTheArenasLiveEncoderForAKeyFrameWhenOn) {
    std::shared_ptr<sim::ArenaRoom> room = sim_->gameHost().findRoom(101);
    ASSERT_NE(room, nullptr);
    for (bool on : {false, true, true}) {
        ApiReply set = control("fast_start", on ? R"({"on":true})" : R"({"on":false})");
        ASSERT_EQ(set.ret(), 0) << set.body;
        const int64_t asked0 = room->liveKeyFramesAsked(), reported0 = keyFramesReport();
        const int64_t plays0 = http().doc["plays"].GetInt64();
        ASSERT_TRUE(watchOnce()) << "fast start " << on;
        EXPECT_GT(http().doc["plays"].GetInt64(), plays0) << "nginx notified the play";
        if (on) {
            EXPECT_EQ(keyFramesReport(), reported0 + 1);
            const auto end = std::chrono::steady_clock::now() + 20s;
            while (room->liveKeyFramesAsked() == asked0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(room->liveKeyFramesAsked(), asked0 + 1) << "the encoder was asked once";
        } else {
            EXPECT_EQ(keyFramesReport(), reported0);
            EXPECT_EQ(room->liveKeyFramesAsked(), asked0);
        }
    }
    EXPECT_EQ(control("fast_start", R"({"on":"yes"})").status, 400);
}

}  // namespace
}  // namespace simtest
