// The game stream's encoders: key frames on request, the bitrate re-targeted while running, AAC
// frames with a valid ADTS header.
#include <gtest/gtest.h>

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
