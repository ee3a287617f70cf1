// Finds where a sound starts after a quiet stretch (a tone burst after silence) in a stream of
// 16-bit interleaved PCM fed in pieces of any size, so that the time a burst went into the output
// and the time it was heard can be told apart and compared with the picture that goes with it.
// One instance per stream; not thread-safe (each feeding thread keeps its own).
#pragma once

#include <cstdint>

namespace media {

class AudioOnset {
public:
    static constexpr int kQuietLevel = 512;    // below this every sample counts as quiet...
    static constexpr int kQuietMs = 50;        // ...for at least this long before an onset
    static constexpr int kOnsetLevel = 4096;   // the first sample at least this loud starts a sound,
    static constexpr int kRiseMs = 5;          // if it comes this soon after the quiet ended (a tone
                                               // rising from zero passes the quiet level first)

    // Feeds `frames` frames of `channels` interleaved samples at `sampleRate`. Returns the index of
    // the frame (within this piece) where a sound starts, or -1. At most one onset per piece: a
    // sound needs a quiet stretch before it, longer than any piece the audio path hands over.
    int Feed(const int16_t* samples, int frames, int channels, int sampleRate);
    // Forgets the quiet counted so far (a stream that restarts).
    void Reset() { m_quietFrames = m_quietBefore = 0; }

private:
    long long m_quietFrames = 0;  // frames in a row below kQuietLevel so far
    long long m_quietBefore = 0;  // the quiet stretch before the sound now running (0 once it started)
    long long m_sinceQuiet = 0;   // frames since that stretch ended
};

}  // namespace media
