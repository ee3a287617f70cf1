// Sound starts after a quiet stretch, found in PCM fed in pieces of any size.
#include "AudioOnset.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kRate = 1000;  // 50 frames of quiet make a quiet stretch

// `quiet` silent frames (or frames at `hum`), then `rise` frames climbing evenly from the quiet
// level towards `level`, then `loud` frames at `level`.
std::vector<int16_t> Stereo(int quiet, int hum, int loud, int level, int rise = 0) {
    std::vector<int16_t> v;
    for (int i = 0; i < quiet; ++i) v.insert(v.end(), {int16_t(hum), int16_t(-hum)});
    for (int i = 0; i < rise; ++i) {
        const int step = 600 + (level - 600) * i / rise;
        v.insert(v.end(), {int16_t(step), 0});
    }
    for (int i = 0; i < loud; ++i) v.insert(v.end(), {int16_t(i % 2 ? level : -level), 0});
    return v;
}

struct OnsetCase {
    const char* name;
    int quiet, hum, loud, level, piece;  // piece: frames fed at a time
    int want;                            // the frame of the whole stream where a sound starts, or -1
    int rise = 0;
};

TEST(AudioOnset, FindsTheFirstLoudFrameAfterEnoughQuiet) {
    const OnsetCase cases[] = {
        {"silence then tone", 60, 0, 20, 8000, 1000, 60},
        {"quiet hum counts as quiet", 60, 300, 20, 8000, 1000, 60},
        {"fed a few frames at a time", 60, 0, 20, 8000, 7, 60},
        {"one frame at a time", 50, 0, 5, -9000, 1, 50},
        {"too short a quiet", 49, 0, 20, 8000, 1000, -1},
        {"too soft to start", 60, 0, 20, 3000, 1000, -1},
        {"loud hum is no quiet", 60, 600, 20, 8000, 1000, -1},
        // A tone from zero passes the quiet level a few samples before it is loud.
        {"a quick rise", 60, 0, 20, 8000, 1000, 62, 3},
        {"a quick rise, one frame at a time", 60, 0, 20, 8000, 1, 62, 3},
        {"a slow swell is no start", 60, 0, 20, 8000, 1000, -1, 40},
    };
    for (const OnsetCase& c : cases) {
        const std::vector<int16_t> pcm = Stereo(c.quiet, c.hum, c.loud, c.level, c.rise);
        media::AudioOnset onset;
        const int frames = static_cast<int>(pcm.size() / 2);
        int found = -1, count = 0;
        for (int at = 0; at < frames; at += c.piece) {
            const int n = std::min(c.piece, frames - at);
            const int f = onset.Feed(pcm.data() + size_t(at) * 2, n, 2, kRate);
            if (f >= 0) found = at + f, ++count;
        }
        EXPECT_EQ(found, c.want) << c.name;
        EXPECT_LE(count, 1) << c.name << ": a sound starts once";
    }
}

TEST(AudioOnset, ASecondSoundNeedsQuietAgain) {
    media::AudioOnset onset;
    std::vector<int16_t> pcm = Stereo(60, 0, 20, 8000);
    EXPECT_EQ(onset.Feed(pcm.data(), 80, 2, kRate), 60);
    EXPECT_EQ(onset.Feed(pcm.data() + 120, 20, 2, kRate), -1) << "the tone goes on: no new start";
    EXPECT_EQ(onset.Feed(pcm.data(), 80, 2, kRate), 60) << "quiet again, then a new tone";
    onset.Reset();
    EXPECT_EQ(onset.Feed(pcm.data() + 80, 40, 2, kRate), -1) << "after a reset no quiet is counted";
    EXPECT_EQ(onset.Feed(nullptr, 10, 2, kRate), -1);
}

}  // namespace
