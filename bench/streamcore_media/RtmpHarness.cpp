// Whole-pipeline figures of RtmpConnect through a real nginx-rtmp on loopback, fed by ffmpeg with a
// 720p30 clip (1 s GOP) and a tone: time from Start to the first PCM and the first RGBA frame over
// several joins, then the CPU used while playing.
//   streamcore_rtmp_harness [joins] [play seconds]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "RtmpConnect.h"
#include "RtmpTestServer.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace Ostrel;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the decoded output of both media and keeps the arrival time of the first of each, in
// microseconds since t0. A stored 0 means nothing has arrived yet. t0 is a plain field, so it has
// to be set before Start lets callbacks read it.
struct FirstArrival : I_VideoRender, I_AudioPlayer {
    std::atomic<int64_t> firstVideoUs{0}, firstAudioUs{0};
    std::atomic<long> frames{0};
    Clock::time_point t0;
    int64_t since() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    }
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Video_DATA_OUT*) override {
        int64_t zero = 0;
        // The exchange succeeds only while the stored value is still 0, so later frames leave the
        // first time as it is. A failed exchange writes to `zero`, which is why it is a fresh
        // local on each call.
        firstVideoUs.compare_exchange_strong(zero, since());
        ++frames;
    }
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Audio_DATA_OUT*) override {
        int64_t zero = 0;
        firstAudioUs.compare_exchange_strong(zero, since());
    }
};

// Adds user and system time of the whole process, all threads included. RUSAGE_SELF leaves out
// child processes. The value is a running total, so callers subtract two readings.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes the samples by value, so sorting leaves the caller's order alone. With an even count the
// median is the upper of the two middle values: for n=8 it is ms[4], the fifth smallest.
void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n", what, ms[ms.size() / 2], ms.front(), ms.back(),
                ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the max turns that into 1, which also keeps
    // the division by `joins` below valid.
    const int joins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int playSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    av_log_set_level(AV_LOG_ERROR);
    // Without the needed tools the run counts as skipped and exits with 0, not as a failure.
    const std::string missing = ostrel_test::RtmpTestServer::MissingTools();
    if (!missing.empty()) {
        std::printf("skipped: %s\n", missing.c_str());
        return 0;
    }
    ostrel_test::RtmpTestServer server;
    ostrel_test::Publisher publisher;
    std::string why;
    if (!server.start(&why) || !publisher.start(server.url("bench"), server.folder(), &why)) {
        std::printf("cannot set up: %s\n", why.c_str());
        return 1;
    }
    // Wait until the stream is published.
    {
        RtmpConnect probe;
        // The limit is looked at after a failed Start, so the last attempt may run past the 20
        // seconds.
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (!probe.Start(RtmpConnect::Description{server.url("bench")}, nullptr, 1500))
            if (Clock::now() > limit) return 1;
        probe.Stop(false, 0);
    }

    std::vector<double> startMs, audioMs, videoMs;
    for (int i = 0; i < joins; ++i) {
        // Spread the joins over the GOP: each would otherwise begin just after the key frame that
        // ended the previous one.
        std::this_thread::sleep_for(std::chrono::milliseconds((i * 1000 / joins + 50) % 1000));
        FFMpegAACDecoder audioDecoder(2, 44100, OUT_AUDIO_PCM_S16);
        FFMpegH264Decoder videoDecoder(1280, 720, OUT_VIDEO_RGBA8888, 2);
        FirstArrival sink;
        // Declared after the decoders and the sink, so it is destroyed before them, also when a
        // failed Start leaves the round through `continue`.
        RtmpConnect conn;
        conn.ResetDevices(static_cast<I_AudioDecoder*>(&audioDecoder), RtmpConnect::ATTACH);
        // The sink implements both the player and the render interface; the cast says in which
        // role it is attached here.
        conn.ResetDevices(static_cast<I_AudioPlayer*>(&sink), RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<I_VideoDecoder*>(&videoDecoder), RtmpConnect::ATTACH);
        conn.ResetDevices(static_cast<I_VideoRender*>(&sink), RtmpConnect::ATTACH);
        sink.t0 = Clock::now();
        // A failed join adds no sample, so the n printed by report can be smaller than `joins`.
        if (!conn.Start(RtmpConnect::Description{server.url("bench")}, nullptr, 3000)) continue;
        startMs.push_back(sink.since() / 1000.0);
        const auto limit = Clock::now() + std::chrono::seconds(5);
        // The 2 ms polling does not blur the figures: the callbacks take the times themselves, and
        // this loop just waits for both to be set.
        while ((sink.firstVideoUs == 0 || sink.firstAudioUs == 0) && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A medium that did not arrive within the limit is left out instead of being counted as 0
        // ms.
        if (sink.firstAudioUs) audioMs.push_back(sink.firstAudioUs / 1000.0);
        if (sink.firstVideoUs) videoMs.push_back(sink.firstVideoUs / 1000.0);
        conn.Stop(false, 0);
    }
    report("Start returned", startMs);
    report("first PCM after Start call", audioMs);
    report("first frame after Start call", videoMs);

    FFMpegAACDecoder audioDecoder(2, 44100, OUT_AUDIO_PCM_S16);
    FFMpegH264Decoder videoDecoder(1280, 720, OUT_VIDEO_RGBA8888, 2);
    FirstArrival sink;
    RtmpConnect conn;
    conn.ResetDevices(static_cast<I_AudioDecoder*>(&audioDecoder), RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<I_AudioPlayer*>(&sink), RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<I_VideoDecoder*>(&videoDecoder), RtmpConnect::ATTACH);
    conn.ResetDevices(static_cast<I_VideoRender*>(&sink), RtmpConnect::ATTACH);
    sink.t0 = Clock::now();
    if (conn.Start(RtmpConnect::Description{server.url("bench")}, nullptr, 3000)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the first key frame
        // Both counters are read after the warm-up, so the cost of joining stays out of the
        // playing figures.
        const long frames0 = sink.frames;
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(playSeconds));
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const double cpu = cpuSeconds() - cpu0;
        // CPU time is summed over threads, so the share can exceed 100 %. For example, 2.5 CPU
        // seconds over 10 s of wall time print 25 %, and 300 frames in that time print 30
        // frames/s.
        std::printf("playing 720p30 + AAC: %.1f %% of one core, %.1f frames/s delivered\n", 100.0 * cpu / wall,
                    (sink.frames - frames0) / wall);
        conn.Stop(false, 0);
    }
    return 0;
}
