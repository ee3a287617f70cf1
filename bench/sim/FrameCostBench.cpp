// Cost of one game frame in the simulator, stage by stage, at 1280x720: the game's tick and
// render, the frame stamp, and the game stream's encode (RGBA -> YUV + x264), median and p95.
// Usage: sim_frame_bench [frames=300] [encoder_threads=4]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Encoder.h"
#include "FightGame.h"
#include "FrameStamp.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Takes v by value, so sorting leaves the caller's samples in frame order. It needs at least one
// sample, as the indexes are not checked; main's minimum of 30 frames ensures that. With 300
// samples, p50 is sorted element 150 and p95 is element 285.
void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-34s p50 %6.2f ms  p95 %6.2f ms\n", what, v[v.size() / 2], v[v.size() * 95 / 100]);
}
}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so such an argument ends up as the minimum of
    // 30.
    const int frames = argc > 1 ? std::max(30, std::atoi(argv[1])) : 300;
    sim::FightGame game;
    game.startRound("P1", true, "P2", true, 0, 3600);
    sim::Canvas canvas(sim::FightGame::kWidth, sim::FightGame::kHeight);
    sim::VideoEncoder encoder;
    sim::VideoEncoder::Settings s;
    s.gop = 300;
    if (argc > 2) s.threads = std::max(1, std::atoi(argv[2]));
    std::string error;
    if (!encoder.open(s, &error)) {
        std::fprintf(stderr, "encoder: %s\n", error.c_str());
        return 1;
    }
    std::vector<double> tick, render, stampCost, encode;
    size_t bytes = 0;
    for (int i = 0; i < frames; ++i) {
        // Each time point closes one stage and opens the next, so the four costs add up to the
        // whole span from t0 to t4.
        auto t0 = Clock::now();
        game.tick();
        auto t1 = Clock::now();
        game.render(canvas);
        auto t2 = Clock::now();
        stamp::FrameStamp st;
        // The cast keeps the low 32 bits, so a count of microseconds wraps about every 71.6
        // minutes.
        st.captureUs = static_cast<uint32_t>(stamp::NowUs());
        stamp::Draw(canvas.data(), canvas.width() * 4, canvas.width(), canvas.height(), st);
        auto t3 = Clock::now();
        // Encodes the canvas after the stamp was drawn, so the stamp's pixels are part of the
        // encoded picture.
        encoder.encode(canvas.data(), i, [&](const sim::EncodedPacket& p) { bytes += size_t(p.size); });
        auto t4 = Clock::now();
        tick.push_back(ms(t1 - t0));
        render.push_back(ms(t2 - t1));
        stampCost.push_back(ms(t3 - t2));
        encode.push_back(ms(t4 - t3));
    }
    std::printf("one game frame, 1280x720, %d frames, %d encoder threads (%zu kB encoded)\n", frames, s.threads,
                bytes / 1024);
    report("game tick", tick);
    report("render", render);
    report("frame stamp", stampCost);
    report("encode (RGBA->YUV + x264)", encode);
    return 0;
}
