/*
 * Checks the H.264 and AAC decoders from encoded clip to delivered output, and that the platform
 * decoders refuse to work. Clips are generated in each test with a known colour or tone, fed unit
 * by unit to a decoder, and read back from a recording sink. Frames are expected during the Decode
 * call itself, so the tests compare counts straight after it and never wait. Streams whose
 * parameters travel out of band need SetConfig before the first unit. Colours, levels and pitch
 * are compared with tolerances, since encoding and conversion are lossy, while sizes, strides and
 * formats must match exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "AndroidKit.h"
#include "CollectingSinks.h"
#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "MediaClip.h"

using namespace Ostrel;
using namespace ostrel_test;

namespace {

// Alpha must be exactly 255: it does not come from the video, so it has no coding loss to allow
// for.
void expectNear(const uint8_t rgba[4], Rgb want, int tolerance) {
    EXPECT_NEAR(rgba[0], want.r, tolerance);
    EXPECT_NEAR(rgba[1], want.g, tolerance);
    EXPECT_NEAR(rgba[2], want.b, tolerance);
    EXPECT_EQ(rgba[3], 255);
}

// Left half one colour, right half another: shows both colour and geometry of the scaled output.
constexpr Rgb kLeft{200, 40, 40};
constexpr Rgb kRight{30, 90, 220};
// Ignores the row and the frame index, so all frames of a clip look alike and a probe gives the
// same colour whichever frame it came from.
Rgb splitPainter(int x, int, int, int width) { return x < width / 2 ? kLeft : kRight; }

}  // namespace

// ---- H.264 -------------------------------------------------------------------------------------

struct BadVideoArgs {
    // The type is a plain int so that the table can hold values such as 0 and 6 that the decoder
    // must refuse; the test casts it.
    int width, height, type;
    unsigned threads;
};

class H264DecoderArgs : public ::testing::TestWithParam<BadVideoArgs> {};

// A decoder built from bad arguments must still take calls and answer false. SetConfig(nullptr, 0)
// is a real check here, because a valid decoder accepts that same call as a restart.
TEST_P(H264DecoderArgs, InvalidArgumentsGiveAnInvalidDecoder) {
    const BadVideoArgs a = GetParam();
    FFMpegH264Decoder decoder(a.width, a.height, static_cast<OutVideoType>(a.type), a.threads);
    EXPECT_FALSE(decoder.IsValid());
    const uint8_t unit[8] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
    CollectingVideo sink;
    EXPECT_FALSE(decoder.Decode(unit, sizeof unit, 0, &sink));
    EXPECT_FALSE(decoder.SetConfig(nullptr, 0));
    EXPECT_EQ(sink.frames(), 0);
}

// Each row spoils one argument and keeps the rest usable: a zero width, a zero height, an odd
// width, a width of 8192, two unknown types and 17 threads. A failure therefore points at one
// check.
INSTANTIATE_TEST_SUITE_P(Table, H264DecoderArgs,
                         ::testing::Values(BadVideoArgs{0, 720, OUT_VIDEO_RGBA8888, 2},
                                           BadVideoArgs{1280, 0, OUT_VIDEO_RGBA8888, 2},
                                           BadVideoArgs{1281, 720, OUT_VIDEO_RGBA8888, 2},
                                           BadVideoArgs{8192, 720, OUT_VIDEO_RGBA8888, 2},
                                           BadVideoArgs{1280, 720, 0, 2},
                                           BadVideoArgs{1280, 720, 6, 2},
                                           BadVideoArgs{1280, 720, OUT_VIDEO_RGBA8888, 17}));

struct ScaleCase {
    int srcW, srcH, outW, outH;
    unsigned threads;
    OutVideoType type;
};

class H264DecoderScale : public ::testing::TestWithParam<ScaleCase> {};

// Every unit gives its frame back before Decode returns (no frame-thread delay), at the asked size,
// in the asked byte order with the painted colours where they were painted, always in the same buffer.
TEST_P(H264DecoderScale, DeliversEachFrameAtOnceInTheAskedSize) {
    const ScaleCase c = GetParam();
    VideoClipSpec spec;
    spec.width = c.srcW;
    spec.height = c.srcH;
    spec.frames = 8;
    // The split is placed by the source width. Scaling keeps it in the middle, so the expected
    // colours do not depend on the output size.
    spec.paint = [w = c.srcW](int x, int y, int i) { return splitPainter(x, y, i, w); };
    EncodedClip clip;
    ASSERT_TRUE(EncodeH264(spec, &clip));
    ASSERT_EQ(clip.units.size(), 8u);

    FFMpegH264Decoder decoder(c.outW, c.outH, c.type, c.threads);
    ASSERT_TRUE(decoder.IsValid());
    // Quarter points at mid height, (320, 360) and (960, 360) for 1280 x 720, stay well away from
    // the split, where scaling and shared chroma blend the two colours.
    CollectingVideo sink({{c.outW / 4, c.outH / 2}, {c.outW * 3 / 4, c.outH / 2}});
    for (size_t i = 0; i < clip.units.size(); ++i) {
        ASSERT_TRUE(decoder.Decode(clip.units[i].data.data(), clip.units[i].data.size(), clip.units[i].ptsUs, &sink));
        // Checked inside the loop, so a decoder that holds back one frame fails at unit 0 instead
        // of merely ending one short.
        ASSERT_EQ(sink.frames(), static_cast<int>(i + 1)) << "unit " << i << " held back";
    }
    EXPECT_EQ(sink.width(), c.outW);
    EXPECT_EQ(sink.height(), c.outH);
    EXPECT_EQ(sink.stride(), c.outW * 4);
    // Rows are packed, without padding: 1280 x 720 gives 1280 * 720 * 4 = 3686400 bytes.
    EXPECT_EQ(sink.length(), static_cast<unsigned>(c.outW * c.outH * 4));
    EXPECT_EQ(sink.format(), c.type);
    EXPECT_EQ(sink.lastPts(), clip.units.back().ptsUs);
    EXPECT_FALSE(sink.bufferMoved());
    // Samples back in R G B A order.
    auto sample = [&sink, &c](int i, uint8_t px[4]) {
        sink.sample(i, px);
        // Swapping bytes 0 and 2 turns B G R A into R G B A, so both orders are compared with the
        // same colours.
        if (c.type == OUT_VIDEO_BGRA8888) std::swap(px[0], px[2]);
    };
    uint8_t px[4];
    sample(0, px);
    expectNear(px, kLeft, 10);
    sample(1, px);
    expectNear(px, kRight, 10);
}

// Covers enlarging, shrinking and unchanged sizes, both byte orders, and 1, 2 and 4 threads; the
// frame must come out at once with several threads too.
INSTANTIATE_TEST_SUITE_P(Table, H264DecoderScale,
                         ::testing::Values(ScaleCase{320, 240, 1280, 720, 2, OUT_VIDEO_RGBA8888},
                                           ScaleCase{1280, 720, 1280, 720, 1, OUT_VIDEO_RGBA8888},
                                           ScaleCase{1280, 720, 640, 360, 4, OUT_VIDEO_RGBA8888},
                                           ScaleCase{1280, 720, 1280, 720, 2, OUT_VIDEO_BGRA8888},
                                           ScaleCase{320, 240, 640, 360, 1, OUT_VIDEO_BGRA8888}));

// Planes: one block of Y, U and V (BT.601 limited range) in the lent memory, at the asked size, with
// the painted colours' values where they were painted.
class PlaneSink : public Ostrel::I_VideoRender {
public:
    // A full-size Y plane plus two quarter-size chroma planes make 3/2 bytes per pixel: 1382400
    // for 1280 x 720. Width and height must be even for the planes to add up.
    PlaneSink(int w, int h) : memory(size_t(w) * size_t(h) * 3 / 2, 0), width(w) {}
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    // Lends the same block for each frame, so after several frames it holds the last one. The
    // stride handed back is that of the Y plane; the test expects chroma rows of half that.
    uint8_t* AcquireVideoBuffer(int format, int w, int, int* stride) override {
        if (format != OUT_VIDEO_I420) return nullptr;
        *stride = w;
        return memory.data();
    }
    // Keeps the descriptor, not the pixels; the test reads those from the lent memory.
    void RenderVideo(Video_DATA_OUT* out) override {
        ++frames;
        last = *out;
    }
    std::vector<uint8_t> memory;
    int width;
    int frames = 0;
    Video_DATA_OUT last{};
};

TEST(H264DecoderPlanes, DeliversI420IntoTheLentMemory) {
    struct Case {
        int srcW, srcH, outW, outH;
    };
    // One case at the source size and one enlarged, so planes are checked both with and without
    // scaling.
    for (const Case c : {Case{1280, 720, 1280, 720}, Case{320, 240, 640, 360}}) {
        VideoClipSpec spec;
        spec.width = c.srcW;
        spec.height = c.srcH;
        spec.frames = 3;
        spec.paint = [w = c.srcW](int x, int y, int i) { return splitPainter(x, y, i, w); };
        EncodedClip clip;
        ASSERT_TRUE(EncodeH264(spec, &clip));
        FFMpegH264Decoder decoder(c.outW, c.outH, OUT_VIDEO_I420, 1);
        ASSERT_TRUE(decoder.IsValid());
        PlaneSink sink(c.outW, c.outH);
        for (const auto& unit : clip.units) ASSERT_TRUE(decoder.Decode(unit.data.data(), unit.data.size(), unit.ptsUs, &sink));
        ASSERT_EQ(sink.frames, 3);
        EXPECT_EQ(sink.last.format, OUT_VIDEO_I420);
        // Equal addresses show that the frame was written into the lent block and not merely
        // copied out of a buffer of the decoder's.
        EXPECT_EQ(sink.last.data, sink.memory.data());
        EXPECT_EQ(sink.last.stride, c.outW);
        EXPECT_EQ(sink.last.length, unsigned(c.outW * c.outH * 3 / 2));
        const uint8_t* y = sink.memory.data();
        // The planes follow each other without gaps. For 1280 x 720, U starts at byte 921600 and V
        // at 921600 + 640 * 360 = 1152000.
        const uint8_t* u = y + size_t(c.outW) * c.outH;
        const uint8_t* v = u + size_t(c.outW / 2) * (c.outH / 2);
        for (const auto& [x, colour] : {std::pair<int, Rgb>{c.outW / 4, kLeft}, {c.outW * 3 / 4, kRight}}) {
            const int row = c.outH / 2;
            // Integer BT.601 with 8 fraction bits, 128 added for rounding. For kLeft (200, 40,
            // 40): Y = (19488 >> 8) + 16 = 92, U = (-5952 >> 8) + 128 = 104 and V = (18048 >> 8) +
            // 128 = 198.
            const int wantY = ((66 * colour.r + 129 * colour.g + 25 * colour.b + 128) >> 8) + 16;
            const int wantU = ((-38 * colour.r - 74 * colour.g + 112 * colour.b + 128) >> 8) + 128;
            const int wantV = ((112 * colour.r - 94 * colour.g - 18 * colour.b + 128) >> 8) + 128;
            EXPECT_NEAR(y[size_t(row) * c.outW + x], wantY, 8) << c.outW << " x " << x;
            // Chroma has half the resolution both ways: row 360, x 320 is read at 180 * 640 + 160.
            // These checks tell the halves apart, because the luma of the two colours is nearly
            // equal (92 and 91) while U is 104 against 194.
            EXPECT_NEAR(u[size_t(row / 2) * (c.outW / 2) + x / 2], wantU, 8) << c.outW << " x " << x;
            EXPECT_NEAR(v[size_t(row / 2) * (c.outW / 2) + x / 2], wantV, 8) << c.outW << " x " << x;
        }
    }
}

// A sink that lends memory for the frame (rows padded) gets every frame written there, in its rows,
// with the decoder's own buffer left alone; one that lends memory too small for a row does not.
class LendingVideo : public CollectingVideo {
public:
    LendingVideo(int width, int height, int stride)
        : CollectingVideo({{width / 4, height / 2}, {width * 3 / 4, height / 2}}), m_stride(stride),
          m_memory(size_t(stride) * size_t(height), 0) {}
    uint8_t* AcquireVideoBuffer(int format, int width, int height, int* stride) override {
        ++acquired;
        lastFormat = format;
        // A row needs width * 4 bytes and all rows must fit in the block. Returning null declines
        // the loan without touching *stride, and the decoder then has to use its own buffer.
        if (width * 4 > m_stride || size_t(m_stride) * size_t(height) > m_memory.size()) return nullptr;
        *stride = m_stride;
        return m_memory.data();
    }
    void RenderVideo(Video_DATA_OUT* out) override {
        // Compares addresses before passing the frame on, so the base class still records and
        // samples it wherever it lies.
        if (out->data == m_memory.data()) ++intoLent;
        CollectingVideo::RenderVideo(out);
    }
    const uint8_t* memory() const { return m_memory.data(); }
    int acquired = 0, intoLent = 0, lastFormat = -1;

private:
    // The stride on offer. The base class has its own private field of this name with the stride
    // of the delivered frame, and stride() returns that one; comparing the two shows whether the
    // loan was used.
    int m_stride;
    std::vector<uint8_t> m_memory;
};

TEST(H264Decoder, WritesStraightIntoMemoryTheSinkLends) {
    VideoClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 4;
    spec.paint = [](int x, int y, int i) { return splitPainter(x, y, i, 320); };
    EncodedClip clip;
    ASSERT_TRUE(EncodeH264(spec, &clip));
    // At 320 pixels a row takes 1280 bytes: an exact fit, 64 bytes of padding, and 4 bytes too
    // few, which the sink declines.
    const struct {
        int stride;
        bool lent;
    } cases[] = {{320 * 4, true}, {320 * 4 + 64, true}, {320 * 4 - 4, false}};
    for (const auto& c : cases) {
        // A new decoder and sink for each stride, so counts start at zero and no buffer choice
        // carries over from the case before.
        FFMpegH264Decoder decoder(320, 240, OUT_VIDEO_BGRA8888, 1);
        LendingVideo sink(320, 240, c.stride);
        for (const EncodedUnit& unit : clip.units)
            ASSERT_TRUE(decoder.Decode(unit.data.data(), unit.data.size(), unit.ptsUs, &sink)) << c.stride;
        EXPECT_EQ(sink.frames(), 4);
        // Holds for the declined case too: a refusal does not stop the decoder from asking again
        // at the next frame.
        EXPECT_EQ(sink.acquired, 4) << "asked once a frame";
        EXPECT_EQ(sink.lastFormat, OUT_VIDEO_BGRA8888);
        EXPECT_EQ(sink.intoLent, c.lent ? 4 : 0) << c.stride;
        EXPECT_EQ(sink.stride(), c.lent ? c.stride : 320 * 4);
        // The length includes row padding: 1344 * 240 = 322560 for the padded case.
        EXPECT_EQ(sink.length(), static_cast<unsigned>(sink.stride() * 240));
        uint8_t px[4];
        sink.sample(0, px);
        std::swap(px[0], px[2]);
        expectNear(px, kLeft, 10);
        sink.sample(1, px);
        std::swap(px[0], px[2]);
        expectNear(px, kRight, 10);
        if (c.lent) {
            // In the lent rows: the right half's colour at the start of the last row's right half.
            const uint8_t* row = sink.memory() + size_t(239) * size_t(c.stride) + 300 * 4;
            // Column 300 of row 239 is at byte 239 * 1344 + 1200 = 322416 in the padded block.
            // Rows written without padding would end at 307200 and leave zeros here. The order is
            // BGRA, so red is byte 2 and blue byte 0.
            EXPECT_NEAR(row[2], kRight.r, 10);
            EXPECT_NEAR(row[0], kRight.b, 10);
        }
    }
}

// With SPS/PPS only out of band, nothing decodes until the configuration is given.
TEST(H264Decoder, OutOfBandConfigurationIsNeededAndUsed) {
    VideoClipSpec spec;
    spec.globalHeader = true;
    spec.frames = 4;
    EncodedClip clip;
    ASSERT_TRUE(EncodeH264(spec, &clip));
    ASSERT_FALSE(clip.config.empty());

    FFMpegH264Decoder bare(1280, 720, OUT_VIDEO_RGBA8888, 2);
    CollectingVideo bareSink;
    // The return value is left open; what counts is that no frame comes out.
    for (const EncodedUnit& u : clip.units) bare.Decode(u.data.data(), u.data.size(), u.ptsUs, &bareSink);
    EXPECT_EQ(bareSink.frames(), 0);

    // A separate decoder, so that the failed attempts above cannot influence this result.
    FFMpegH264Decoder configured(1280, 720, OUT_VIDEO_RGBA8888, 2);
    ASSERT_TRUE(configured.SetConfig(clip.config.data(), clip.config.size()));
    CollectingVideo sink({{640, 360}});
    for (const EncodedUnit& u : clip.units) EXPECT_TRUE(configured.Decode(u.data.data(), u.data.size(), u.ptsUs, &sink));
    EXPECT_EQ(sink.frames(), 4);
    uint8_t px[4];
    sink.sample(0, px);
    expectNear(px, spec.colour, 10);
}

// Garbage and absurd input are refused without delivering anything; the decoder recovers with the
// next key frame. A null sink still advances the reference state.
TEST(H264Decoder, RejectsBadInputAndRecovers) {
    VideoClipSpec spec;
    spec.frames = 3;
    EncodedClip clip;
    ASSERT_TRUE(EncodeH264(spec, &clip));
    FFMpegH264Decoder decoder(1280, 720, OUT_VIDEO_RGBA8888, 2);
    CollectingVideo sink({{100, 100}});

    // Three refusals: a null pointer with a length, a real pointer with length 0, and a claimed 64
    // MiB. The unit is far smaller than that, so the length has to be refused before any data is
    // read.
    EXPECT_FALSE(decoder.Decode(nullptr, 10, 0, &sink));
    EXPECT_FALSE(decoder.Decode(clip.units[0].data.data(), 0, 0, &sink));
    EXPECT_FALSE(decoder.Decode(clip.units[0].data.data(), size_t(64) << 20, 0, &sink));
    std::vector<uint8_t> garbage(4000);
    // A fixed seed repeats the same bytes on each run with the same C library.
    srand(7);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(rand());
    // Decode may return either value for noise; only a delivered frame would be wrong.
    decoder.Decode(garbage.data(), garbage.size(), 0, &sink);
    EXPECT_EQ(sink.frames(), 0);
    std::vector<uint8_t> bigConfig(100 * 1024, 1);
    EXPECT_FALSE(decoder.SetConfig(bigConfig.data(), bigConfig.size()));

    ASSERT_TRUE(decoder.SetConfig(nullptr, 0));  // a fresh start, in-band parameters only
    EXPECT_TRUE(decoder.Decode(clip.units[0].data.data(), clip.units[0].data.size(), 0, nullptr));
    EXPECT_EQ(sink.frames(), 0);
    // Unit 0 went to the null sink, so delivery starts at unit 1 and three units give two frames.
    // Feeding unit 0 again would hide a null-sink call that skipped the decoding.
    for (size_t i = 1; i < clip.units.size(); ++i)
        EXPECT_TRUE(decoder.Decode(clip.units[i].data.data(), clip.units[i].data.size(), clip.units[i].ptsUs, &sink));
    EXPECT_EQ(sink.frames(), 2);
    uint8_t px[4];
    sink.sample(0, px);
    expectNear(px, spec.colour, 10);
}

// ---- AAC ---------------------------------------------------------------------------------------

struct BadAudioArgs {
    int channels, rate, type;
};

class AacDecoderArgs : public ::testing::TestWithParam<BadAudioArgs> {};

// As with video, a refused construction must leave an object that answers false and delivers
// nothing.
TEST_P(AacDecoderArgs, InvalidArgumentsGiveAnInvalidDecoder) {
    const BadAudioArgs a = GetParam();
    FFMpegAACDecoder decoder(a.channels, a.rate, static_cast<OutAudioType>(a.type));
    EXPECT_FALSE(decoder.IsValid());
    const uint8_t unit[4] = {0x21, 0x10, 0x04, 0x60};
    CollectingAudio sink;
    EXPECT_FALSE(decoder.Decode(unit, sizeof unit, 0, &sink));
    EXPECT_EQ(sink.chunks(), 0);
}

// One bad value per row: 0 or 3 channels, rates of 7999 and 192001, or type 0.
INSTANTIATE_TEST_SUITE_P(Table, AacDecoderArgs,
                         ::testing::Values(BadAudioArgs{0, 44100, OUT_AUDIO_PCM_S16}, BadAudioArgs{3, 44100, OUT_AUDIO_PCM_S16},
                                           BadAudioArgs{2, 7999, OUT_AUDIO_PCM_S16}, BadAudioArgs{2, 192001, OUT_AUDIO_PCM_S16},
                                           BadAudioArgs{2, 44100, 0}));

// The adts flag chooses where the stream's parameters travel: in a header on each frame, or in a
// separate configuration.
struct AudioCase {
    int inRate, inChannels, outRate, outChannels;
    bool adts;
};

class AacDecoderConvert : public ::testing::TestWithParam<AudioCase> {};

// Whatever the stream carries, the sink gets interleaved s16 at the asked rate and channel count,
// with the tone's pitch and level kept.
TEST_P(AacDecoderConvert, DeliversTheToneAtTheAskedFormat) {
    const AudioCase c = GetParam();
    constexpr int kFrames = 60;  // 1024 samples each
    EncodedClip clip;
    ASSERT_TRUE(EncodeAacSine(c.inRate, c.inChannels, 440.0, kFrames, c.adts, &clip));
    FFMpegAACDecoder decoder(c.outChannels, c.outRate, OUT_AUDIO_PCM_S16);
    ASSERT_TRUE(decoder.IsValid());
    // Raw AAC units do not carry their rate and channel layout, so the configuration must come
    // before the first unit. ADTS headers do, and that case checks that no SetConfig is needed.
    if (!c.adts) {
        ASSERT_TRUE(decoder.SetConfig(clip.config.data(), clip.config.size()));
    }
    CollectingAudio sink;
    for (const EncodedUnit& u : clip.units) EXPECT_TRUE(decoder.Decode(u.data.data(), u.data.size(), u.ptsUs, &sink));

    EXPECT_EQ(sink.channels(), c.outChannels);
    EXPECT_EQ(sink.rate(), c.outRate);
    EXPECT_EQ(sink.format(), OUT_AUDIO_PCM_S16);
    EXPECT_FALSE(sink.lengthMismatch());
    // Based on the units actually encoded, not on kFrames. Sixty units from 48000 to 44100 Hz give
    // 60 * 1024 * 44100 / 48000 = 56448 frames; the 5 % leaves room for samples held back at the
    // ends.
    const double expectedFrames = double(clip.units.size()) * 1024 * c.outRate / c.inRate;
    EXPECT_NEAR(double(sink.frames()), expectedFrames, expectedFrames * 0.05);
    // Catches output that is labelled with the new rate but not resampled: a 48000 Hz tone counted
    // at 44100 Hz would read about 404 Hz.
    EXPECT_NEAR(sink.frequency(), 440.0, 5.0);
    EXPECT_GT(sink.rms(), 8000.0);  // a 0.5 full-scale sine: about 11600
    // The sine peaks near 16384, so this bound leaves room for coding overshoot but not for a mix
    // that doubles the level.
    EXPECT_LT(sink.peak(), 20000);
}

// Stereo with a rate change, mono spread to stereo, stereo mixed down to mono, and ADTS with
// nothing to convert.
INSTANTIATE_TEST_SUITE_P(Table, AacDecoderConvert,
                         ::testing::Values(AudioCase{48000, 2, 44100, 2, false}, AudioCase{44100, 1, 48000, 2, false},
                                           AudioCase{44100, 2, 44100, 1, false}, AudioCase{44100, 2, 44100, 2, true}));

TEST(AacDecoder, RejectsBadInputAndRecovers) {
    EncodedClip clip;
    ASSERT_TRUE(EncodeAacSine(44100, 2, 440.0, 20, false, &clip));
    FFMpegAACDecoder decoder(2, 44100, OUT_AUDIO_PCM_S16);
    CollectingAudio sink;
    std::vector<uint8_t> bigConfig(4096, 0x12);
    EXPECT_FALSE(decoder.SetConfig(bigConfig.data(), bigConfig.size()));
    EXPECT_FALSE(decoder.Decode(nullptr, 4, 0, &sink));
    // The claimed 2 MiB is far more than the unit holds, so it must be refused on its length
    // alone.
    EXPECT_FALSE(decoder.Decode(clip.units[0].data.data(), size_t(2) << 20, 0, &sink));
    ASSERT_TRUE(decoder.SetConfig(clip.config.data(), clip.config.size()));
    std::vector<uint8_t> garbage(300, 0xA5);
    decoder.Decode(garbage.data(), garbage.size(), 0, &sink);
    decoder.Flush();
    // Taken after the garbage and the Flush, so that anything they delivered does not pass for
    // recovery.
    const int before = sink.chunks();
    // Single results are not checked; recovery is judged by new chunks and by the pitch of the
    // sound.
    for (const EncodedUnit& u : clip.units) decoder.Decode(u.data.data(), u.data.size(), u.ptsUs, &sink);
    EXPECT_GT(sink.chunks(), before);
    EXPECT_NEAR(sink.frequency(), 440.0, 5.0);
}

// ---- Platform decoders -------------------------------------------------------------------------

TEST(AndroidKit, PlatformDecodersReportThatTheyCannotWork) {
    EXPECT_FALSE(AndroidKit::HwAdaptive("cn.zarno.arena"));
    EXPECT_FALSE(AndroidKit::MediaCodecAdaptive());
    EncodedClip clip;
    ASSERT_TRUE(EncodeH264(VideoClipSpec{}, &clip));
    CollectingVideo sink;
    // Construction with null as first argument must succeed even though the objects cannot work,
    // since the refusal is reported by IsValid and by the calls after it.
    I_VideoDecoder* decoders[] = {new AndroidKit::HwDecoder(nullptr, "cn.zarno.arena", 1280, 720),
                                  new AndroidKit::MediaCodecDecoder(nullptr, 1280, 720)};
    for (I_VideoDecoder* d : decoders) {
        EXPECT_FALSE(d->IsValid());
        // Real stream data is used, so the refusal cannot be put down to bad input.
        EXPECT_FALSE(d->SetConfig(clip.units[0].data.data(), 4));
        EXPECT_FALSE(d->Decode(clip.units[0].data.data(), clip.units[0].data.size(), 0, &sink));
        delete d;  // through the interface, as the owners do
    }
    EXPECT_EQ(sink.frames(), 0);
}
