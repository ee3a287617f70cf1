// The frame stamp: drawn into the game's pictures, read back exactly from raw frames, from scaled
// and bottom-up read-backs, and from frames that went through H.264 at the game server's lowest
// bitrate, the lowest a client asks for and a high one; a damaged stamp is refused rather than
// misread.
#include <gtest/gtest.h>

#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Canvas.h"
#include "Encoder.h"
#include "FightGame.h"
#include "FrameStamp.h"

namespace simtest {
namespace {

constexpr int kW = 1280, kH = 720;

bool Same(const stamp::FrameStamp& a, const stamp::FrameStamp& b) {
    return a.captureUs == b.captureUs && a.padSeq[0] == b.padSeq[0] && a.padSeq[1] == b.padSeq[1];
}

// A fight picture with the stamp drawn in.
sim::Canvas StampedFight(sim::FightGame& game, const stamp::FrameStamp& s) {
    sim::Canvas c(kW, kH);
    game.tick();
    game.render(c);
    stamp::Draw(c.data(), kW * 4, kW, kH, s);
    return c;
}

TEST(FrameStampTest, RawFramesReadBackExactly) {
    const stamp::FrameStamp cases[] = {
        {0u, {0, 0}},
        {0xffffffffu, {0xffff, 0xffff}},
        {0x80000001u, {1, 0x8000}},
        {123456789u, {4242, 77}},
        {123456789u, {4242, 77}, true},
        {0xffffffffu, {0xffff, 0xffff}, true},
    };
    sim::FightGame game;
    game.startRound("A", true, "B", true, 0, 600);
    for (const auto& s : cases) {
        sim::Canvas c = StampedFight(game, s);
        stamp::FrameStamp got;
        ASSERT_TRUE(stamp::ReadFrame(c.data(), kW * 4, kW, kH, &got)) << s.captureUs;
        EXPECT_TRUE(Same(got, s)) << s.captureUs << " read as " << got.captureUs;
        EXPECT_EQ(got.flash, s.flash) << s.captureUs;
    }
}

TEST(FrameStampTest, ScaledAndBottomUpReadBacks) {
    const stamp::FrameStamp s{987654321u, {31, 65000}};
    sim::Canvas c(kW, kH);
    c.fill({40, 90, 160, 255});
    stamp::Draw(c.data(), kW * 4, kW, kH, s);
    const stamp::Rect r = stamp::Place(kW, kH);
    EXPECT_EQ(r.w, stamp::kWidth);
    EXPECT_EQ(r.x % stamp::kCell, 0) << "cells on the encoder's block grid";
    EXPECT_EQ(r.y % stamp::kCell, 0);
    EXPECT_EQ(r.y + r.h, kH - stamp::kBottomMargin) << "clear of the screens' bottom strip";
    EXPECT_LE(r.x + r.w, 1090) << "clear of the live screen's right column";
    EXPECT_GE(r.x, kW / 2) << "in a corner, off the middle of the fight";
    // The rectangle at 1.5 times the size (a 1920-wide window), nearest-neighbour, and flipped.
    for (bool flip : {false, true}) {
        const int w = r.w * 3 / 2, h = r.h * 3 / 2;
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* src = c.data() + (size_t(r.y + y * 2 / 3) * kW + r.x + x * 2 / 3) * 4;
                const int row = flip ? h - 1 - y : y;
                std::copy(src, src + 4, px.data() + (size_t(row) * w + x) * 4);
            }
        stamp::FrameStamp got;
        ASSERT_TRUE(stamp::Read(px.data(), w * 4, w, h, flip, &got)) << "flip " << flip;
        EXPECT_TRUE(Same(got, s));
    }
}

TEST(FrameStampTest, DamagedOrMissingStampIsRefused) {
    const stamp::FrameStamp s{55555u, {1, 2}};
    sim::Canvas c(kW, kH);
    c.fill({128, 128, 128, 255});
    stamp::FrameStamp got;
    EXPECT_FALSE(stamp::ReadFrame(c.data(), kW * 4, kW, kH, &got)) << "a plain picture has no stamp";
    stamp::Draw(c.data(), kW * 4, kW, kH, s);
    ASSERT_TRUE(stamp::ReadFrame(c.data(), kW * 4, kW, kH, &got));
    // Flip one data cell (row 1, column 5): the check must catch it.
    const stamp::Rect r = stamp::Place(kW, kH);
    const int cx = r.x + 5 * stamp::kCell, cy = r.y + 1 * stamp::kCell;
    const int mid = stamp::kCell / 2;
    const uint8_t v = c.data()[(size_t(cy + mid) * kW + cx + mid) * 4] ? 0 : 255;
    c.rect(cx, cy, stamp::kCell, stamp::kCell, {v, v, v, 255});
    EXPECT_FALSE(stamp::ReadFrame(c.data(), kW * 4, kW, kH, &got));
}

TEST(FrameStampTest, UnwrapGivesTheFullTime) {
    const int64_t now = (int64_t(7) << 32) + 1000;
    EXPECT_EQ(stamp::Unwrap(static_cast<uint32_t>(now - 500), now), now - 500);
    // Captured just before the 32-bit counter wrapped.
    EXPECT_EQ(stamp::Unwrap(0xfffffff0u, now), (int64_t(7) << 32) - 16);
}

// Encodes stamped fight frames at a bitrate, decodes them with libavcodec and reads every stamp.
int ReadThroughH264(int kbps, int frames) {
    sim::VideoEncoder enc;
    sim::VideoEncoder::Settings set;
    set.kbps = kbps;
    std::string error;
    if (!enc.open(set, &error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    dec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    EXPECT_EQ(avcodec_open2(dec, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* yuv = av_frame_alloc();
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    SwsContext* sws = nullptr;
    sim::FightGame game;
    game.startRound("A", true, "B", true, 0, 600);
    std::mt19937 rng(3);
    std::vector<stamp::FrameStamp> sent;
    int matched = 0, decoded = 0;
    for (int i = 0; i < frames; ++i) {
        stamp::FrameStamp s{static_cast<uint32_t>(rng()), {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())}};
        sent.push_back(s);
        sim::Canvas c = StampedFight(game, s);
        // Noise over the whole picture makes the rate control starve every block, the stamp's too.
        for (int k = 0; k < 20000; ++k) c.data()[(rng() % (kW * kH)) * 4 + rng() % 3] = static_cast<uint8_t>(rng());
        stamp::Draw(c.data(), kW * 4, kW, kH, s);
        enc.encode(c.data(), i, [&](const sim::EncodedPacket& p) {
            pkt->data = const_cast<uint8_t*>(p.data);
            pkt->size = p.size;
            if (avcodec_send_packet(dec, pkt) != 0) return;
            while (avcodec_receive_frame(dec, yuv) == 0) {
                sws = sws_getCachedContext(sws, yuv->width, yuv->height, AVPixelFormat(yuv->format), kW, kH,
                                           AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* dst[1] = {rgba.data()};
                int dstStride[1] = {kW * 4};
                sws_scale(sws, yuv->data, yuv->linesize, 0, yuv->height, dst, dstStride);
                stamp::FrameStamp got;
                // Zero latency: the picture that comes out is the one just sent.
                if (stamp::ReadFrame(rgba.data(), kW * 4, kW, kH, &got) && Same(got, sent[size_t(decoded)])) ++matched;
                ++decoded;
            }
        });
    }
    EXPECT_EQ(decoded, frames);
    sws_freeContext(sws);
    av_frame_free(&yuv);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return matched;
}

TEST(FrameStampTest, SurvivesH264AtTheLowestBitratesAndAHighOne) {
    // 256: the game server's floor; 512: the lowest bitrate a client asks for.
    for (int kbps : {256, 512, 6000}) {
        const int frames = 90;
        EXPECT_EQ(ReadThroughH264(kbps, frames), frames) << kbps << " kbit/s";
    }
}

}  // namespace
}  // namespace simtest
