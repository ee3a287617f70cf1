// Cost of the audio paths, driven through the stand-in's manual output so that only our code
// runs: one iteration is one device buffer (4096 frames by default).
#include <SLES/OpenSLES_Desktop.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "SLESPlayer.h"
#include "fifo.h"

namespace {

// Write one buffer's worth of PCM, then let the device play one buffer (its callback reads the
// ring, applies the gain and enqueues). Arg: 1000 * gain.
void BM_AudioCallbackFed(benchmark::State& state) {
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL);
    CSLESPlayer player;
    if (!player.Start(2, 0, 44100, 4096)) {
        state.SkipWithError("start failed");
        return;
    }
    player.SetVolume(state.range(0) / 1000.0);
    const int len = player.GetBufferLength();
    std::vector<char> pcm(len, 9), device(len);
    player.Write(pcm.data(), len);
    for (auto _ : state) {
        player.Write(pcm.data(), len);
        slDesktopPull(device.data(), len);
        benchmark::DoNotOptimize(device.data());
    }
    state.SetBytesProcessed(state.iterations() * len);
    player.Stop();
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
}
BENCHMARK(BM_AudioCallbackFed)->Arg(1000)->Arg(700);

// The starved callback: three short sleeps looking for data, then a silent buffer.
void BM_AudioCallbackStarved(benchmark::State& state) {
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL);
    CSLESPlayer player;
    if (!player.Start(2, 0, 44100, 4096)) {
        state.SkipWithError("start failed");
        return;
    }
    const int len = player.GetBufferLength();
    std::vector<char> device(len);
    for (auto _ : state) {
        slDesktopPull(device.data(), len);
        benchmark::DoNotOptimize(device.data());
    }
    player.Stop();
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
}
BENCHMARK(BM_AudioCallbackStarved)->UseRealTime();

// Ring buffer write plus read of one chunk (arg: bytes), both wrapping now and then.
void BM_FifoWriteRead(benchmark::State& state) {
    const int chunk = static_cast<int>(state.range(0));
    fifo_t* f = fifo_alloc(16 * 16384);
    std::vector<char> in(chunk, 1), out(chunk);
    for (auto _ : state) {
        fifo_write(f, in.data(), chunk);
        fifo_read(f, out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * chunk);
    fifo_free(f);
}
BENCHMARK(BM_FifoWriteRead)->Arg(4096)->Arg(16384);

}  // namespace
