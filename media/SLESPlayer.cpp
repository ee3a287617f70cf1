/*
 * Turns PCM chunks pushed by a writer thread into fixed-size buffers pulled by the OpenSL ES
 * callback, with a ring between them. Start allocates the ring and buffers, opens the device and
 * queues one silent buffer; while running, each Play call fills and enqueues the next, which
 * brings the next callback. Write moves the ring's write end and Play its read end, so Flush only
 * leaves a request for Play. Play also bounds the delay by discarding old sound. Stop and a failed
 * Start set m_stopped before anything is freed.
 */
#include "SLESPlayer.h"

#include "FrameStamp.h"
#include "LatencyLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace {

void sleepMicroseconds(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Scales n 16-bit samples, truncating toward zero and clamping instead of wrapping.
void applyGain(int16_t* samples, int n, double gain) {
    // n counts samples, not frames. With gain 2.0 a sample of 20000 becomes 40000 and is stored as
    // 32767; with gain 0.5, -3 becomes -1.5 and is stored as -1.
    for (int i = 0; i < n; ++i) {
        const double v = samples[i] * gain;
        // The conversion truncates toward zero; out-of-range values are clamped before it.
        samples[i] = v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : static_cast<int16_t>(v);
    }
}

}  // namespace

CSLESPlayer::CSLESPlayer() = default;

CSLESPlayer::~CSLESPlayer() { Stop(); }

bool CSLESPlayer::Start(int channels, int reserved, int sample_rate, int frames_per_buffer) {
    if (channels < 1 || reserved < 0 || sample_rate < 1) return false;
    // The upper bound keeps the ring size computed in StartLocked well inside an int: 65536 * 4 *
    // 16 = 4194304 bytes.
    if (frames_per_buffer < 1 || frames_per_buffer > kMaxFramesPerBuffer) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // A running player is refused before any member is touched, so its sound goes on undisturbed.
    if (!m_stopped.load()) return false;
    if (StartLocked(channels, reserved, sample_rate, frames_per_buffer)) return true;
    // StartLocked may fail after it cleared the flag, so it is set again before the buffers a
    // callback could use are released.
    m_stopped.store(true);
    ReleaseLocked();
    return false;
}

// Returns false at the first failing step and leaves what it made so far in the members; Start
// then hands that partial state to ReleaseLocked.
bool CSLESPlayer::StartLocked(int channels, int reserved, int sample_rate, int frames_per_buffer) {
    m_channels = channels;
    m_reserved = reserved;
    m_sampleRate = sample_rate;
    m_gain.store(1.0);
    m_flushRequests.store(0);
    m_written.store(false);
    m_shortBuffers.store(0);
    m_nextBuffer = 0;
    m_bufferLength = frames_per_buffer * kBytesPerFrame;
    m_bufferCount = kBufferCount;
    {
        // Derived from the rate the device is opened with, not the requested one: 22050 still
        // counts as 44100. At 48000 with 480 frames a buffer is 1920 bytes, the lag limit
        // max(11520, 3840) = 11520, the trim keeps 1920 + 960 = 2880 bytes, and a window lasts 100
        // callbacks.
        const long long outputRate = sample_rate == 48000 ? 48000 : 44100;
        const long long lag = outputRate * kMaxLagMs / 1000 * kBytesPerFrame;
        m_maxLagBytes = static_cast<int>(std::max<long long>(lag, 2LL * m_bufferLength));
        m_trimKeepBytes = m_bufferLength + static_cast<int>(outputRate * kTrimKeepMs / 1000 * kBytesPerFrame);
        m_trimWindow = static_cast<int>(std::max<long long>(1, outputRate * kTrimWindowMs / 1000 / frames_per_buffer));
        // Starts at the largest value so that the first fill level seen in a window replaces it.
        m_trimLeast = INT32_MAX;
        m_trimSeen = 0;
    }
    m_writtenOnset.Reset();
    for (char*& buffer : m_buffers) {
        buffer = new (std::nothrow) char[m_bufferLength];
        if (!buffer) return false;
    }
    m_fifo = fifo_alloc(m_bufferCount * m_bufferLength);
    if (!m_fifo) return false;

    if (slCreateEngine(&m_engineObject, 0, nullptr, 0, nullptr, nullptr) != SL_RESULT_SUCCESS) {
        // Nulled so that ReleaseLocked does not call Destroy through an object that was not
        // created; the mix and player below do the same.
        m_engineObject = nullptr;
        return false;
    }
    if ((*m_engineObject)->Realize(m_engineObject, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS) return false;
    if ((*m_engineObject)->GetInterface(m_engineObject, SL_IID_ENGINE, &m_engine) != SL_RESULT_SUCCESS)
        return false;

    const SLInterfaceID mixIds[] = {SL_IID_ENVIRONMENTALREVERB};
    // The reverb is optional on the mix, whereas the player's three interfaces below are required
    // and its creation fails without them.
    const SLboolean mixRequired[] = {SL_BOOLEAN_FALSE};
    if ((*m_engine)->CreateOutputMix(m_engine, &m_outputMixObject, 1, mixIds, mixRequired) !=
        SL_RESULT_SUCCESS) {
        m_outputMixObject = nullptr;
        return false;
    }
    if ((*m_outputMixObject)->Realize(m_outputMixObject, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS)
        return false;

    SLDataLocator_AndroidSimpleBufferQueue queueLocator = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE,
                                                           static_cast<SLuint32>(m_bufferCount)};
    // The device plays stereo 16-bit at 44.1 kHz, or 48 kHz when the device asks for exactly that.
    SLDataFormat_PCM pcm = {SL_DATAFORMAT_PCM,
                            2,
                            sample_rate == 48000 ? SL_SAMPLINGRATE_48 : SL_SAMPLINGRATE_44_1,
                            SL_PCMSAMPLEFORMAT_FIXED_16,
                            SL_PCMSAMPLEFORMAT_FIXED_16,
                            SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT,
                            SL_BYTEORDER_LITTLEENDIAN};
    SLDataSource source = {&queueLocator, &pcm};
    SLDataLocator_OutputMix mixLocator = {SL_DATALOCATOR_OUTPUTMIX, m_outputMixObject};
    SLDataSink sink = {&mixLocator, nullptr};
    const SLInterfaceID playerIds[] = {SL_IID_ANDROIDSIMPLEBUFFERQUEUE, SL_IID_EFFECTSEND, SL_IID_VOLUME};
    const SLboolean playerRequired[] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
    if ((*m_engine)->CreateAudioPlayer(m_engine, &m_playerObject, &source, &sink, 3, playerIds,
                                       playerRequired) != SL_RESULT_SUCCESS) {
        m_playerObject = nullptr;
        return false;
    }
    if ((*m_playerObject)->Realize(m_playerObject, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS) return false;

    if ((*m_playerObject)->GetInterface(m_playerObject, SL_IID_PLAY, &m_play) != SL_RESULT_SUCCESS ||
        (*m_playerObject)->GetInterface(m_playerObject, SL_IID_ANDROIDSIMPLEBUFFERQUEUE,
                                        &m_bufferQueue) != SL_RESULT_SUCCESS ||
        (*m_playerObject)->GetInterface(m_playerObject, SL_IID_VOLUME, &m_volume) != SL_RESULT_SUCCESS)
        return false;
    if ((*m_bufferQueue)->RegisterCallback(m_bufferQueue, &CSLESPlayer::PlayCallback, this) !=
        SL_RESULT_SUCCESS)
        return false;

    // Cleared before playback and the first Enqueue: a callback that still saw the stopped flag
    // would return without queueing and end the chain. The ring and limits are already set for a
    // Write that sees the change.
    m_stopped.store(false);
    if ((*m_play)->SetPlayState(m_play, SL_PLAYSTATE_PLAYING) != SL_RESULT_SUCCESS) return false;

    // One silent buffer starts the callback chain; from then on one buffer is queued at a time.
    // The index moves before the enqueue: the callback may already run when Enqueue returns.
    std::memset(m_buffers[0], 0, m_bufferLength);
    m_nextBuffer = 1;
    return (*m_bufferQueue)->Enqueue(m_bufferQueue, m_buffers[0], m_bufferLength) == SL_RESULT_SUCCESS;
}

// Also takes a half-built state from a failed Start, hence the null checks. The player goes before
// the mix it plays into, and both before the engine that made them. Everything is reset so that
// Start can run again.
void CSLESPlayer::ReleaseLocked() {
    // Destroying the player returns only after its last callback, so the buffers go after it.
    if (m_playerObject) (*m_playerObject)->Destroy(m_playerObject);
    if (m_outputMixObject) (*m_outputMixObject)->Destroy(m_outputMixObject);
    if (m_engineObject) (*m_engineObject)->Destroy(m_engineObject);
    m_playerObject = m_outputMixObject = m_engineObject = nullptr;
    m_engine = nullptr;
    m_play = nullptr;
    m_bufferQueue = nullptr;
    m_volume = nullptr;
    fifo_drain(m_fifo);
    fifo_free(m_fifo);
    m_fifo = nullptr;
    for (char*& buffer : m_buffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    m_bufferLength = 0;
    m_bufferCount = 0;
    m_maxLagBytes = 0;
    m_trimKeepBytes = m_trimWindow = 0;
    m_channels = m_reserved = m_sampleRate = 0;
}

void CSLESPlayer::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopped.load()) return;
    m_stopped.store(true);  // first, so Write and Play bail out
    if (m_play) (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_STOPPED);
    ReleaseLocked();
}

bool CSLESPlayer::Write(const char* data, int len) {
    // The acquire load pairs with the store in StartLocked, so a writer that sees the player
    // running also sees the ring and its sizes.
    if (m_stopped.load(std::memory_order_acquire) || !data || len < 1) return false;
    const int space = fifo_space(m_fifo);
    if (space <= 0) return false;  // full: the newest PCM is dropped
    // The callback only takes bytes out, so the space found here cannot shrink while this single
    // writer copies.
    const int taken = std::min(len, space);
    m_written.store(true, std::memory_order_relaxed);
    const char* from = data;
    int left = taken;
    while (left > 0) {
        const int n = fifo_write(m_fifo, from, left);
        from += n;
        left -= n;
        // Gives up when the player is stopped between two partial writes; left then holds the
        // bytes that were not queued.
        if (left == 0 || m_stopped.load(std::memory_order_acquire)) break;
        sleepMicroseconds(kWriteRetrySleepUs);
    }
    // The bytes are aligned as the decoder's samples are (its output buffers).
    if (latency::AudioMarksWanted() &&
        m_writtenOnset.Feed(reinterpret_cast<const int16_t*>(data), (taken - left) / kBytesPerFrame, 2,
                            m_sampleRate == 48000 ? 48000 : 44100) >= 0)
        latency::MarkAt("audio_written", stamp::NowUs());
    return true;
}

void CSLESPlayer::Flush() {
    if (m_stopped.load()) return;
    m_written.store(false, std::memory_order_relaxed);  // the gap after a flush is wanted
    m_flushRequests.fetch_add(1);
}

// Start puts the gain back to 1.0, so a value set before it is lost.
void CSLESPlayer::SetVolume(double gain) {
    if (std::isfinite(gain)) m_gain.store(gain);  // a NaN or infinite gain would corrupt every sample
}

double CSLESPlayer::GetVolume() const { return m_gain.load(); }

bool CSLESPlayer::IsRunning() const { return !m_stopped.load(); }

void CSLESPlayer::PlayCallback(SLAndroidSimpleBufferQueueItf queue, void* context) {
    if (context) static_cast<CSLESPlayer*>(context)->Play(queue);
}

// Runs on the callback thread, which keeps the read position with one owner. Works in pieces of at
// most one buffer, ends early when the ring runs empty, and does nothing for a zero or negative
// count.
void CSLESPlayer::DropOldest(int bytes, char* scratch) {
    // Read through the buffer about to be filled: it is written over right after.
    while (bytes > 0) {
        const int n = fifo_read(m_fifo, scratch, std::min(bytes, m_bufferLength));
        if (n <= 0) break;
        bytes -= n;
    }
}

void CSLESPlayer::Play(SLAndroidSimpleBufferQueueItf queue) {
    if (m_stopped.load(std::memory_order_acquire)) return;  // the chain ends here
    char* const buffer = m_buffers[m_nextBuffer];
    // The exchange takes all waiting requests at once, so several Flush calls cause one drain. PCM
    // written between Flush and this callback is dropped too.
    if (m_flushRequests.exchange(0) > 0) {
        // Drop what was queued when Flush was called.
        DropOldest(fifo_size(m_fifo), buffer);
    }
    int fill = fifo_size(m_fifo);
    // Dropping to half the limit leaves room before the next cut. With a limit of 11520 and 20000
    // bytes queued, 20000 - 5760 = 14240 go and 5760 stay.
    if (fill > m_maxLagBytes) {
        // Too far behind: what is oldest goes, so the sound is heard with its picture again.
        const int drop = fill - m_maxLagBytes / 2;
        DropOldest(drop - drop % kBytesPerFrame, buffer);
        fill = fifo_size(m_fifo);
    }
    m_trimLeast = std::min(m_trimLeast, fill);
    if (++m_trimSeen >= m_trimWindow) {
        // All window long at least this much waited: the excess is standing delay.
        const int drop = m_trimLeast - m_trimKeepBytes;
        // Cutting by whole frames keeps left and right in place. With a least fill of 5000 and
        // 2880 to keep, 2120 bytes go; a least fill below 2880 gives a negative count and drops
        // nothing.
        DropOldest(drop - drop % kBytesPerFrame, buffer);
        fill = fifo_size(m_fifo);
        m_trimLeast = INT32_MAX;
        m_trimSeen = 0;
    }
    // The size read above was the first look, so at most three short sleeps follow before the
    // buffer is filled with what there is.
    for (int look = 1; look < kDataLooks && fill < m_bufferLength; ++look) {
        sleepMicroseconds(kLookSleepUs);
        fill = fifo_size(m_fifo);
    }
    int n = std::min(fill, m_bufferLength);
    n -= n % kBytesPerFrame;  // whole stereo frames only
    // Counts partly filled buffers as well as empty ones, but not the silence before the first
    // Write or after a Flush.
    if (n < m_bufferLength && m_written.load(std::memory_order_relaxed)) {
        m_shortBuffers.fetch_add(1, std::memory_order_relaxed);
        if (latency::AudioMarksWanted()) latency::MarkAt("audio_short", stamp::NowUs());
    }
    if (n == 0) {
        std::memset(buffer, 0, m_bufferLength);
    } else {
        fifo_read(m_fifo, buffer, n);
        std::memset(buffer + n, 0, m_bufferLength - n);
        const double gain = m_gain.load(std::memory_order_relaxed);
        if (gain != 1.0) applyGain(reinterpret_cast<int16_t*>(buffer), n / 2, gain);
    }
    (*queue)->Enqueue(queue, buffer, m_bufferLength);
    m_nextBuffer = (m_nextBuffer + 1) % kBufferCount;
}
