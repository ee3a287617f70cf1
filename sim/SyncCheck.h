// The sound-and-picture check: while it is on, a room's sound is silence but for a tone burst every
// kPeriodFrames frames, and the frame in which each burst begins carries the flash (a white square
// in the fight and the frame stamp's flash bit), so that a viewer can measure how far apart the two
// reach the screen and the speaker. The burst's first sample is the first sample of that frame's
// sound.
#pragma once

#include <cstdint>

#include "Canvas.h"

namespace sim {
namespace synccheck {

constexpr int kPeriodFrames = 40;  // 1.33 s: off the 1 s GOP, so flashes fall on every kind of frame
constexpr int kBurstFrames = 3;    // 100 ms of tone
constexpr double kToneHz = 1000.0;
constexpr double kLevel = 0.7;     // of full scale

// Whether that frame begins a burst (and carries the flash).
inline bool Flashes(int64_t frameIndex) { return frameIndex >= 0 && frameIndex % kPeriodFrames == 0; }

// The frame's sound (`frames` stereo samples): the tone while a burst runs, else silence.
void Sound(int64_t frameIndex, int16_t* stereo, int frames, int sampleRate);

// The flash: a white square in the middle of the fight.
void DrawFlash(Canvas& canvas);

}  // namespace synccheck
}  // namespace sim
