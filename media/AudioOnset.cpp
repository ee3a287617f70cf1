/*
 * Scans interleaved PCM frame by frame, keeping the quiet-run counters in members so that a
 * silence or a rise may span several calls of Feed.
 */
#include "AudioOnset.h"

#include <cstdlib>

namespace media {

int AudioOnset::Feed(const int16_t* samples, int frames, int channels, int sampleRate) {
    if (!samples || frames <= 0 || channels <= 0 || sampleRate <= 0) return -1;
    const long long quietNeeded = static_cast<long long>(sampleRate) * kQuietMs / 1000;
    const long long riseFrames = static_cast<long long>(sampleRate) * kRiseMs / 1000;
    int onset = -1;
    for (int f = 0; f < frames; ++f) {
        int peak = 0;
        for (int c = 0; c < channels; ++c) {
            const int v = std::abs(int(samples[size_t(f) * size_t(channels) + size_t(c)]));
            if (v > peak) peak = v;
        }
        if (peak < kQuietLevel) {
            ++m_quietFrames;
            continue;
        }
        // Even a one-frame dip replaces the stored stretch, so at 48000 Hz an onset needs a latest
        // dip of 2400 frames or more, left at most 240 frames ago.
        if (m_quietFrames > 0) {
            m_quietBefore = m_quietFrames;
            m_sinceQuiet = 0;
            m_quietFrames = 0;
        } else {
            ++m_sinceQuiet;
        }
        if (onset < 0 && peak >= kOnsetLevel && m_quietBefore >= quietNeeded && m_sinceQuiet <= riseFrames) {
            onset = f;
            m_quietBefore = 0;
        }
    }
    return onset;
}

}  // namespace media
