// The game stream's encoders: key frames on request, the bitrate re-targeted while running, the
// picture's colours kept on every thread count of the conversion, AAC frames with a valid ADTS header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "Canvas.h"
#include "Encoder.h"
#include "FightGame.h"

namespace simtest {
namespace {

class VideoEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::VideoEncoder::Settings s;
        s.kbps = 6000;
        s.gop = 1000;  // no key frame but the first unless asked
        std::string error;
        ASSERT_TRUE(enc.open(s, &error)) << error;
        game.startRound("A", true, "B", true, 0, 600);
    }
    // Encodes n frames of a running fight; returns the bytes and counts key frames.
    size_t encode(int n, int* keys = nullptr) {
        size_t bytes = 0;
        for (int i = 0; i < n; ++i) {
            game.tick();
            game.render(canvas);
            // Noise in a corner keeps the picture from compressing to nothing.
            for (int k = 0; k < 4000; ++k) canvas.data()[(rng() % (200 * 200)) * 4] = static_cast<uint8_t>(rng());
            enc.encode(canvas.data(), frame++, [&](const sim::EncodedPacket& p) {
                bytes += static_cast<size_t>(p.size);
                if (p.key && keys) ++*keys;
            });
        }
        return bytes;
    }
    sim::VideoEncoder enc;
    sim::FightGame game;
    sim::Canvas canvas{1280, 720};
    int64_t frame = 0;
    std::mt19937 rng{7};
};

TEST_F(VideoEncoderTest, KeyFrameComesOnRequestOnly) {
    int keys = 0;
    encode(1, &keys);
    EXPECT_EQ(keys, 1) << "the first frame";
    keys = 0;
    encode(20, &keys);
    EXPECT_EQ(keys, 0);
    enc.requestKeyFrame();
    encode(1, &keys);
    EXPECT_EQ(keys, 1);
}

TEST_F(VideoEncoderTest, BitrateIsRetargetedWhileRunning) {
    encode(30);
    size_t high = encode(60);
    enc.setBitrate(512);
    encode(30);  // the rate control settles
    size_t low = encode(60);
    EXPECT_EQ(enc.bitrate(), 512);
    EXPECT_LT(low * 2, high) << "high " << high << " low " << low;
}

// Bands of colour 8 rows high down the whole picture, so every slice of the conversion and every
// seam between slices (at any thread count) carries colours that must come back.
sim::Canvas Bands() {
    const sim::Rgba colours[] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {40, 50, 210, 255},
                                 {235, 235, 235, 255}, {20, 20, 20, 255}, {200, 180, 40, 255}, {120, 60, 160, 255}};
    sim::Canvas c(1280, 720);
    for (int y = 0; y < 720; y += 8) c.rect(0, y, 1280, 8, colours[(y / 8) % 7]);
    return c;
}

// One key frame through the encoder and libavcodec's decoder, back to RGBA.
std::vector<uint8_t> RoundTrip(const sim::Canvas& picture, int threads) {
    sim::VideoEncoder enc;
    sim::VideoEncoder::Settings s;
    s.kbps = 20000;
    s.threads = threads;
    std::string error;
    EXPECT_TRUE(enc.open(s, &error)) << error;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    dec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    EXPECT_EQ(avcodec_open2(dec, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* yuv = av_frame_alloc();
    std::vector<uint8_t> rgba;
    enc.encode(picture.data(), 0, [&](const sim::EncodedPacket& p) {
        pkt->data = const_cast<uint8_t*>(p.data);
        pkt->size = p.size;
        if (avcodec_send_packet(dec, pkt) != 0 || avcodec_receive_frame(dec, yuv) != 0) return;
        rgba.assign(size_t(yuv->width) * yuv->height * 4, 0);
        SwsContext* sws = sws_getContext(yuv->width, yuv->height, AVPixelFormat(yuv->format), yuv->width, yuv->height,
                                         AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* dst[1] = {rgba.data()};
        int dstStride[1] = {yuv->width * 4};
        sws_scale(sws, yuv->data, yuv->linesize, 0, yuv->height, dst, dstStride);
        sws_freeContext(sws);
    });
    av_frame_free(&yuv);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return rgba;
}

TEST(VideoEncoderColours, EveryRowKeepsItsColourOnEveryThreadCount) {
    const sim::Canvas picture = Bands();
    for (int threads : {1, 3, 4}) {
        const std::vector<uint8_t> out = RoundTrip(picture, threads);
        ASSERT_EQ(out.size(), size_t(1280) * 720 * 4) << threads << " threads: no picture came out";
        int worst = 0, worstRow = -1;
        // The middle rows of every band (its edges blur in the chroma of 4:2:0), across the width.
        for (int y = 0; y < 720; ++y) {
            if (y % 8 == 0 || y % 8 == 7) continue;
            for (int x = 0; x < 1280; x += 5)
                for (int ch = 0; ch < 3; ++ch) {
                    const size_t at = (size_t(y) * 1280 + x) * 4 + ch;
                    const int d = std::abs(int(out[at]) - int(picture.data()[at]));
                    if (d > worst) worst = d, worstRow = y;
                }
        }
        EXPECT_LE(worst, 8) << threads << " threads: off by " << worst << " at row " << worstRow;
    }
}

TEST(AudioEncoderTest, FramesOf1024SamplesWithAdtsHeaders) {
    sim::AudioEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.open(44100, 96, false, &error)) << error;
    EXPECT_EQ(enc.frameSize(), 1024);
    sim::FightGame g;
    std::vector<int16_t> pcm(1470 * 2);
    int packets = 0;
    for (int i = 0; i < 30; ++i) {
        g.synthAudio(pcm.data(), 1470, 44100);
        enc.encode(pcm.data(), 1470, [&](const sim::EncodedPacket& p) {
            ++packets;
            std::vector<uint8_t> a = sim::adtsWrap(p.data, p.size, 44100, 2);
            ASSERT_EQ(a.size(), static_cast<size_t>(p.size) + 7);
            EXPECT_EQ(a[0], 0xff);
            EXPECT_EQ(a[1] & 0xf0, 0xf0);
            EXPECT_EQ((a[2] >> 2) & 0xf, 4) << "44100 Hz";
            int len = ((a[3] & 3) << 11) | (a[4] << 3) | (a[5] >> 5);
            EXPECT_EQ(len, static_cast<int>(a.size()));
        });
    }
    // 30 frames of 1470 samples are 43 AAC frames, less the encoder's delay.
    EXPECT_GE(packets, 40);
    EXPECT_LE(packets, 43);
}

}  // namespace
}  // namespace simtest
