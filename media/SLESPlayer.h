// PCM output on an OpenSL ES simple buffer queue, fed from a ring buffer. The writer (the
// streaming library's audio thread) never waits for the device; the device's callback never
// waits more than a few microseconds for data and plays silence when there is none. Everything
// the two hot paths touch is allocated by Start, so neither allocates.
#pragma once

#include <SLES/OpenSLES.h>
#include <SLES/OpenSLES_Android.h>

#include <atomic>
#include <mutex>

#include "AudioOnset.h"
#include "fifo.h"

class CSLESPlayer {
public:
    static constexpr int kBufferCount = 16;      // device buffers; the ring holds as many
    static constexpr int kBytesPerFrame = 4;     // 16-bit stereo
    static constexpr int kDataLooks = 4;         // looks at the fill level per callback...
    static constexpr int kLookSleepUs = 3;       // ...with this sleep between two looks
    static constexpr int kWriteRetrySleepUs = 5;
    static constexpr int kMaxFramesPerBuffer = 65536;  // bounds the ring to 16 MB
    // Sound queued beyond this (or beyond two buffers, when they are longer) is late for good: a
    // burst after a stall would otherwise keep the whole stream that much behind its picture. The
    // callback then drops the oldest down to half of it.
    static constexpr int kMaxLagMs = 60;
    // Sound that stays queued (the least queued over a window of kTrimWindowMs, at the callbacks)
    // beyond one buffer and kTrimKeepMs is delay nothing needs: a join's burst or the encoder's
    // priming left in the ring. It is dropped at the window's end; jitter below it is kept.
    static constexpr int kTrimWindowMs = 1000;
    static constexpr int kTrimKeepMs = 5;

    CSLESPlayer();
    ~CSLESPlayer();
    CSLESPlayer(const CSLESPlayer&) = delete;
    CSLESPlayer& operator=(const CSLESPlayer&) = delete;

    // Opens the output (stereo 16-bit, 48 kHz when sample_rate is exactly 48000, else 44.1 kHz)
    // and starts the callback chain with one silent buffer. Engine thread. False, and stopped and
    // empty, on any failure or when already running.
    bool Start(int channels, int reserved, int sample_rate, int frames_per_buffer);
    // Engine thread; no Write may be in flight (the caller detaches its source first).
    void Stop();
    // Writer thread: queues PCM. A chunk larger than the free space is cut to it; a chunk offered
    // to a full ring is dropped (false).
    bool Write(const char* data, int len);
    // Empties the ring while running. Taken over by the callback, the ring's only reader, at its
    // next buffer, so that the reader and writer positions keep a single owner each.
    void Flush();
    // Linear gain applied to the samples by the callback (results clamped to 16 bits); a gain that
    // is not a finite number is ignored.
    void SetVolume(double gain);
    double GetVolume() const;
    bool IsRunning() const;

    // Device callback thread: fills and enqueues the next buffer.
    void Play(SLAndroidSimpleBufferQueueItf queue);
    static void PlayCallback(SLAndroidSimpleBufferQueueItf queue, void* context);

    int GetBufferLength() const { return m_bufferLength; }
    // Bytes queued beyond which the callback drops the oldest (see kMaxLagMs); 0 when stopped.
    int GetMaxLagBytes() const { return m_maxLagBytes; }
    // Bytes kept queued by the trim (one buffer and kTrimKeepMs), callbacks a window lasts.
    int GetTrimKeepBytes() const { return m_trimKeepBytes; }
    int GetTrimWindowCallbacks() const { return m_trimWindow; }
    int GetSampleRate() const { return m_sampleRate; }
    // Buffers the callback could not fill since sound was first written (a gap heard in the
    // sound: the output ran ahead of what arrived); also marked "audio_short" in the latency log.
    int GetShortBuffers() const { return m_shortBuffers.load(std::memory_order_relaxed); }

private:
    bool StartLocked(int channels, int reserved, int sample_rate, int frames_per_buffer);
    // Callback thread: the oldest `bytes` of the ring go (read through `scratch`, a device buffer).
    void DropOldest(int bytes, char* scratch);
    void ReleaseLocked();

    std::atomic<bool> m_stopped{true};  // read lock-free by Write and Play; set by Start/Stop
    std::mutex m_lock;                  // guards Start and Stop, and the members below it
    int m_channels = 0, m_reserved = 0, m_sampleRate = 0;
    std::atomic<double> m_gain{1.0};    // written by SetVolume, read by Play
    std::atomic<int> m_flushRequests{0};  // Flush calls not yet taken over by Play
    std::atomic<bool> m_written{false};   // set by Write once sound came; cleared by Start
    std::atomic<int> m_shortBuffers{0};   // counted by Play; cleared by Start

    // Fixed while running; Play and Write use them without the lock.
    fifo_t* m_fifo = nullptr;
    char* m_buffers[kBufferCount] = {};
    int m_bufferLength = 0;  // bytes: frames per buffer * 4
    int m_bufferCount = 0;
    int m_maxLagBytes = 0;
    int m_trimKeepBytes = 0, m_trimWindow = 0;  // fixed while running
    int m_trimLeast = 0, m_trimSeen = 0;        // callback thread only: this window's least fill
    int m_nextBuffer = 0;    // callback thread only while running
    media::AudioOnset m_writtenOnset;  // writer thread only: sound starts, for the latency log

    SLObjectItf m_engineObject = nullptr;
    SLEngineItf m_engine = nullptr;
    SLObjectItf m_outputMixObject = nullptr;
    SLObjectItf m_playerObject = nullptr;
    SLPlayItf m_play = nullptr;
    SLAndroidSimpleBufferQueueItf m_bufferQueue = nullptr;
    SLVolumeItf m_volume = nullptr;  // obtained, not used: the gain is applied to the samples
};
