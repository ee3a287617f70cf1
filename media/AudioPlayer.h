// The audio output a stream session owns: started once with the stream's channel count and rate,
// fed with chunks of PCM, stopped when the session ends. Plays on the device's own rate and
// buffer length (the device facts g_samplerate and g_sampleframes); the decoders are made
// for that rate, so the requested rate is only recorded.
#pragma once

#include <atomic>
#include <mutex>

#include "MediaSink.h"
#include "SLESPlayer.h"

class CAudioPlayer : public Ostrel::I_AudioPlayer {
public:
    CAudioPlayer() = default;
    ~CAudioPlayer() override;
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    // Engine thread. True when running already (nothing changes). False for a channel count
    // other than 1 or 2, a rate outside 1..96000, or when the device output cannot start.
    bool Start(int channels, int sample_rate);
    // Engine thread; the PCM source must be detached first.
    void Stop();
    // Writer thread: false when not running, else the result of CSLESPlayer::Write.
    bool Play(const unsigned char* data, int len);
    // False when not running or for a gain that is not a finite number; else keeps the gain and
    // passes it on.
    bool SetVolume(double gain);
    bool IsRunning() const;
    int GetChannel() const;
    int GetSampleRate() const;

    // Sink of a streaming connection (its audio thread): the chunk goes to Play.
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Ostrel::Audio_DATA_OUT* out) override;

private:
    std::atomic<bool> m_stopped{true};            // written under m_lock, read by Play without it
    mutable std::mutex m_lock;                    // guards Start, Stop, SetVolume and the members below
    std::atomic<CSLESPlayer*> m_player{nullptr};  // owned; present only while running
    int m_channels = 2;
    int m_sampleRate = 44100;
    double m_gain = 1.0;
};
