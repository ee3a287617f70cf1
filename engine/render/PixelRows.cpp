/*
 * Converts, tests and blends rows of four-byte pixels whose fourth byte is alpha. The two opacity
 * tests AND alpha bytes together, so a single value below 255 leaves a cleared bit that no later
 * pixel can restore. Blending takes groups of four pixels where SSE2 exists and finishes in a
 * scalar loop. Both paths must give identical bytes, since a pixel's place in the row decides
 * which one handles it.
 */
#include "render/PixelRows.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace pixels {

namespace {
// Pixels per block: a loop of known length the compiler turns into vector code.
constexpr size_t kBlock = 16;
constexpr uint32_t kAlpha = 0xFF000000u;  // the fourth byte of a little-endian word

// Copying through memcpy lets a pixel row start at any address, aligned or not.
inline uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Green and alpha stay put while the outer colour bytes trade places: 0xFF332211 becomes
// 0xFF112233.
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
            // All four bytes are read before any is written, so converting a buffer in place
            // works.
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
        // The block is copied out whole before it is written back, which keeps in-place conversion
        // correct.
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
    // The colour bits gathered along the way are masked off here. An empty row counts as opaque.
    return (alpha & kAlpha) == kAlpha;
}

bool AllOpaque(const void* pixels, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    uint8_t alpha = 0xFF;
    for (size_t i = 0; i < count; ++i) alpha &= p[4 * i + 3];
    return alpha == 0xFF;
}

void BlendOver(const void* src, void* dst, size_t count) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The arguments run from the highest lane down, so 0xFF lands in lanes 3 and 7.
    const __m128i alphaWord = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);   // the alpha lane of each pixel
    const __m128i inverse = _mm_set1_epi16(0xFF);
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= count; i += 4, s += 16, d += 16) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i a = _mm_and_si128(sp, alphaMask);
        const __m128i none = _mm_cmpeq_epi32(a, zero);        // keep the destination
        const __m128i full = _mm_cmpeq_epi32(a, alphaMask);   // take the source
        // The loop header still advances both pointers on these early exits. A group mixing the
        // cases goes through the full blend and is sorted out by the masks afterwards.
        if (_mm_movemask_epi8(none) == 0xFFFF) continue;
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sp);
            continue;
        }
        __m128i mixed[2];
        for (int half = 0; half < 2; ++half) {
            // Bytes are widened to 16 bits because a product can reach 255 * 255 = 65025, which
            // still fits unsigned; hence the logical shift below.
            const __m128i s16 = half ? _mm_unpackhi_epi8(sp, zero) : _mm_unpacklo_epi8(sp, zero);
            const __m128i d16 = half ? _mm_unpackhi_epi8(dp, zero) : _mm_unpacklo_epi8(dp, zero);
            // Each pixel's alpha in all four of its lanes.
            const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i sMul = _mm_or_si128(a16, alphaWord);  // 255 for the alpha lane itself
            const __m128i dMul = _mm_xor_si128(a16, inverse);   // 255 - alpha
            // Each product is shifted before the sum. With s = d = 255 and a = 128 this gives 127
            // + 126 = 253, where shifting the sum would give 254.
            mixed[half] = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, sMul), 8),
                                        _mm_srli_epi16(_mm_mullo_epi16(d16, dMul), 8));
        }
        __m128i out = _mm_packus_epi16(mixed[0], mixed[1]);
        // The formula alone is not exact at the ends: 255 at alpha 255 would come out as 254.
        // Fully opaque and fully transparent pixels are therefore put back from source and
        // destination.
        out = _mm_or_si128(_mm_andnot_si128(full, out), _mm_and_si128(full, sp));
        out = _mm_or_si128(_mm_andnot_si128(none, out), _mm_and_si128(none, dp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
    }
#endif
    // Handles the last zero to three pixels after the SSE2 loop, or the whole row without it.
    for (; i < count; ++i, s += 4, d += 4) {
        const unsigned a = s[3];
        if (a == 0) continue;
        if (a == 255) {
            std::memcpy(d, s, 4);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            const unsigned sMul = c == 3 ? 255 : a;
            d[c] = uint8_t(((s[c] * sMul) >> 8) + ((d[c] * (255 - a)) >> 8));
        }
    }
}

}  // namespace pixels
}  // namespace engine
