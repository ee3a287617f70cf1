/*
 * Tests the audio player against a desktop OpenSL ES output in manual mode, where sound moves only
 * when a test pulls it, so results don't depend on a sound card or timing. The fixture sets a
 * small fixed device format through two globals that the player reads when it starts. Tests then
 * start the player, feed it through its sink interface, pull device buffers and compare samples or
 * the newest output's counters.
 */
#include "AudioPlayer.h"

#include <SLES/OpenSLES_Desktop.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DeviceFacts.h"

namespace {

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL);
        savedRate = g_samplerate;
        savedFrames = g_sampleframes;
        g_samplerate = 48000;
        g_sampleframes = 16;
    }
    void TearDown() override {
        // Stopping comes first so the output closes while manual mode and the test's device format
        // are still in force, even when an assertion ended the test early.
        player.Stop();
        g_samplerate = savedRate;
        g_sampleframes = savedFrames;
        slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    }
    CAudioPlayer player;
    int savedRate = 0, savedFrames = 0;
};

TEST_F(AudioPlayerTest, StoppedUntilStartedWithDefaults) {
    EXPECT_FALSE(player.IsRunning());
    EXPECT_EQ(player.GetChannel(), 2);
    EXPECT_EQ(player.GetSampleRate(), 44100);
    // Four bytes are one whole stereo frame of 16-bit samples, so the refusal comes from the
    // stopped state and not from a partial frame.
    const unsigned char pcm[4] = {1, 2, 3, 4};
    EXPECT_FALSE(player.Play(pcm, 4));
    EXPECT_FALSE(player.SetVolume(0.5));
}

TEST_F(AudioPlayerTest, ValidatesChannelsAndRate) {
    // The accepted rates include both ends, 1 and 96000; 0 and 96001 fall just outside. A refused
    // start must leave the defaults of 2 channels and 44100 Hz.
    const struct {
        int channels, rate;
        bool ok;
    } cases[] = {{1, 22050, true}, {2, 96000, true}, {2, 1, true},  {3, 44100, false},
                 {0, 44100, false}, {2, 96001, false}, {2, 0, false}, {-2, 44100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz");
        EXPECT_EQ(player.Start(c.channels, c.rate), c.ok);
        EXPECT_EQ(player.IsRunning(), c.ok);
        EXPECT_EQ(player.GetChannel(), c.ok ? c.channels : 2);
        EXPECT_EQ(player.GetSampleRate(), c.ok ? c.rate : 44100);
        player.Stop();
        EXPECT_EQ(player.GetChannel(), 2);
        EXPECT_EQ(player.GetSampleRate(), 44100);
    }
}

TEST_F(AudioPlayerTest, OpensTheDeviceRateAndBufferNotTheRequestedRate) {
    ASSERT_TRUE(player.Start(2, 22050));
    SLDesktopPlayerInfo info{};
    ASSERT_EQ(slDesktopGetNewestPlayer(&info), SL_RESULT_SUCCESS);
    EXPECT_EQ(info.format.sampleRate, 48000u);
    EXPECT_EQ(player.GetSampleRate(), 22050) << "the requested rate is recorded";
    // One device buffer is g_sampleframes stereo frames.
    std::vector<char> device(16 * 4 + 4, '#');
    slDesktopPull(device.data(), 16 * 4);
    // This snapshot predates the pull, so it shows that Start itself queued one buffer. Pulling 16
    // frames of 4 bytes must then complete exactly that buffer.
    EXPECT_EQ(info.enqueued, 1u);
    slDesktopGetNewestPlayer(&info);
    EXPECT_EQ(info.completed, 1u) << "the first buffer is not 16 frames long";
}

TEST_F(AudioPlayerTest, SecondStartChangesNothing) {
    ASSERT_TRUE(player.Start(2, 44100));
    SLDesktopPlayerInfo first{};
    ASSERT_EQ(slDesktopGetNewestPlayer(&first), SL_RESULT_SUCCESS);
    // True here means the player is running, not that the new arguments were taken.
    EXPECT_TRUE(player.Start(1, 8000));
    EXPECT_EQ(player.GetChannel(), 2);
    EXPECT_EQ(player.GetSampleRate(), 44100);
    SLDesktopPlayerInfo second{};
    ASSERT_EQ(slDesktopGetNewestPlayer(&second), SL_RESULT_SUCCESS);
    EXPECT_EQ(second.enqueued, first.enqueued) << "a new output was opened";
}

TEST_F(AudioPlayerTest, PlaysSinkChunksWithItsGain) {
    // Starting at the device's own rate lets output samples be compared one for one with the
    // input.
    ASSERT_TRUE(player.Start(2, 48000));
    EXPECT_FALSE(player.SetVolume(std::nan("")));
    ASSERT_TRUE(player.SetVolume(0.5));
    EXPECT_FALSE(player.SetVolume(std::numeric_limits<double>::infinity())) << "the gain stays 0.5";
    std::vector<int16_t> pcm(16 * 2, 0);
    // Values run from 100 to 3200 in even steps of 100, so halving them is exact and rounding
    // can't affect the comparison.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(100 * (i + 1));
    Ostrel::Audio_DATA_OUT out{};
    out.channels = 2;
    out.sampleRate = 48000;
    out.bitsPerSample = 16;
    out.format = Ostrel::OUT_AUDIO_PCM_S16;
    out.data = reinterpret_cast<const uint8_t*>(pcm.data());
    out.frames = 16;
    out.length = static_cast<unsigned>(pcm.size() * 2);
    Ostrel::I_AudioPlayer* sink = &player;
    sink->PlayAudio(&out);
    std::vector<int16_t> device(pcm.size());
    // The first pull drains the buffer queued by Start; the second overwrites it with the chunk.
    slDesktopPull(device.data(), 16 * 4);
    slDesktopPull(device.data(), 16 * 4);
    for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(device[i], pcm[i] / 2) << i;
    // Stop resets the gain.
    player.Stop();
    ASSERT_TRUE(player.Start(2, 48000));
    sink->PlayAudio(&out);
    slDesktopPull(device.data(), 16 * 4);
    slDesktopPull(device.data(), 16 * 4);
    EXPECT_EQ(device, pcm);
}

TEST_F(AudioPlayerTest, FailedDeviceStartLeavesItStopped) {
    g_sampleframes = 0;  // no device buffer length: the output cannot open
    EXPECT_FALSE(player.Start(2, 44100));
    EXPECT_FALSE(player.IsRunning());
    EXPECT_EQ(player.GetChannel(), 2);
    EXPECT_EQ(player.GetSampleRate(), 44100);
    const unsigned char pcm[4] = {1, 2, 3, 4};
    EXPECT_FALSE(player.Play(pcm, 4));
}

}  // namespace
