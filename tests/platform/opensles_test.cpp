// The OpenSL ES stand-in: object rules, the PCM format a player reports, the buffer queue and its
// callback, and what the SDL disk driver really played.
#include <SLES/OpenSLES.h>
#include <SLES/OpenSLES_Android.h>
#include <SLES/OpenSLES_Desktop.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The valid baseline from which the format tests change one field at a time. The rate is in
// millihertz, as the SL_SAMPLINGRATE constants are: 44.1 kHz is 44100000.
SLDataFormat_PCM stereo16(SLuint32 rate = SL_SAMPLINGRATE_44_1) {
    return {SL_DATAFORMAT_PCM, 2, rate, SL_PCMSAMPLEFORMAT_FIXED_16, SL_PCMSAMPLEFORMAT_FIXED_16,
            SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT, SL_BYTEORDER_LITTLEENDIAN};
}

// Engine and output mix, realised; a player made on demand.
class SlesFixture : public ::testing::Test {
protected:
    // The output mode is chosen before the engine exists. mode() is virtual, so a derived fixture
    // selects its sink without repeating the setup. Objects are realised before they are used: the
    // engine has to be realised to give its interface, and that interface creates the mix.
    void SetUp() override {
        slDesktopSetOutputMode(mode());
        ASSERT_EQ(slCreateEngine(&engineObject, 0, nullptr, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
        ASSERT_EQ((*engineObject)->Realize(engineObject, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
        ASSERT_EQ((*engineObject)->GetInterface(engineObject, SL_IID_ENGINE, &engine), SL_RESULT_SUCCESS);
        ASSERT_EQ((*engine)->CreateOutputMix(engine, &mix, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
        ASSERT_EQ((*mix)->Realize(mix, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
    }
    void TearDown() override {
        // Destroyed in the reverse order of dependence: the player uses the mix, and both come
        // from the engine. The null checks cover a setup that stopped early and tests that
        // destroyed the player themselves.
        if (player) (*player)->Destroy(player);
        if (mix) (*mix)->Destroy(mix);
        if (engineObject) (*engineObject)->Destroy(engineObject);
        // The mode is a global setting, so it is put back for tests that do not use this fixture.
        slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    }
    virtual SLuint32 mode() const { return SL_DESKTOP_OUTPUT_MANUAL; }

    // The result is returned and not asserted, so tests can check refusals with it. The sink is
    // whatever `mix` holds at the time of the call, which SinkMustBeARealisedOutputMix makes use
    // of.
    SLresult createPlayer(SLDataFormat_PCM pcm, SLuint32 numBuffers = 4,
                          SLuint32 locatorType = SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE) {
        SLDataLocator_AndroidSimpleBufferQueue queue = {locatorType, numBuffers};
        SLDataSource source = {&queue, &pcm};
        SLDataLocator_OutputMix out = {SL_DATALOCATOR_OUTPUTMIX, mix};
        SLDataSink sink = {&out, nullptr};
        const SLInterfaceID ids[] = {SL_IID_ANDROIDSIMPLEBUFFERQUEUE, SL_IID_EFFECTSEND, SL_IID_VOLUME};
        // All three interfaces are marked required, so creation would fail if one of them could
        // not be provided.
        const SLboolean req[] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
        return (*engine)->CreateAudioPlayer(engine, &player, &source, &sink, 3, ids, req);
    }
    // Creates and realises a player and fetches its play and queue interfaces.
    void openPlayer(SLDataFormat_PCM pcm = stereo16(), SLuint32 numBuffers = 4) {
        // A failing assertion in here leaves only this helper, not the test that called it. The
        // volume interface is requested at creation but not fetched; the volume test does that
        // itself.
        ASSERT_EQ(createPlayer(pcm, numBuffers), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->Realize(player, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->GetInterface(player, SL_IID_PLAY, &play), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->GetInterface(player, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &queue), SL_RESULT_SUCCESS);
    }
    // Takes a new snapshot on each call, so tests call it again after each step instead of keeping
    // an old one.
    SLDesktopPlayerInfo info() {
        SLDesktopPlayerInfo i{};
        EXPECT_EQ(slDesktopGetPlayerInfo(player, &i), SL_RESULT_SUCCESS);
        return i;
    }

    // The objects are owned and need Destroy(). The interfaces below them belong to their object
    // and must not be used once it is destroyed.
    SLObjectItf engineObject = nullptr, mix = nullptr, player = nullptr;
    SLEngineItf engine = nullptr;
    SLPlayItf play = nullptr;
    SLAndroidSimpleBufferQueueItf queue = nullptr;
};

using SlesObjects = SlesFixture;

// Asking for an interface that is not supported has two outcomes. Marked required, it makes
// creation fail; marked optional, the object is made and the refusal comes later, from
// GetInterface().
TEST_F(SlesObjects, InterfaceRulesFollowTheRequest) {
    SLObjectItf other = nullptr;
    const SLInterfaceID reverb[] = {SL_IID_ENVIRONMENTALREVERB};
    const SLboolean optional[] = {SL_BOOLEAN_FALSE}, required[] = {SL_BOOLEAN_TRUE};
    EXPECT_EQ((*engine)->CreateOutputMix(engine, &other, 1, reverb, required), SL_RESULT_FEATURE_UNSUPPORTED);
    ASSERT_EQ((*engine)->CreateOutputMix(engine, &other, 1, reverb, optional), SL_RESULT_SUCCESS);
    void* itf = nullptr;
    // Before Realize the answer is a violated precondition, even for an interface that is
    // unsupported anyway. The same request gives FEATURE_UNSUPPORTED once the object is realised,
    // so the state is looked at first.
    EXPECT_EQ((*other)->GetInterface(other, SL_IID_ENVIRONMENTALREVERB, &itf), SL_RESULT_PRECONDITIONS_VIOLATED)
        << "interfaces before Realize";
    ASSERT_EQ((*other)->Realize(other, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
    // Realising twice is an error, but the object stays usable: GetState() still reports it as
    // realised.
    EXPECT_EQ((*other)->Realize(other, SL_BOOLEAN_FALSE), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*other)->GetInterface(other, SL_IID_ENVIRONMENTALREVERB, &itf), SL_RESULT_FEATURE_UNSUPPORTED);
    SLuint32 state = 0;
    EXPECT_EQ((*other)->GetState(other, &state), SL_RESULT_SUCCESS);
    EXPECT_EQ(state, SL_OBJECT_STATE_REALIZED);
    (*other)->Destroy(other);

    // A player made without the queue interface does not hand one out.
    SLDataLocator_AndroidSimpleBufferQueue loc = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
    SLDataFormat_PCM pcm = stereo16();
    SLDataSource source = {&loc, &pcm};
    SLDataLocator_OutputMix out = {SL_DATALOCATOR_OUTPUTMIX, mix};
    SLDataSink sink = {&out, nullptr};
    // No interfaces are requested at all. Play and volume can be fetched nevertheless, while the
    // buffer queue must have been asked for. The object goes into the fixture's `player`, so
    // TearDown() destroys it.
    ASSERT_EQ((*engine)->CreateAudioPlayer(engine, &player, &source, &sink, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
    ASSERT_EQ((*player)->Realize(player, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
    EXPECT_EQ((*player)->GetInterface(player, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &itf), SL_RESULT_FEATURE_UNSUPPORTED);
    EXPECT_EQ((*player)->GetInterface(player, SL_IID_PLAY, &itf), SL_RESULT_SUCCESS);
    EXPECT_EQ((*player)->GetInterface(player, SL_IID_VOLUME, &itf), SL_RESULT_SUCCESS);
}

TEST_F(SlesObjects, PlayerFormatIsValidatedAndReported) {
    // Applies one change to the valid format, so a refused row can be traced to that single field.
    auto with = [](auto change) {
        SLDataFormat_PCM p = stereo16();
        change(p);
        return p;
    };
    // The reported rate is in Hz, a thousandth of what was passed in. The frame size is channels *
    // bits / 8: 2 * 16 / 8 = 4 for stereo and 2 for mono. A plain 44100 would mean 44.1 Hz and is
    // refused. Unsupported formats and a self-contradicting channel mask give different errors.
    const struct {
        const char* what;
        SLDataFormat_PCM pcm;
        SLresult result;
        SLDesktopPcmFormat reported;
    } cases[] = {
        {"stereo 44.1", stereo16(), SL_RESULT_SUCCESS, {2, 44100, 16, 4}},
        {"stereo 48", stereo16(SL_SAMPLINGRATE_48), SL_RESULT_SUCCESS, {2, 48000, 16, 4}},
        {"mono 22.05", with([](SLDataFormat_PCM& p) {
             p.numChannels = 1;
             p.samplesPerSec = SL_SAMPLINGRATE_22_05;
             p.channelMask = SL_SPEAKER_FRONT_CENTER;
         }),
         SL_RESULT_SUCCESS, {1, 22050, 16, 2}},
        {"8 bit", with([](SLDataFormat_PCM& p) { p.bitsPerSample = p.containerSize = 8; }),
         SL_RESULT_CONTENT_UNSUPPORTED, {}},
        {"32-bit container", with([](SLDataFormat_PCM& p) { p.containerSize = 32; }), SL_RESULT_CONTENT_UNSUPPORTED, {}},
        {"big endian", with([](SLDataFormat_PCM& p) { p.endianness = SL_BYTEORDER_BIGENDIAN; }),
         SL_RESULT_CONTENT_UNSUPPORTED, {}},
        {"three channels", with([](SLDataFormat_PCM& p) { p.numChannels = 3; }), SL_RESULT_CONTENT_UNSUPPORTED, {}},
        {"rate in Hz instead of mHz", with([](SLDataFormat_PCM& p) { p.samplesPerSec = 44100; }),
         SL_RESULT_CONTENT_UNSUPPORTED, {}},
        {"mask does not match", with([](SLDataFormat_PCM& p) { p.channelMask = SL_SPEAKER_FRONT_CENTER; }),
         SL_RESULT_PARAMETER_INVALID, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(createPlayer(c.pcm), c.result);
        // A refused format leaves no player to realise or destroy, so the loop goes straight to
        // the next row.
        if (c.result != SL_RESULT_SUCCESS) continue;
        ASSERT_EQ((*player)->Realize(player, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
        const SLDesktopPlayerInfo i = info();
        EXPECT_EQ(i.format.channels, c.reported.channels);
        EXPECT_EQ(i.format.sampleRate, c.reported.sampleRate);
        EXPECT_EQ(i.format.bitsPerSample, c.reported.bitsPerSample);
        EXPECT_EQ(i.format.frameSize, c.reported.frameSize);
        (*player)->Destroy(player);
        // Cleared so that TearDown() does not destroy the same player a second time after the last
        // row.
        player = nullptr;
    }
    EXPECT_EQ(createPlayer(stereo16(), 0), SL_RESULT_PARAMETER_INVALID) << "no buffers";
    EXPECT_EQ(createPlayer(stereo16(), 4, SL_DATALOCATOR_OUTPUTMIX), SL_RESULT_CONTENT_UNSUPPORTED);
}

TEST_F(SlesObjects, SinkMustBeARealisedOutputMix) {
    SLObjectItf unrealised = nullptr;
    ASSERT_EQ((*engine)->CreateOutputMix(engine, &unrealised, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
    // createPlayer() reads the member, so the unrealised mix is put there for one call. The check
    // in between is an EXPECT, which does not return, so the swap back is reached and TearDown()
    // gets the realised mix again.
    std::swap(mix, unrealised);
    EXPECT_EQ(createPlayer(stereo16()), SL_RESULT_PARAMETER_INVALID);
    std::swap(mix, unrealised);
    (*unrealised)->Destroy(unrealised);
}

using SlesQueue = SlesFixture;

// Walks one queue through its life in manual mode: filled to its limit, pulled while stopped, then
// played to the end and beyond. Log needs no lock because it is filled during slDesktopPull() and
// read after that call has returned.
TEST_F(SlesQueue, BuffersPlayInOrderAndCompleteOneCallbackEach) {
    openPlayer(stereo16(), 3);
    struct Log {
        std::vector<SLuint32> indexes;
    } log;
    // A lambda without captures converts to the plain function pointer the interface wants, so the
    // log travels through the context argument. The state is read inside the callback to record
    // the index at that moment.
    auto cb = [](SLAndroidSimpleBufferQueueItf q, void* ctx) {
        SLAndroidSimpleBufferQueueState s{};
        (*q)->GetState(q, &s);
        static_cast<Log*>(ctx)->indexes.push_back(s.index);
    };
    ASSERT_EQ((*queue)->RegisterCallback(queue, cb, &log), SL_RESULT_SUCCESS);
    // Together 20 bytes. With 4-byte frames, 6 and 10 bytes end in the middle of a frame, so the
    // next buffer has to continue at the very next byte. The vectors stay alive until everything
    // has been played.
    const std::vector<char> a(6, 'a'), b(10, 'b'), c(4, 'c');
    ASSERT_EQ((*queue)->Enqueue(queue, a.data(), 6), SL_RESULT_SUCCESS);
    ASSERT_EQ((*queue)->Enqueue(queue, b.data(), 10), SL_RESULT_SUCCESS);
    ASSERT_EQ((*queue)->Enqueue(queue, c.data(), 4), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->Enqueue(queue, c.data(), 4), SL_RESULT_BUFFER_INSUFFICIENT);
    // The queue is still full here, yet the answer is about the parameter: the pointer is checked
    // before the room.
    EXPECT_EQ((*queue)->Enqueue(queue, nullptr, 4), SL_RESULT_PARAMETER_INVALID);

    char out[24];
    // A pull while stopped returns zeros and takes nothing from the queue, so no callback has
    // come.
    slDesktopPull(out, 8);
    EXPECT_EQ(std::string(out, 8), std::string(8, '\0')) << "stopped players play silence";
    EXPECT_TRUE(log.indexes.empty());
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    // A callback can be registered only while the player is stopped, as was done above.
    EXPECT_EQ((*queue)->RegisterCallback(queue, cb, &log), SL_RESULT_PRECONDITIONS_VIOLATED);
    ASSERT_EQ(slDesktopPull(out, 24), 24u);
    // The pull asks for 24 bytes and the queue holds 6 + 10 + 4 = 20, so the last 4 are silence.
    EXPECT_EQ(std::string(out, 24), "aaaaaabbbbbbbbbbcccc" + std::string(4, '\0'));
    EXPECT_EQ(log.indexes, (std::vector<SLuint32>{1, 2, 3}));
    const SLDesktopPlayerInfo i = info();
    EXPECT_EQ(i.completed, 3u);
    EXPECT_EQ(i.queued, 0u);
    // Just the 4 bytes missing while playing. The 8 zeros pulled while stopped are not counted.
    EXPECT_EQ(i.silentBytes, 4u);
}

// Every stretch a player produces, silence included, is reported with what was played and when it
// is heard; the manual sink plays as it renders. Cleared, nothing more is reported.
TEST_F(SlesQueue, PlayedCallbackReportsEveryStretchAndItsTime) {
    openPlayer(stereo16(SL_SAMPLINGRATE_48), 2);
    struct Seen {
        std::string pcm;
        std::vector<int64_t> at;
        SLDesktopPcmFormat format{};
    } seen;
    // Called with the rendered bytes, silence included. The format is copied out of the pointer,
    // so the test does not depend on how long that stays valid.
    auto cb = [](void* ctx, const void* pcm, SLuint32 len, const SLDesktopPcmFormat* format, int64_t playedUs) {
        auto* s = static_cast<Seen*>(ctx);
        s->pcm.append(static_cast<const char*>(pcm), len);
        s->at.push_back(playedUs);
        s->format = *format;
    };
    ASSERT_EQ(slDesktopSetPlayedCallback(cb, &seen), SL_RESULT_SUCCESS);
    const std::vector<char> a(12, 'a');
    ASSERT_EQ((*queue)->Enqueue(queue, a.data(), 12), SL_RESULT_SUCCESS);
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    char out[16];
    // The clock is read on both sides of the first pull. The manual sink plays at once, so the
    // time reported has to lie between the two readings.
    const int64_t before = slDesktopNowUs();
    ASSERT_EQ(slDesktopPull(out, 16), 16u);
    const int64_t after = slDesktopNowUs();
    ASSERT_EQ(slDesktopPull(out, 8), 8u);
    ASSERT_EQ(slDesktopSetPlayedCallback(nullptr, nullptr), SL_RESULT_SUCCESS);
    ASSERT_EQ(slDesktopPull(out, 8), 8u);
    // The first pull of 16 gives 12 bytes of data and 4 of silence, the second gives 8 more of
    // silence: 12 zeros in all. The third pull came after the callback was cleared and leaves no
    // trace.
    EXPECT_EQ(seen.pcm, std::string(12, 'a') + std::string(12, '\0'));
    ASSERT_EQ(seen.at.size(), 2u) << "two pulls while it was set";
    EXPECT_GE(seen.at[0], before);
    EXPECT_LE(seen.at[0], after);
    EXPECT_GE(seen.at[1], seen.at[0]);
    EXPECT_EQ(seen.format.sampleRate, 48000u);
    EXPECT_EQ(seen.format.frameSize, 4u);
}

// Pausing keeps the queued buffer, stopping empties the queue, and Clear() empties it without a
// change of state. Buffers dropped in these ways never count as completed.
TEST_F(SlesQueue, PauseHoldsStopAndClearDrop) {
    openPlayer();
    const std::vector<char> a(8, 'a');
    char out[8];
    (*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING);
    (*queue)->Enqueue(queue, a.data(), 8);
    (*play)->SetPlayState(play, SL_PLAYSTATE_PAUSED);
    slDesktopPull(out, 8);
    EXPECT_EQ(info().queued, 1u) << "paused player consumed";
    // Silence given out while paused is not counted as a shortage of data, unlike silence while
    // playing.
    EXPECT_EQ(info().silentBytes, 0u);
    (*play)->SetPlayState(play, SL_PLAYSTATE_STOPPED);
    EXPECT_EQ(info().queued, 0u);
    (*queue)->Enqueue(queue, a.data(), 8);
    (*queue)->Enqueue(queue, a.data(), 8);
    ASSERT_EQ((*queue)->Clear(queue), SL_RESULT_SUCCESS);
    SLAndroidSimpleBufferQueueState s{};
    (*queue)->GetState(queue, &s);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(info().completed, 0u) << "dropped buffers were reported as played";
    SLuint32 state = 0;
    (*play)->GetPlayState(play, &state);
    EXPECT_EQ(state, SL_PLAYSTATE_STOPPED);
}

TEST_F(SlesQueue, VolumeAttenuatesTheOutput) {
    openPlayer();
    SLVolumeItf volume = nullptr;
    ASSERT_EQ((*player)->GetInterface(player, SL_IID_VOLUME, &volume), SL_RESULT_SUCCESS);
    // Levels are in hundredths of a decibel, and 100 would amplify by 1 dB, above the maximum.
    EXPECT_EQ((*volume)->SetVolumeLevel(volume, 100), SL_RESULT_PARAMETER_INVALID);
    // -602 is -6.02 dB, a factor of 10^(-6.02 / 20), about 0.500. So 10000 becomes about 5000 and
    // 2000 about 1000; the tolerances below absorb rounding.
    ASSERT_EQ((*volume)->SetVolumeLevel(volume, -602), SL_RESULT_SUCCESS);  // about half
    const int16_t in[4] = {10000, -10000, 2000, 0};
    int16_t out[4];
    (*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING);
    (*queue)->Enqueue(queue, in, sizeof in);
    slDesktopPull(out, sizeof out);
    EXPECT_NEAR(out[0], 5000, 5);
    EXPECT_NEAR(out[1], -5000, 5);
    EXPECT_NEAR(out[2], 1000, 2);
    EXPECT_EQ(out[3], 0);
}

// Through SDL's disk driver: the device thread plays the queue and calls back from its own thread.
class SlesDisk : public SlesFixture {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from writing to the same
        // file.
        file = (std::filesystem::temp_directory_path() / ("arena-sles-disk-" + std::to_string(getpid()) + ".raw"))
                   .string();
        // Both variables are set before the base setup and before any player exists, so that SDL
        // finds them when the audio device is opened.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        SlesFixture::SetUp();
    }
    void TearDown() override {
        // The base class goes first: it destroys a player that is still there, and the file is
        // removed once nothing writes to it any more.
        SlesFixture::TearDown();
        std::remove(file.c_str());
    }
    SLuint32 mode() const override { return SL_DESKTOP_OUTPUT_DEVICE; }
    std::string file;
};

// Checks the bytes themselves: what the disk driver wrote must hold the three buffers without a
// gap, and nothing but silence around them.
TEST_F(SlesDisk, PlaysEnqueuedBuffersInOrderFromTheDeviceThread) {
    openPlayer(stereo16(SL_SAMPLINGRATE_48), 4);
    ASSERT_EQ(info().sink, SL_DESKTOP_SINK_SDL);
    // Shared between the device thread, which runs the callback, and the test, which waits; the
    // mutex guards both the count and the thread id.
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        int count = 0;
        std::thread::id thread;
    } done;
    ASSERT_EQ((*queue)->RegisterCallback(queue,
                                         [](SLAndroidSimpleBufferQueueItf, void* ctx) {
                                             auto* d = static_cast<Done*>(ctx);
                                             std::lock_guard<std::mutex> lock(d->m);
                                             ++d->count;
                                             d->thread = std::this_thread::get_id();
                                             d->cv.notify_all();
                                         },
                                         &done),
              SL_RESULT_SUCCESS);
    std::vector<std::vector<char>> buffers;
    for (int k = 0; k < 3; ++k) {
        std::vector<char> b(3000 + 1000 * k);
        // Values run from 1 to 200 and are never 0, so a zero in the file can only be silence. The
        // shift by 37 makes the buffers start differently, at 1, 38 and 75, and their sizes are
        // 3000, 4000 and 5000 bytes.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(1 + (i + 37 * k) % 200);
        buffers.push_back(b);
        // The pointer must come from the stored copy, not from `b`, which dies at the end of the
        // round. A later push_back may move the inner vectors, but their bytes stay where they
        // are, so pointers already queued remain valid.
        ASSERT_EQ((*queue)->Enqueue(queue, buffers.back().data(), static_cast<SLuint32>(b.size())), SL_RESULT_SUCCESS);
    }
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    {
        // The predicate also covers callbacks that came before the wait began. The block ends
        // before the player is destroyed, so the mutex is free while the device thread is being
        // shut down.
        std::unique_lock<std::mutex> lock(done.m);
        ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.count == 3; }));
        EXPECT_NE(done.thread, std::this_thread::get_id());
    }
    (*player)->Destroy(player);  // closes the device and flushes the file
    // Keeps TearDown() from destroying the player again.
    player = nullptr;

    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::string played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string all;
    for (const auto& b : buffers) all.append(b.begin(), b.end());
    // The position of all 12000 bytes as one piece. The two checks after it demand that the first
    // non-zero byte of the file is the start of that piece and that only zeros follow it.
    const size_t at = played.find(all);
    ASSERT_NE(at, std::string::npos) << "the three buffers are not back to back in the output";
    EXPECT_EQ(played.find_first_not_of('\0'), at);
    EXPECT_EQ(played.find_first_not_of('\0', at + all.size()), std::string::npos);
}

}  // namespace

namespace {

// Headless runs: no audio device, yet the queue is consumed at the real-time rate on a thread of
// the stand-in, so the application's callback chain runs as on a device.
class SlesSilent : public SlesFixture {
protected:
    SLuint32 mode() const override { return SL_DESKTOP_OUTPUT_SILENT; }
};

// Nobody pulls here: the callbacks have to arrive by themselves, on a thread other than the
// test's.
TEST_F(SlesSilent, ConsumesTheQueueWithoutADevice) {
    openPlayer(stereo16(), 2);
    EXPECT_EQ(info().sink, SL_DESKTOP_SINK_SILENT);
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        int count = 0;
        std::thread::id thread;
    } done;
    (*queue)->RegisterCallback(queue,
                               [](SLAndroidSimpleBufferQueueItf, void* ctx) {
                                   auto* d = static_cast<Done*>(ctx);
                                   std::lock_guard<std::mutex> lock(d->m);
                                   ++d->count;
                                   d->thread = std::this_thread::get_id();
                                   d->cv.notify_all();
                               },
                               &done);
    // 441 frames at 44100 Hz are 10 ms, and 4 bytes per frame make 1764 bytes. Both buffers last
    // about 20 ms, so the 10 s limit below matters only when nothing is consumed.
    const std::vector<char> pcm(441 * 4, 1);  // 10 ms each
    (*queue)->Enqueue(queue, pcm.data(), static_cast<SLuint32>(pcm.size()));
    (*queue)->Enqueue(queue, pcm.data(), static_cast<SLuint32>(pcm.size()));
    (*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING);
    std::unique_lock<std::mutex> lock(done.m);
    ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.count == 2; }));
    EXPECT_NE(done.thread, std::this_thread::get_id());
    char out[8];
    // In manual mode a pull returns the number of bytes asked for; in this mode it returns 0.
    EXPECT_EQ(slDesktopPull(out, 8), 0u) << "a silent player is not driven by hand";
}

}  // namespace
