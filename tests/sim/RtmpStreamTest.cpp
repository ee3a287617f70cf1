// The live stream end to end: the simulator starts nginx with the RTMP module and publishes each
// open arena's fight; the streaming library's RtmpConnect plays it. Needs nginx and its RTMP module
// (nginx-light, libnginx-mod-rtmp); skipped when they are absent.
#include <atomic>
#include <condition_variable>

#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "NginxRunner.h"
#include "RtmpConnect.h"
#include "SimFixture.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

class Sink : public Ostrel::I_VideoRender, public Ostrel::I_AudioPlayer {
public:
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        ++videoFrames;
        width = out->width;
        height = out->height;
        // The floor's colour near the bottom left (the bottom middle carries the frame stamp).
        const uint8_t* p = out->data + size_t(700) * out->stride + 200 * 4;
        floor = {p[0], p[1], p[2]};
        cv.notify_all();
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(mu);
        audioBytes += out->length;
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    int videoFrames = 0, width = 0, height = 0;
    size_t audioBytes = 0;
    std::array<int, 3> floor{};
};

class RtmpStreamTest : public SimFixture {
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
};

TEST_F(RtmpStreamTest, ViewersPlayTheArenasFight) {
    std::string token = login("dev-v");
    ApiReply arenas = get("m=Arena&a=arena_list&deviceid=dev-v&gameid=1&logintoken=" + token);
    ASSERT_EQ(arenas.ret(), 0);
    std::string url = arenas.doc["arenas"][0]["live_url"].GetString();
    ASSERT_EQ(url.find("rtmp://127.0.0.1:" + std::to_string(sim_->endpoints().rtmp) + "/live/arena"), 0u) << url;

    Sink sink;
    Ostrel::FFMpegH264Decoder video(1280, 720, Ostrel::OUT_VIDEO_RGBA8888, 1);
    Ostrel::FFMpegAACDecoder audio(2, 44100, Ostrel::OUT_AUDIO_PCM_S16);
    Ostrel::RtmpConnect conn;
    conn.ResetDevices(static_cast<Ostrel::I_VideoRender*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioPlayer*>(&sink), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::ATTACH);
    Ostrel::RtmpConnect::Description d;
    d.url = url;
    // The publisher may still be connecting right after start: try for a few seconds.
    bool started = false;
    for (int i = 0; i < 10 && !started; ++i) started = conn.Start(d, nullptr, 3000) != 0;
    ASSERT_TRUE(started);
    {
        std::unique_lock<std::mutex> lock(sink.mu);
        ASSERT_TRUE(sink.cv.wait_for(lock, 10s, [&] { return sink.videoFrames >= 10 && sink.audioBytes > 44100; }))
            << sink.videoFrames << " frames, " << sink.audioBytes << " audio bytes";
        EXPECT_EQ(sink.width, 1280);
        EXPECT_EQ(sink.height, 720);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sink.floor[i], (std::array<int, 3>{70, 50, 40})[i], 12);
    }
    conn.Stop(false, 1000);
    conn.ResetDevices(static_cast<Ostrel::I_VideoDecoder*>(&video), Ostrel::RtmpConnect::DETACH);
    conn.ResetDevices(static_cast<Ostrel::I_AudioDecoder*>(&audio), Ostrel::RtmpConnect::DETACH);
}

TEST(NginxConfig, EverythingInTheFolderAndRootOnlyWhenRoot) {
    std::string c = sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, false);
    EXPECT_EQ(c.find("load_module /m/rtmp.so;"), 0u);
    EXPECT_EQ(c.find("user root;"), std::string::npos);
    EXPECT_NE(c.find("daemon off;"), std::string::npos);
    EXPECT_NE(c.find("error_log /tmp/x/error.log"), std::string::npos);
    EXPECT_NE(c.find("pid /tmp/x/nginx.pid;"), std::string::npos);
    EXPECT_NE(c.find("listen 127.0.0.1:1935;"), std::string::npos);
    EXPECT_NE(sim::NginxRunner::config("/m/rtmp.so", "/tmp/x", "127.0.0.1", 1935, true).find("user root;"), std::string::npos);
}

}  // namespace
}  // namespace simtest
