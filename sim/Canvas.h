// A plain RGBA picture in memory with the few drawing operations the simulator's pictures and the
// fighting game need: rectangles, circles, gradients and blocky digits and letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    uint8_t* data() { return px_.data(); }
    const uint8_t* data() const { return px_.data(); }

    void fill(Rgba c);
    void verticalGradient(Rgba top, Rgba bottom);
    // Rectangles and circles are clipped to the canvas; origin top left.
    void rect(int x, int y, int w, int h, Rgba c);
    void circle(int cx, int cy, int radius, Rgba c);
    // Blocky text of digits, upper-case letters, space, ':', '.', '!' and '-'; scale = pixels per cell.
    void text(int x, int y, const std::string& s, int scale, Rgba c);
    static int textWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale; }

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Encodes the canvas as a PNG file (8-bit RGBA, zlib-compressed).
std::string encodePng(const Canvas& canvas);

}  // namespace sim
