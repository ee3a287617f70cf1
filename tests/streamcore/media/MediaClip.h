// Test media made in memory with libavcodec's encoders: solid-colour or moving H.264 pictures and
// AAC sine tones, as the units a connection would hand to the decoders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ostrel_test {

struct EncodedUnit {
    std::vector<uint8_t> data;
    int64_t ptsUs = 0;
    bool key = false;
};

struct EncodedClip {
    std::vector<uint8_t> config;  // extradata when encoded with a global header, else empty
    std::vector<EncodedUnit> units;
};

struct Rgb {
    uint8_t r, g, b;
};

// Paints frame `index` of a w x h picture: called per pixel row block; the default is a solid colour.
using Painter = std::function<Rgb(int x, int y, int index)>;

struct VideoClipSpec {
    int width = 320;
    int height = 240;
    int frames = 10;
    int gop = 30;
    bool globalHeader = false;  // SPS/PPS in `config` (Annex-B) rather than in band
    const char* preset = "ultrafast";
    Painter paint;  // null: solid `colour`
    Rgb colour{200, 40, 40};
};

// H.264 through libx264 (yuv420p, limited range, BT.601 conversion from the painted RGB).
bool EncodeH264(const VideoClipSpec& spec, EncodedClip* out);

// AAC-LC (FFmpeg's encoder) of a sine at `frequency` Hz, raw frames and AudioSpecificConfig; or
// ADTS framing (config empty) when adts is true.
bool EncodeAacSine(int rate, int channels, double frequency, int frames, bool adts, EncodedClip* out);

}  // namespace ostrel_test
