// Real H.264 (x264 through libavcodec) over the UDP game stream into the FFmpeg decoder, with a
// whole frame lost on the way: the client must skip to the next key frame, so the decoder is
// never fed a frame whose reference is missing, and the picture comes back.
#include <gtest/gtest.h>

#include <atomic>

#include "CollectingSinks.h"
#include "FFMpegH264Decoder.h"
#include "GsTestPeers.h"
#include "MediaClip.h"
#include "gs/GsCodec.h"
#include "net/ByteIo.h"

using namespace Ostrel;
using namespace Ostrel::server;
using namespace prototest;

namespace {

// Forwards to the real decoder and remembers every refusal.
class CheckedDecoder : public I_VideoDecoder {
public:
    CheckedDecoder() : real_(320, 240, OUT_VIDEO_RGBA8888, 1) {}
    bool IsValid() const override { return real_.IsValid(); }
    bool SetConfig(const uint8_t* c, size_t n) override { return real_.SetConfig(c, n); }
    bool Decode(const uint8_t* d, size_t n, int64_t pts, I_VideoRender* sink) override {
        fed.fetch_add(1);
        const bool ok = real_.Decode(d, n, pts, sink);
        if (!ok) refused.fetch_add(1);
        return ok;
    }
    void Flush() override { real_.Flush(); }
    std::atomic<int> fed{0}, refused{0};

private:
    FFMpegH264Decoder real_;
};

}  // namespace

TEST(GsRealVideo, LostFrameSkipsToTheNextKeyFrameAndThePictureComesBack) {
    ostrel_test::VideoClipSpec spec;
    spec.frames = 30;
    spec.gop = 10;
    spec.paint = [](int x, int y, int i) {
        return ostrel_test::Rgb{uint8_t(x * 3 + i * 9), uint8_t(y * 5 - i * 4),
                                uint8_t((x ^ y) + i)};
    };
    ostrel_test::EncodedClip clip;
    ASSERT_TRUE(ostrel_test::EncodeH264(spec, &clip));
    ASSERT_EQ(clip.units.size(), 30u);
    ASSERT_TRUE(clip.units[0].key);
    ASSERT_TRUE(clip.units[10].key);
    ASSERT_FALSE(clip.units[5].key);

    GsHandler handler;
    GsServer server;
    ASSERT_TRUE(server.Start(GsServer::Options{}, &handler));
    // Drop every datagram of video frame 5 (frame id at byte 16 of a media datagram).
    server.SetDatagramFilter([](bool outgoing, const uint8_t* d, size_t n) {
        return !(outgoing && n > 20 && d[3] == gs::kUdpVideo && net::GetU32(d + 16) == 5);
    });
    RecordingGsNotify notify;
    CheckedDecoder decoder;
    ASSERT_TRUE(decoder.IsValid());
    ostrel_test::CollectingVideo video;
    GsConnect client;
    ASSERT_EQ(client.ResetDevices(&decoder, GsConnect::ATTACH), 0);
    ASSERT_EQ(client.ResetDevices(static_cast<I_VideoRender*>(&video), GsConnect::ATTACH), 0);
    GsConnect::Description d;
    d.host = "127.0.0.1";
    d.port = d.udpPort = server.Port();
    d.battleId = 900;
    d.loginToken = "good-token";
    ASSERT_NE(client.Start(d, &notify, 3000), 0);
    ASSERT_TRUE(handler.w.WaitFor([&] { return !handler.ready.empty(); }));
    const GsSessionId s = handler.ready[0];

    for (size_t i = 0; i < clip.units.size(); ++i) {
        const auto& u = clip.units[i];
        ASSERT_TRUE(
            server.SendVideo(s, u.data.data(), u.data.size(), u.key, GsServer::CaptureClockUs()));
        // The frame clock of a game (faster than real time); a burst would overflow the decoder
        // queue, which the client also answers by skipping to a key frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 6) {
            // Frame 6 reveals the gap; the request reaches the server before frame 10 is sent.
            ASSERT_TRUE(PollUntil([&] { return handler.keyRequests > 0; }));
        }
    }
    // Frames 0-4 and 10-29 reach the decoder; 5 was lost, 6-9 cannot be decoded without it.
    ASSERT_TRUE(PollUntil([&] { return decoder.fed == 25; })) << decoder.fed;
    EXPECT_TRUE(video.waitFrames(25, 5000)) << video.frames();
    EXPECT_EQ(decoder.refused, 0);
    EXPECT_EQ(video.width(), 320);
    client.Stop(false, 0);
    EXPECT_EQ(decoder.fed, 25) << "nothing else after the last frame";
}
