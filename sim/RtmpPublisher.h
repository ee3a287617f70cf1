// Publishes one arena's fight to the RTMP server: encodes the rendered frames (H.264, 1 s GOP) and
// the game's sound (AAC) and writes them as FLV to rtmp://.../live/arena<ID>. One thread uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Encoder.h"

struct AVFormatContext;
struct AVStream;

namespace sim {

// When to try publishing again after failures in a row: soon after the first (a restarted server
// is usually back within a moment), then doubling up to a cap, so that a server that stays away is
// asked about once a second rather than hammered. One thread uses it.
class PublishRetry {
public:
    static constexpr int kFirstMs = 100;
    static constexpr int kMaxMs = 1000;
    // One more failure at `now`: the time of the next try.
    std::chrono::steady_clock::time_point failed(std::chrono::steady_clock::time_point now) {
        waitMs_ = waitMs_ == 0 ? kFirstMs : (waitMs_ * 2 > kMaxMs ? kMaxMs : waitMs_ * 2);
        return now + std::chrono::milliseconds(waitMs_);
    }
    void succeeded() { waitMs_ = 0; }
    int waitMs() const { return waitMs_; }  // the last wait; 0 after a success

private:
    int waitMs_ = 0;
};

// Where an AAC packet goes on the FLV clock, in ms: the time of its first sample of the game's sound,
// the same clock as the pictures (frame n at n * 1000 / fps), so that a sound and the picture it
// belongs to carry one timestamp. False for the encoder's priming packets (they end at or before
// the first sample): they hold no sound of the game, and a viewer would play them as a 23 ms lead.
bool flvAudioMs(int64_t pts, int64_t duration, int sampleRate, int64_t* ms);

class RtmpPublisher {
public:
    ~RtmpPublisher();
    // Opens the encoders and the connection; false (with a reason) when the server cannot be reached.
    // The stream is width x height; the pictures pushed are srcWidth x srcHeight (0: the same),
    // scaled on the way in.
    bool open(const std::string& url, int width, int height, int fps, int videoKbps, int sampleRate,
              std::string* error, int srcWidth = 0, int srcHeight = 0);
    void close();
    bool isOpen() const { return oc_ != nullptr; }
    // False once writing failed (the server went away); close() and open() again to retry.
    bool pushVideo(const uint8_t* rgba, int64_t frameIndex);
    bool pushAudio(const int16_t* pcm, int frames);
    int64_t bytesWritten() const { return bytes_; }
    // The next video frame becomes a key frame (a new viewer starts with it).
    void requestKeyFrame() { video_.requestKeyFrame(); }

private:
    bool write(AVStream* st, const EncodedPacket& p, int64_t tbDen);
    VideoEncoder video_;
    AudioEncoder audio_;
    AVFormatContext* oc_ = nullptr;
    AVStream* vs_ = nullptr;
    AVStream* as_ = nullptr;
    int fps_ = 30, sampleRate_ = 44100;
    bool failed_ = false;
    bool headerWritten_ = false;  // only then does close() write a trailer
    int64_t bytes_ = 0;
};

}  // namespace sim
