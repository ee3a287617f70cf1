// The player's algorithm, driven by the stand-in's manual output: every pull plays one device
// buffer on the test thread and runs the completion callback there, so each step is exact.
#include "SLESPlayer.h"

#include <SLES/OpenSLES_Desktop.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Drives a PCM player through a simulated audio output and checks the bytes that come out. Write
// puts data into the player's ring; a pull plays the buffer already handed to the device, then the
// completion callback refills from the ring. Data is therefore heard one pull after the callback
// that took it, and the first pull after Start is silence. The fixture selects the manual output
// before a test and the device output afterwards. The last test uses a real output thread instead
// and inspects the file it produced.
constexpr int kFrames = 8;  // small buffers keep the byte patterns readable
// A frame is two 16-bit channels, so one buffer is 8 * 4 = 32 bytes.
constexpr int kBufferBytes = kFrames * 4;

// Values run from 1 to 251, so no byte is zero and data cannot be mistaken for silence. The
// sequence repeats after 251 bytes, which is not a multiple of the 32-byte buffer, so neighbouring
// buffers differ. Seed 1 starts 2, 9, 16, 23, 30, 37.
std::vector<char> pattern(int n, int seed) {
    std::vector<char> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<char>(1 + (i * 7 + seed) % 251);
    return v;
}

// A start index at or past the end gives true, since no byte is left to contradict it.
bool allZero(const std::vector<char>& v, size_t from = 0) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0) return false;
    return true;
}

class SLESPlayerManual : public ::testing::Test {
protected:
    // The mode is set before a test calls Start, and the ASSERT keeps the test body from running
    // if the switch fails.
    void SetUp() override { ASSERT_EQ(slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL), SL_RESULT_SUCCESS); }
    void TearDown() override {
        // Stop comes first so that the player closes under the output it was opened on. Tests that
        // already stopped the player get here too, so Stop has to accept one that is not running.
        player.Stop();
        slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    }
    // What the device plays next: one whole buffer.
    std::vector<char> pull() {
        // The filler is not zero, so a byte the pull failed to write cannot pass for silence.
        std::vector<char> out(kBufferBytes, '#');
        EXPECT_EQ(slDesktopPull(out.data(), kBufferBytes), static_cast<SLuint32>(kBufferBytes));
        return out;
    }
    SLDesktopPlayerInfo info() {
        SLDesktopPlayerInfo i{};
        EXPECT_EQ(slDesktopGetNewestPlayer(&i), SL_RESULT_SUCCESS);
        return i;
    }
    CSLESPlayer player;
};

TEST_F(SLESPlayerManual, StartsWithOneSilentBufferAndKeepsOneQueued) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    EXPECT_TRUE(player.IsRunning());
    EXPECT_EQ(player.GetBufferLength(), kBufferBytes);
    SLDesktopPlayerInfo i = info();
    EXPECT_EQ(i.enqueued, 1u);
    EXPECT_EQ(i.queued, 1u);
    EXPECT_EQ(i.playState, SL_PLAYSTATE_PLAYING);
    // Starved: every callback still enqueues one whole silent buffer, so the chain never breaks.
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(allZero(pull())) << "buffer " << k;
    i = info();
    // Start enqueued one buffer and the 20 callbacks added one each: 21 enqueued, 20 completed,
    // and 21 - 20 = 1 still waiting.
    EXPECT_EQ(i.completed, 20u);
    EXPECT_EQ(i.enqueued, 21u);
    EXPECT_EQ(i.queued, 1u);
    EXPECT_EQ(i.silentBytes, 0u) << "the device never ran dry";
}

TEST_F(SLESPlayerManual, PartialDataTakesWholeFramesAndKeepsTheRest) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    const std::vector<char> six = pattern(6, 1);
    // Six bytes are one and a half frames, so 4 can be passed on and 2 have to be held back.
    ASSERT_TRUE(player.Write(six.data(), 6));
    EXPECT_TRUE(allZero(pull()));  // the silent first buffer; its callback takes 4 of the 6 bytes
    std::vector<char> b = pull();
    EXPECT_EQ(std::vector<char>(b.begin(), b.begin() + 4), std::vector<char>(six.begin(), six.begin() + 4));
    EXPECT_TRUE(allZero(b, 4)) << "rest of a partial buffer is silence";
    // Two bytes are half a frame: the next buffer is silent and they wait.
    EXPECT_TRUE(allZero(pull()));
    const std::vector<char> two = pattern(2, 9);
    ASSERT_TRUE(player.Write(two.data(), 2));
    // The new bytes cannot be in this buffer: the previous callback enqueued it before the second
    // write.
    pull();  // the callback of this buffer takes the completed frame
    b = pull();
    // This frame is joined across two writes: 30 and 37 left over from the first, then 10 and 17
    // from the second.
    EXPECT_EQ(b[0], six[4]);
    EXPECT_EQ(b[1], six[5]);
    EXPECT_EQ(b[2], two[0]);
    EXPECT_EQ(b[3], two[1]);
    EXPECT_TRUE(allZero(b, 4));
}

TEST_F(SLESPlayerManual, FullBuffersPlayInOrder) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    const std::vector<char> data = pattern(3 * kBufferBytes, 3);
    ASSERT_TRUE(player.Write(data.data(), static_cast<int>(data.size())));
    // Plays the silent buffer from Start; its callback passes the first 32 of the 96 bytes to the
    // device.
    pull();
    for (int k = 0; k < 3; ++k) {
        const std::vector<char> b = pull();
        EXPECT_EQ(b, std::vector<char>(data.begin() + k * kBufferBytes, data.begin() + (k + 1) * kBufferBytes))
            << "buffer " << k;
    }
    // The callback that ran after the third data buffer found the ring empty, so silence follows.
    EXPECT_TRUE(allZero(pull()));
}

// A buffer the callback cannot fill once sound flows is a gap heard: counted, but not the silence
// before the first sound nor the emptied ring after a flush.
TEST_F(SLESPlayerManual, BuffersLeftShortOnceSoundFlowsAreCounted) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    for (int k = 0; k < 3; ++k) pull();
    EXPECT_EQ(player.GetShortBuffers(), 0) << "no sound yet";
    const std::vector<char> data = pattern(3 * kBufferBytes / 2, 5);
    ASSERT_TRUE(player.Write(data.data(), static_cast<int>(data.size())));
    pull();  // its callback fills a whole buffer
    EXPECT_EQ(player.GetShortBuffers(), 0);
    pull();  // half a buffer left
    EXPECT_EQ(player.GetShortBuffers(), 1);
    pull();  // nothing left
    EXPECT_EQ(player.GetShortBuffers(), 2);
    const std::vector<char> more = pattern(2 * kBufferBytes, 6);
    ASSERT_TRUE(player.Write(more.data(), static_cast<int>(more.size())));
    pull();
    EXPECT_EQ(player.GetShortBuffers(), 2) << "a whole buffer again";
    player.Flush();
    for (int k = 0; k < 3; ++k) pull();
    EXPECT_EQ(player.GetShortBuffers(), 2) << "the gap after a flush is wanted";
    player.Stop();
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    EXPECT_EQ(player.GetShortBuffers(), 0) << "a new start counts afresh";
}

TEST_F(SLESPlayerManual, ChunkLargerThanSpaceIsCutAndFullRingDropsChunks) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    const int ring = CSLESPlayer::kBufferCount * kBufferBytes;
    const std::vector<char> data = pattern(ring + 12, 5);
    // The last 12 bytes do not fit, yet the result is true because the rest of the chunk was
    // stored.
    EXPECT_TRUE(player.Write(data.data(), static_cast<int>(data.size())));
    EXPECT_FALSE(player.Write(data.data(), 4)) << "full ring drops the chunk";
    pull();  // its callback frees one buffer's worth
    // 40 bytes meet 32 free ones: the first 32 are stored and the last 8 dropped.
    const std::vector<char> more = pattern(kBufferBytes + 8, 77);
    EXPECT_TRUE(player.Write(more.data(), static_cast<int>(more.size())));
    std::vector<char> played;
    // One buffer is already at the device and kBufferCount more fill the ring, hence the extra
    // pull.
    for (int k = 0; k < CSLESPlayer::kBufferCount + 1; ++k) {
        const std::vector<char> b = pull();
        played.insert(played.end(), b.begin(), b.end());
    }
    std::vector<char> want(data.begin(), data.begin() + ring);
    want.insert(want.end(), more.begin(), more.begin() + kBufferBytes);
    EXPECT_EQ(played, want) << "the cut-off tails were dropped, nothing else";
}

// Sound queued beyond the lag bound is late for good: the callback drops the oldest down to half
// the bound, and what is left plays in order. Below the bound nothing is dropped (the test above).
TEST_F(SLESPlayerManual, SoundFarBehindDropsTheOldest) {
    constexpr int kFrames10ms = 441;
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames10ms));
    const int bufferBytes = kFrames10ms * 4;
    const int maxLag = player.GetMaxLagBytes();
    EXPECT_EQ(maxLag, 44100 * CSLESPlayer::kMaxLagMs / 1000 * 4);
    struct Case {
        int bytes;
        int firstPlayed;  // offset into the data of the first buffer played after it
    };
    const Case cases[] = {
        {maxLag, 0},                                                         // at the bound: kept
        {maxLag + 40, maxLag + 40 - maxLag / 2},                             // just past it
        {CSLESPlayer::kBufferCount * bufferBytes, CSLESPlayer::kBufferCount * bufferBytes - maxLag / 2},  // a full ring
    };
    std::vector<char> out(bufferBytes);
    for (const Case& c : cases) {
        player.Flush();
        slDesktopPull(out.data(), bufferBytes);  // the flush is taken over
        slDesktopPull(out.data(), bufferBytes);
        const std::vector<char> data = pattern(c.bytes, c.bytes % 97);
        ASSERT_TRUE(player.Write(data.data(), c.bytes));
        slDesktopPull(out.data(), bufferBytes);  // plays what was filled before; the callback reads the ring
        slDesktopPull(out.data(), bufferBytes);
        EXPECT_EQ(out, std::vector<char>(data.begin() + c.firstPlayed, data.begin() + c.firstPlayed + bufferBytes))
            << c.bytes << " bytes queued";
    }
}

// A backlog that never drains (a join's burst, the encoder's priming) is dropped at the end of a
// trim window down to one buffer and a little, once; sound that only just keeps up is left alone.
TEST_F(SLESPlayerManual, StandingBacklogIsTrimmedOncePerWindow) {
    constexpr int kFrames10ms = 441;
    struct Case {
        int backlogFrames;  // queued before a buffer is written for every buffer played
        int dropped;        // frames the first window's end drops
    };
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames10ms));
    const int keepFrames = player.GetTrimKeepBytes() / 4;
    EXPECT_EQ(keepFrames, kFrames10ms + 44100 * CSLESPlayer::kTrimKeepMs / 1000);
    const int window = player.GetTrimWindowCallbacks();
    EXPECT_EQ(window, 100);
    player.Stop();
    const Case cases[] = {
        {882, 882 + kFrames10ms - keepFrames},  // 20 ms behind for good: all but the kept part goes
        {0, 0},                                 // one buffer ahead only: nothing to trim
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(player.Start(2, 0, 44100, kFrames10ms));
        // Every frame carries its number, so that what plays tells where in the stream it is.
        int next = 0;
        auto write = [&](int frames) {
            std::vector<int16_t> pcm(size_t(frames) * 2);
            for (int f = 0; f < frames; ++f) pcm[size_t(f) * 2] = pcm[size_t(f) * 2 + 1] = int16_t(next++ % 30000);
            ASSERT_TRUE(player.Write(reinterpret_cast<const char*>(pcm.data()), frames * 4));
        };
        std::vector<int16_t> out(size_t(kFrames10ms) * 2);
        auto pullFirst = [&] {
            slDesktopPull(out.data(), kFrames10ms * 4);
            return int(out[0]);
        };
        if (c.backlogFrames) write(c.backlogFrames);
        write(kFrames10ms);
        pullFirst();  // the silent buffer the start queued
        for (int k = 1; k < window; ++k) {
            write(kFrames10ms);
            EXPECT_EQ(pullFirst(), (k - 1) * kFrames10ms % 30000) << "before the window ends, at " << k;
        }
        // The window's last callback trims; the buffer it fills plays next.
        for (int k = 0; k < window + 1; ++k) {
            write(kFrames10ms);
            EXPECT_EQ(pullFirst(), ((window - 1 + k) * kFrames10ms + c.dropped) % 30000)
                << c.backlogFrames << " frames behind, " << k << " after the window";
        }
        player.Stop();
    }
}

// Four input samples and the four expected after scaling, which is exactly one buffer of the size
// the test opens.
struct GainCase {
    double gain;
    std::vector<int16_t> in, out;
};

TEST_F(SLESPlayerManual, GainScalesSamplesTruncatingAndClamping) {
    // Halving -1001 gives -500.5 and must become -500, and -1.5 must become -1, so the fraction is
    // cut toward zero and not rounded down. At gain 2, 20000 gives 40000, which is held at 32767
    // instead of wrapping to a negative sample.
    const GainCase cases[] = {
        {1.0, {1000, -1001, 32767, -32768}, {1000, -1001, 32767, -32768}},
        {0.5, {1000, -1001, 3, -3}, {500, -500, 1, -1}},
        {0.0, {1000, -1001, 32767, -32768}, {0, 0, 0, 0}},
        {2.0, {1000, -1001, 20000, -20000}, {2000, -2002, 32767, -32768}},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.gain);
        ASSERT_TRUE(player.Start(2, 0, 44100, 2));  // one buffer = 2 frames = 4 samples
        // Set before the data goes in, so the gain is in force by the time the samples are handed
        // to the device.
        player.SetVolume(c.gain);
        EXPECT_EQ(player.GetVolume(), c.gain);
        ASSERT_TRUE(player.Write(reinterpret_cast<const char*>(c.in.data()), 8));
        std::vector<int16_t> got(4);
        // The first pull fetches the silent start buffer; the second overwrites it with the scaled
        // samples.
        slDesktopPull(got.data(), 8);
        slDesktopPull(got.data(), 8);
        EXPECT_EQ(got, c.out);
        player.Stop();
    }
}

TEST_F(SLESPlayerManual, OpensStereo16AtFortyEightOnlyForExactly48000) {
    // 47999 and 96000 both open at 44100, so the rule is neither the nearest rate nor a threshold.
    const struct {
        int deviceRate;
        SLuint32 opened;
    } cases[] = {{22050, 44100}, {44100, 44100}, {47999, 44100}, {48000, 48000}, {96000, 44100}, {8000, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceRate);
        // One channel is requested, yet the output must be stereo: 256 frames * 4 bytes give the
        // 1024 expected below.
        ASSERT_TRUE(player.Start(1, 0, c.deviceRate, 256));
        const SLDesktopPlayerInfo i = info();
        EXPECT_EQ(i.format.sampleRate, c.opened);
        EXPECT_EQ(i.format.channels, 2u);
        EXPECT_EQ(i.format.bitsPerSample, 16u);
        EXPECT_EQ(i.format.frameSize, 4u);
        EXPECT_EQ(player.GetBufferLength(), 1024);
        player.Stop();
    }
}

TEST_F(SLESPlayerManual, RejectsBadArgumentsAndASecondStart) {
    // Each row spoils one argument and keeps the others valid; the last is one frame above the
    // limit.
    const struct {
        int channels, reserved, rate, frames;
    } bad[] = {{0, 0, 44100, 64}, {2, -1, 44100, 64}, {2, 0, 0, 64}, {2, 0, 44100, 0},
               {2, 0, 44100, CSLESPlayer::kMaxFramesPerBuffer + 1}};
    for (const auto& b : bad) {
        EXPECT_FALSE(player.Start(b.channels, b.reserved, b.rate, b.frames));
        EXPECT_FALSE(player.IsRunning());
    }
    SLDesktopPlayerInfo i{};
    EXPECT_NE(slDesktopGetNewestPlayer(&i), SL_RESULT_SUCCESS) << "a rejected start opened a player";
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    EXPECT_FALSE(player.Start(2, 0, 44100, kFrames));
    EXPECT_TRUE(player.IsRunning());
    EXPECT_EQ(info().enqueued, 1u) << "the second start touched the running player";
}

TEST_F(SLESPlayerManual, StopReleasesTheOutputAndRefusesWrites) {
    char pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(player.Write(pcm, 8)) << "not started";
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    EXPECT_FALSE(player.Write(nullptr, 8));
    EXPECT_FALSE(player.Write(pcm, 0));
    EXPECT_TRUE(player.Write(pcm, 8));
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    EXPECT_FALSE(player.Write(pcm, 8));
    EXPECT_EQ(player.GetSampleRate(), 0);
    SLDesktopPlayerInfo i{};
    EXPECT_NE(slDesktopGetNewestPlayer(&i), SL_RESULT_SUCCESS);
    char out[8];
    // A stopped player yields a count of 0, not a buffer of silence.
    EXPECT_EQ(slDesktopPull(out, 8), 0u);
    // And it starts again from scratch.
    ASSERT_TRUE(player.Start(2, 0, 48000, kFrames));
    EXPECT_EQ(info().enqueued, 1u);
}

TEST_F(SLESPlayerManual, FlushDropsWhatIsQueued) {
    ASSERT_TRUE(player.Start(2, 0, 44100, kFrames));
    const std::vector<char> old = pattern(4 * kBufferBytes, 11);
    ASSERT_TRUE(player.Write(old.data(), static_cast<int>(old.size())));
    player.Flush();
    // This buffer was at the device before the flush, so it proves nothing yet. Its callback is
    // the first to look into the emptied ring, and the next pull shows what it found.
    pull();
    EXPECT_TRUE(allZero(pull())) << "flushed data played";
    const std::vector<char> fresh = pattern(kBufferBytes, 13);
    ASSERT_TRUE(player.Write(fresh.data(), kBufferBytes));
    // Plays the silence that the previous callback enqueued before the fresh data was written.
    pull();
    EXPECT_EQ(pull(), fresh);
}

// The same player on a real sink thread: SDL's disk driver plays at the real-time rate into a file.
TEST(SLESPlayerDevice, PlaysThroughSdlInOrder) {
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("arena-sles-" + std::to_string(::getpid()) + ".raw")).string();
    // SDL reads these variables when it opens the audio device, so they have to be set before
    // Start.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    CSLESPlayer player;
    ASSERT_TRUE(player.Start(2, 0, 48000, 256));
    SLDesktopPlayerInfo i{};
    ASSERT_EQ(slDesktopGetNewestPlayer(&i), SL_RESULT_SUCCESS);
    EXPECT_EQ(i.sink, SL_DESKTOP_SINK_SDL);
    EXPECT_EQ(i.format.sampleRate, 48000u);
    const std::vector<char> data = pattern(4 * 1024, 21);
    ASSERT_TRUE(player.Write(data.data(), static_cast<int>(data.size())));
    // 4 KB is about 21 ms of sound; wait until the buffers after it have been played too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Twelve buffers last 12 * 256 / 48000 s = 64 ms, so the ten-second limit leaves ample room
    // for a slow machine.
    while (i.completed < 12 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        slDesktopGetNewestPlayer(&i);
    }
    // Stopping before the assertion and the read ends playback on either outcome, so the file is
    // not still growing while it is read.
    player.Stop();
    ASSERT_GE(i.completed, 12u);
    std::ifstream in(file, std::ios::binary);
    const std::string played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    // Finding the 4096 bytes as one run also shows that no silence was inserted between the four
    // buffers.
    const size_t at = played.find(std::string(data.begin(), data.end()));
    ASSERT_NE(at, std::string::npos) << "the PCM is not in the device output";
    EXPECT_EQ(at % 1024, 0u) << "data started inside a device buffer";
    EXPECT_TRUE(played.find_first_not_of('\0') == at) << "something other than silence played before it";
}

}  // namespace
