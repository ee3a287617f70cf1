/*
 * Draws into a block of RGBA bytes, row after row from the top, and turns the result into a PNG.
 * Every shape, from a full fill to the dots of a letter, ends in rect, which does the clipping for
 * all of them. Pixels are overwritten, alpha included, without blending. encodePng only reads the
 * canvas: it lays out the rows, compresses them and wraps them in checksummed chunks.
 */
#include "Canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// 5x7 glyphs, one byte per row, bit 4 = leftmost column.
struct Glyph { char c; uint8_t rows[7]; };
const Glyph kGlyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}}, {'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e}}, {'D', {0x1c, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1c}},
    {'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}}, {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}},
    {'G', {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f}}, {'H', {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {'I', {0x0e, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
    {'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'Q', {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d}}, {'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}}, {'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}}, {'X', {0x11, 0x11, 0x0a, 0x04, 0x0a, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0a, 0x04, 0x04, 0x04}}, {'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}},
    {':', {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
};

// Lower case is folded to upper. Characters without a glyph, space among them, give nullptr, which
// text shows as a gap.
const Glyph* findGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// PNG numbers are big-endian, so the highest byte goes first on any machine: 258 becomes 00 00 01
// 02.
void put32(std::string& s, uint32_t v) {
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    s.append(b, 4);
}

// The length counts the body alone, while the checksum covers type and body, as PNG demands.
void chunk(std::string& out, const char* type, const std::string& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    out += typed;
    put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

Canvas::Canvas(int width, int height) : w_(std::max(1, width)), h_(std::max(1, height)), px_(size_t(w_) * h_ * 4, 0) {}

void Canvas::fill(Rgba c) { rect(0, 0, w_, h_, c); }

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < h_; ++y) {
        // t runs from 0 in the first row to 255 in the last, so both end colours are met exactly;
        // the middle of three rows gets 127. A single row would divide by zero, so it takes the
        // top colour.
        int t = h_ > 1 ? y * 255 / (h_ - 1) : 0;
        Rgba c{static_cast<uint8_t>((top.r * (255 - t) + bottom.r * t) / 255),
               static_cast<uint8_t>((top.g * (255 - t) + bottom.g * t) / 255),
               static_cast<uint8_t>((top.b * (255 - t) + bottom.b * t) / 255), 255};
        rect(0, y, w_, 1, c);
    }
}

void Canvas::rect(int x, int y, int w, int h, Rgba c) {
    // The rectangle is cut to the canvas first: x -3 with w 10 leaves columns 0 to 6. One wholly
    // outside, or without width or height, draws nothing.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
    if (x0 >= x1 || y0 >= y1) return;
    uint32_t v;
    // Going through bytes keeps r, g, b, a in this memory order on any machine, while the fill
    // below writes whole pixels.
    uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
    std::memcpy(&v, bytes, 4);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(px_.data() + (size_t(yy) * w_ + x0) * 4);
        std::fill(row, row + (x1 - x0), v);
    }
}

void Canvas::circle(int cx, int cy, int radius, Rgba c) {
    for (int dy = -radius; dy <= radius; ++dy) {
        // half is the furthest reach to each side that stays within the radius on this row. With
        // radius 2 the rows are 1, 3, 5, 3 and 1 pixels wide.
        int half = 0;
        while ((half + 1) * (half + 1) + dy * dy <= radius * radius) ++half;
        rect(cx - half, cy + dy, 2 * half + 1, 1, c);
    }
}

void Canvas::text(int x, int y, const std::string& s, int scale, Rgba c) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Skipped characters still count in i and keep their place. Each takes 6 cells, 5 for the
        // glyph and 1 as gap: at scale 2 the third starts 24 pixels right of x.
        const Glyph* g = findGlyph(s[i]);
        if (!g) continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row] & (0x10 >> col))
                    rect(x + static_cast<int>(i) * 6 * scale + col * scale, y + row * scale, scale, scale, c);
    }
}

std::string encodePng(const Canvas& canvas) {
    const int w = canvas.width(), h = canvas.height();
    std::string raw;
    raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');  // filter: none
        raw.append(reinterpret_cast<const char*>(canvas.data()) + size_t(y) * w * 4, size_t(w) * 4);
    }
    // zlen goes in as the room for the worst case and comes out as the real size, hence the resize
    // below. A failure gives an empty string.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::string z(zlen, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&z[0]), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return std::string();
    z.resize(zlen);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(w));
    put32(ihdr, static_cast<uint32_t>(h));
    // The length has to be given, since the text would otherwise end at its first zero byte.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", std::string());
    return out;
}

}  // namespace sim
