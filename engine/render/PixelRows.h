// Pixel rows in the two byte orders the engine meets: R G B A (images, the public texture calls) and
// B G R A (what textures and the frame target hold, so that drawing copies rather than converts).
// Both helpers also say whether every pixel was opaque, which lets the renderer copy a picture
// instead of blending it. Any thread.
#pragma once

#include <cstddef>

namespace engine {
namespace pixels {

// Writes `count` pixels of `src` to `dst` with red and blue swapped (R G B A <-> B G R A; the same
// swap both ways). `src` and `dst` may be the same buffer. True when every alpha byte is 255.
bool SwapRedBlue(const void* src, void* dst, size_t count);

// True when every alpha byte (the fourth of each pixel) of `count` pixels is 255.
bool AllOpaque(const void* pixels, size_t count);

// Blends `count` B G R A pixels of `src` over `dst` with straight alpha, to the byte what SDL 2's
// software renderer does for such a copy: source alpha 0 leaves the pixel, 255 replaces it, and
// otherwise every channel becomes (s * a >> 8) + (d * (255 - a) >> 8), alpha (a * 255 >> 8) +
// (d * (255 - a) >> 8). Four pixels at a time where the machine can.
void BlendOver(const void* src, void* dst, size_t count);

}  // namespace pixels
}  // namespace engine
