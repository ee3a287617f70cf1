// Test peers for RtmpConnect: nginx with its RTMP module, started from a generated configuration in
// a temporary folder on a loopback port, and ffmpeg publishing a generated clip to it.
#pragma once

#include <string>

#include "ChildProcess.h"

namespace ostrel_test {

// Finds a program on PATH, then in the system's sbin folders; empty when absent.
std::string FindProgram(const std::string& name);

class RtmpTestServer {
public:
    ~RtmpTestServer();
    // Empty when everything the RTMP tests need is installed, else why not.
    static std::string MissingTools();
    bool start(std::string* why);
    void stop();
    int port() const { return m_port; }
    // Application "live" keeps players of a stream whose publisher left waiting for the next one;
    // "closing" drops them.
    std::string url(const std::string& stream, const char* application = "live") const;
    const std::string& folder() const { return m_dir; }

private:
    std::string m_dir;
    int m_port = 0;
    childproc::ChildProcess m_nginx;
};

// ffmpeg publishing, in real time, 1280x720 at 30 fps (left half kPublishLeft, right half
// kPublishRight; by default one key frame a second) with a 440 Hz stereo tone at 44.1 kHz, for up to 90 s.
class Publisher {
public:
    // gopFrames: frames from one key frame to the next.
    bool start(const std::string& url, const std::string& logDir, std::string* why, int gopFrames = 30);
    // Publishes a recorded FLV file as it is (-c copy), in real time, once.
    bool startCopy(const std::string& file, const std::string& url, const std::string& logDir, std::string* why);
    // True once ffmpeg has ended (the whole file was sent), waiting at most timeoutMs.
    bool waitEnded(int timeoutMs);
    void pause() { m_ffmpeg.signal(19 /* SIGSTOP */); }
    void resume() { m_ffmpeg.signal(18 /* SIGCONT */); }
    void stop() { m_ffmpeg.stop(); }

private:
    childproc::ChildProcess m_ffmpeg;
};

// Records an FLV file as a publisher would send it: H.264 (1 s GOP) of one solid colour at the
// given size, 30 fps, with a 440 Hz tone. False (and why) when ffmpeg failed.
bool RecordClip(const std::string& file, int width, int height, unsigned rgb, int seconds, std::string* why);

constexpr unsigned kPublishLeft = 0xC82828;
constexpr unsigned kPublishRight = 0x1E5ADC;

}  // namespace ostrel_test
