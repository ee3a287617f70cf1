/*
 * Makes the test signal for comparing sound with picture: a tone burst at the start of each period
 * of frames, and a centred white square.
 */
#include "SyncCheck.h"

#include <cmath>

namespace sim {
namespace synccheck {

void Sound(int64_t frameIndex, int16_t* stereo, int frames, int sampleRate) {
    // A negative index is silent; its remainder would be zero or negative and pass the burst test
    // below.
    const int64_t inBurst = frameIndex < 0 ? kBurstFrames : frameIndex % kPeriodFrames;
    for (int n = 0; n < frames; ++n) {
        int16_t s = 0;
        if (inBurst < kBurstFrames && sampleRate > 0) {
            // Counted from the start of the burst, so the tone runs on smoothly across frames as
            // long as each call has the same number of samples.
            const double t = static_cast<double>(inBurst * frames + n) / sampleRate;
            s = static_cast<int16_t>(kLevel * 32767.0 * std::sin(6.283185307179586 * kToneHz * t));
        }
        stereo[2 * n] = stereo[2 * n + 1] = s;
    }
}

void DrawFlash(Canvas& canvas) {
    const int side = canvas.height() / 4;
    canvas.rect((canvas.width() - side) / 2, (canvas.height() - side) / 2, side, side, {255, 255, 255, 255});
}

}  // namespace synccheck
}  // namespace sim
