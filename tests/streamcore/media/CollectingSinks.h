// Sinks that record what the library delivered, for the tests to wait on and inspect.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "MediaSink.h"

namespace ostrel_test {

// Coordinates count from the first byte of the frame, as RenderVideo turns them into y * stride +
// x * 4. They must not be negative, because only the upper bounds are checked there.
struct Pixel {
    int x, y;
};

// One mutex guards the counters and the fields of the latest frame, so a test may wait on one
// thread while frames arrive on another.
class CollectingVideo : public Ostrel::I_VideoRender {
public:
    // Pixels sampled from each frame (up to 4), in RGBA order.
    explicit CollectingVideo(std::initializer_list<Pixel> probes = {}) {
        // Slots follow the order of the list, which is the index sample() takes; probes after the
        // fourth are dropped silently.
        for (const Pixel& p : probes)
            if (m_probeCount < 4) m_probes[m_probeCount++] = p;
    }

    void SuspendRenderVideo() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_suspends;
        m_cv.notify_all();
    }
    void ResumeRenderVideo() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_resumes;
        m_cv.notify_all();
    }
    // Copies what the tests need under the lock and never reads the frame's memory after
    // returning. The size, stride and pts are those of the latest frame only.
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_frames;
        m_width = out->width;
        m_height = out->height;
        m_stride = out->stride;
        m_length = out->length;
        m_format = out->format;
        m_lastPts = out->ptsUs;
        // The first address is the reference for all later frames, and m_bufferMoved stays true
        // once any frame comes from elsewhere.
        if (m_firstData == nullptr) m_firstData = out->data;
        if (out->data != m_firstData) m_bufferMoved = true;
        for (int i = 0; i < m_probeCount; ++i) {
            const Pixel& p = m_probes[i];
            // With stride 5120, pixel (320, 360) starts at byte 360 * 5120 + 320 * 4 = 1844480. A
            // probe outside the frame keeps its previous sample, zeros at first. The bytes stay in
            // the delivered order, so a test of BGRA output swaps them itself.
            if (p.x < out->width && p.y < out->height)
                std::memcpy(m_samples[i], out->data + p.y * out->stride + p.x * 4, 4);
        }
        m_cv.notify_all();
    }

    // Counts from construction, not from the call, so frames that came earlier satisfy the wait at
    // once. Returns false on timeout.
    bool waitFrames(int n, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames >= n; });
    }
    bool waitSuspended(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Suspended means more suspends than resumes; a pair that completes before the waiter
        // looks is not seen.
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_suspends > m_resumes; });
    }

    int frames() const { std::lock_guard<std::mutex> l(m_mutex); return m_frames; }
    int width() const { std::lock_guard<std::mutex> l(m_mutex); return m_width; }
    int height() const { std::lock_guard<std::mutex> l(m_mutex); return m_height; }
    int stride() const { std::lock_guard<std::mutex> l(m_mutex); return m_stride; }
    unsigned length() const { std::lock_guard<std::mutex> l(m_mutex); return m_length; }
    int format() const { std::lock_guard<std::mutex> l(m_mutex); return m_format; }
    int64_t lastPts() const { std::lock_guard<std::mutex> l(m_mutex); return m_lastPts; }
    bool bufferMoved() const { std::lock_guard<std::mutex> l(m_mutex); return m_bufferMoved; }
    // The index must be 0 to 3; a slot that was never filled gives four zeros.
    void sample(int i, uint8_t rgba[4]) const {
        std::lock_guard<std::mutex> l(m_mutex);
        std::memcpy(rgba, m_samples[i], 4);
    }

private:
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_cv;
    Pixel m_probes[4]{};
    int m_probeCount = 0;
    uint8_t m_samples[4][4]{};
    // The format starts at -1, so that "nothing delivered yet" differs from a delivered format.
    int m_frames = 0, m_width = 0, m_height = 0, m_stride = 0, m_format = -1;
    unsigned m_length = 0;
    int64_t m_lastPts = 0;
    const uint8_t* m_firstData = nullptr;
    bool m_bufferMoved = false;
    int m_suspends = 0, m_resumes = 0;
};

// Measures the sound as it arrives and stores no samples, so level and pitch cover the whole
// stream since construction.
class CollectingAudio : public Ostrel::I_AudioPlayer {
public:
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_chunks;
        m_channels = out->channels;
        m_rate = out->sampleRate;
        m_format = out->format;
        m_bytes += out->length;
        m_frames += out->frames;
        // Two bytes per s16 sample: 1024 stereo frames must be 4096 bytes. One bad chunk leaves
        // the flag set.
        if (out->length != static_cast<unsigned>(out->frames) * out->channels * 2) m_lengthMismatch = true;
        const int16_t* s = reinterpret_cast<const int16_t*>(out->data);
        const size_t count = out->length / 2;
        // Steps over whole interleaved frames; the channel count must be positive or the loop
        // would not advance.
        for (size_t i = 0; i < count; i += static_cast<size_t>(out->channels)) {
            // Widened to int so that the absolute value of -32768 fits.
            const int v = s[i];  // first channel
            m_sumSquares += static_cast<double>(v) * v;
            m_peak = std::max(m_peak, std::abs(v));
            // Crossings with hysteresis, so that near-silence (codec priming) adds none.
            if ((m_high && v < -1000) || (!m_high && v > 1000)) {
                // The state starts low, so the first crossing counted is an upward one past 1000.
                // State and sample index carry over between chunks, so a chunk border neither adds
                // nor hides a crossing.
                m_high = !m_high;
                if (m_crossings++ == 0) m_firstCrossing = m_samples;
                m_lastCrossing = m_samples;
            }
            ++m_samples;
        }
        m_cv.notify_all();
    }

    bool waitFrames(long n, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames >= n; });
    }

    long frames() const { std::lock_guard<std::mutex> l(m_mutex); return m_frames; }
    long bytes() const { std::lock_guard<std::mutex> l(m_mutex); return m_bytes; }
    int chunks() const { std::lock_guard<std::mutex> l(m_mutex); return m_chunks; }
    int channels() const { std::lock_guard<std::mutex> l(m_mutex); return m_channels; }
    int rate() const { std::lock_guard<std::mutex> l(m_mutex); return m_rate; }
    int format() const { std::lock_guard<std::mutex> l(m_mutex); return m_format; }
    int peak() const { std::lock_guard<std::mutex> l(m_mutex); return m_peak; }
    bool lengthMismatch() const { std::lock_guard<std::mutex> l(m_mutex); return m_lengthMismatch; }
    double rms() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_samples ? std::sqrt(m_sumSquares / m_samples) : 0.0;
    }
    // Estimated frequency of the first channel from its zero crossings.
    double frequency() const {
        std::lock_guard<std::mutex> l(m_mutex);
        const long span = m_lastCrossing - m_firstCrossing;
        // N crossings enclose N - 1 half periods: 881 crossings over 44100 samples at 44100 Hz
        // give 880 / 2 * 44100 / 44100 = 440. With two crossings or fewer the result is 0.
        return m_crossings > 2 && span > 0 && m_rate ? (m_crossings - 1) / 2.0 * m_rate / span : 0.0;
    }

private:
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_cv;
    int m_chunks = 0, m_channels = 0, m_rate = 0, m_format = -1, m_peak = 0;
    bool m_high = false;
    long m_bytes = 0, m_frames = 0, m_samples = 0, m_crossings = 0, m_firstCrossing = 0, m_lastCrossing = 0;
    double m_sumSquares = 0;
    bool m_lengthMismatch = false;
};

}  // namespace ostrel_test
