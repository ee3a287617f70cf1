// H.264 (x264 through libavcodec) and AAC encoders for the game stream and the live stream.
// One thread uses an encoder at a time; setBitrate and requestKeyFrame may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace sim {

struct EncodedPacket {
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t pts = 0, dts = 0;  // in the encoder's time base (video: frames, audio: samples)
    bool key = false;
};
using PacketSink = std::function<void(const EncodedPacket&)>;

class VideoEncoder {
public:
    struct Settings {
        int width = 1280, height = 720, fps = 30;
        int srcWidth = 0, srcHeight = 0;  // the RGBA frames' size when it is not the stream's (scaled)
        int kbps = 2048;
        int gop = 30;                // frames between key frames
        int threads = 4;             // the sweet spot for 720p ultrafast zerolatency
        bool globalHeader = false;   // true for FLV (extradata); false: headers in every key frame
    };
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool open(const Settings& settings, std::string* error);
    void close();
    // Encodes one RGBA frame (srcWidth*srcHeight*4 bytes, or width*height*4); packets come out
    // through sink before it returns.
    bool encode(const uint8_t* rgba, int64_t frameIndex, const PacketSink& sink);
    void setBitrate(int kbps) { pendingKbps_.store(kbps); }
    void requestKeyFrame() { keyRequested_.store(true); }
    int bitrate() const { return currentKbps_; }
    AVCodecContext* context() const { return ctx_; }

private:
    Settings s_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* pkt_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVFrame* src_ = nullptr;  // wraps the caller's RGBA during encode()
    std::atomic<int> pendingKbps_{0};
    std::atomic<bool> keyRequested_{false};
    int currentKbps_ = 0;
};

class AudioEncoder {
public:
    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool open(int sampleRate, int kbps, bool globalHeader, std::string* error);
    void close();
    int frameSize() const;  // samples per channel of one AAC frame (1024)
    // Takes interleaved stereo s16 of any length; whole AAC frames come out through sink.
    bool encode(const int16_t* pcm, int frames, const PacketSink& sink);
    AVCodecContext* context() const { return ctx_; }

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* pkt_ = nullptr;
    std::vector<int16_t> pending_;  // interleaved samples not yet a whole frame
    int64_t nextPts_ = 0;
};

// Wraps an AAC packet into ADTS (7-byte header) for a raw stream.
std::vector<uint8_t> adtsWrap(const uint8_t* data, int size, int sampleRate, int channels);

}  // namespace sim
