// Per-unit cost of the software decoders as the live and game sessions use them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "FFMpegAACDecoder.h"
#include "FFMpegH264Decoder.h"
#include "MediaClip.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace Ostrel;
using namespace ostrel_test;

namespace {

// Touches the frame so the conversion cannot be skipped, as a real sink would copy it.
class TouchingVideo : public I_VideoRender {
public:
    void SuspendRenderVideo() override {}
    void ResumeRenderVideo() override {}
    void RenderVideo(Video_DATA_OUT* out) override { sum += out->data[out->length / 2] + out->data[out->length - 1]; }
    uint64_t sum = 0;
};

class TouchingAudio : public I_AudioPlayer {
public:
    void SuspendPlayAudio() override {}
    void ResumePlayAudio() override {}
    void PlayAudio(Audio_DATA_OUT* out) override { sum += out->data[0] + out->length; }
    uint64_t sum = 0;
};

// Two seconds of 1280x720 at 30 fps, one key frame a second: moving bars under pixel noise, so
// that the encoder cannot reduce the picture to nothing (as a game scene would not).
const EncodedClip& Clip720(const std::string& preset) {
    static std::map<std::string, EncodedClip> clips;
    auto it = clips.find(preset);
    if (it != clips.end()) return it->second;
    VideoClipSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frames = 60;
    spec.gop = 30;
    spec.preset = preset.c_str();
    spec.paint = [](int x, int y, int i) {
        uint32_t h = static_cast<uint32_t>(x * 73856093) ^ static_cast<uint32_t>(y * 19349663) ^ static_cast<uint32_t>(i * 83492791);
        h ^= h >> 13;
        const int noise = static_cast<int>(h & 7) - 4;  // camera-like grain
        const int bar = ((x + i * 8) / 64) % 2 ? 180 : 60;
        auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        return Rgb{c(bar + noise), c((y * 255) / 720 + noise), c(255 - bar + noise)};
    };
    EncodedClip clip;
    EncodeH264(spec, &clip);
    return clips.emplace(preset, std::move(clip)).first->second;
}

void BM_H264DecodeToRgba720p(benchmark::State& state, const char* preset) {
    const EncodedClip& clip = Clip720(preset);
    if (clip.units.empty()) {
        state.SkipWithError("libx264 encoder unavailable");
        return;
    }
    FFMpegH264Decoder decoder(1280, 720, OUT_VIDEO_RGBA8888, static_cast<unsigned>(state.range(0)));
    TouchingVideo sink;
    size_t next = 0;
    for (auto _ : state) {
        const EncodedUnit& u = clip.units[next];
        decoder.Decode(u.data.data(), u.data.size(), u.ptsUs, &sink);
        next = (next + 1) % clip.units.size();  // the clip starts with a key frame, so looping is sound
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_H264DecodeToRgba720p, ultrafast, "ultrafast")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_H264DecodeToRgba720p, veryfast, "veryfast")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AacDecodeToS16(benchmark::State& state) {
    static EncodedClip clip;
    if (clip.units.empty()) EncodeAacSine(48000, 2, 440.0, 200, false, &clip);
    FFMpegAACDecoder decoder(2, static_cast<int>(state.range(0)), OUT_AUDIO_PCM_S16);
    decoder.SetConfig(clip.config.data(), clip.config.size());
    TouchingAudio sink;
    size_t next = 0;
    for (auto _ : state) {
        const EncodedUnit& u = clip.units[next];
        decoder.Decode(u.data.data(), u.data.size(), u.ptsUs, &sink);
        next = (next + 1) % clip.units.size();
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations());  // one item: 1024 samples per channel
}
// 48 kHz in; out at the same rate, and resampled to 44.1 kHz.
BENCHMARK(BM_AacDecodeToS16)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics would bury the figures
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
