#include "render/PixelRows.h"

#include <cstdint>
#include <cstring>

namespace engine {
namespace pixels {

namespace {
// Pixels per block: a loop of known length the compiler turns into vector code.
constexpr size_t kBlock = 16;
constexpr uint32_t kAlpha = 0xFF000000u;  // the fourth byte of a little-endian word

inline uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Swap(uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu); }
}  // namespace

bool SwapRedBlue(const void* src, void* dst, size_t count) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    // Bytes are handled as little-endian words; on a big-endian machine swap byte by byte.
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    if (first != 1) {
        bool opaque = true;
        for (size_t i = 0; i < count; ++i, s += 4, d += 4) {
            const uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
            d[0] = b;
            d[1] = g;
            d[2] = r;
            d[3] = a;
            opaque = opaque && a == 255;
        }
        return opaque;
    }
    uint32_t alpha = kAlpha;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock, s += 4 * kBlock, d += 4 * kBlock) {
        uint32_t block[kBlock];
        std::memcpy(block, s, sizeof block);
        for (size_t k = 0; k < kBlock; ++k) {
            alpha &= block[k];
            block[k] = Swap(block[k]);
        }
        std::memcpy(d, block, sizeof block);
    }
    for (; i < count; ++i, s += 4, d += 4) {
        const uint32_t v = Load(s);
        alpha &= v;
        Store(d, Swap(v));
    }
    return (alpha & kAlpha) == kAlpha;
}

bool AllOpaque(const void* pixels, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    uint8_t alpha = 0xFF;
    for (size_t i = 0; i < count; ++i) alpha &= p[4 * i + 3];
    return alpha == 0xFF;
}

}  // namespace pixels
}  // namespace engine
