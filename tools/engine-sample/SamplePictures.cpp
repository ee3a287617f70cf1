/*
 * Computes small RGBA pictures pixel by pixel and puts each into the texture cache under a file
 * name. A Shader maps a pixel position and the picture size to a colour; paint runs it over the
 * whole picture and uploads the result. The frame function builds such a shader for rounded boxes,
 * while the arrows have one of their own. makePictures runs them all and combines their results
 * into one.
 */
#include "SamplePictures.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/Types.h"
#include "render/Image.h"
#include "render/TextureCache.h"

using namespace engine;

namespace sample {

namespace {
using Shader = std::function<Color4B(int x, int y, int w, int h)>;

bool paint(const std::string& name, int w, int h, const Shader& shader) {
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = shader(x, y, w, h);
            // Pixels lie row by row, four bytes each: in a picture 48 wide, x = 5 and y = 2 start
            // at byte (2 * 48 + 5) * 4 = 404.
            unsigned char* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    Image* image = Image::create();
    return image && image->initWithRawData(rgba.data(), w, h) && TextureCache::getInstance()->addImage(image, name);
}

// A rounded frame: border of `border` pixels in `edge`, inside `fill`.
Shader frame(Color4B edge, Color4B fill, int border, int radius) {
    // The outer lambda copies the parameters, because it is called after frame has returned.
    return [=](int x, int y, int w, int h) {
        auto inside = [&](int inset) {
            // The radius shrinks with the inset, so the outer and inner arcs share a centre:
            // radius 10 with a border of 3 gives an inner radius of 7. It stops at 0, which means
            // square corners.
            int r = std::max(0, radius - inset);
            int left = inset, right = w - 1 - inset, top = inset, bottom = h - 1 - inset;
            if (x < left || x > right || y < top || y > bottom) return false;
            // Finds the nearest arc centre; away from the corners this is the pixel itself, so the
            // distance is 0. For pixel (0, 0) with radius 10 the centre is (10, 10), and 200 > 100
            // leaves it transparent.
            int cx = x < left + r ? left + r : x > right - r ? right - r : x;
            int cy = y < top + r ? top + r : y > bottom - r ? bottom - r : y;
            int dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy <= r * r;
        };
        if (!inside(0)) return Color4B(0, 0, 0, 0);
        return inside(border) ? fill : edge;
    };
}
}  // namespace

bool makePictures() {
    bool ok = true;
    // With &= instead of &&, a failed picture doesn't keep the later ones from being painted.
    ok &= paint("sample/button_normal.png", 48, 48, frame({90, 140, 230, 255}, {40, 70, 140, 255}, 3, 10));
    ok &= paint("sample/button_pressed.png", 48, 48, frame({255, 230, 120, 255}, {200, 120, 40, 255}, 4, 10));
    ok &= paint("sample/button_disabled.png", 48, 48, frame({110, 110, 110, 255}, {60, 60, 60, 255}, 3, 10));
    ok &= paint("sample/panel.png", 64, 64, frame({200, 200, 220, 255}, {30, 32, 48, 235}, 4, 14));
    ok &= paint("sample/field.png", 32, 32, frame({150, 150, 160, 255}, {250, 250, 250, 255}, 2, 4));
    // An arrow pointing right (flipped, it points left), in two halves of a strip: a texture rectangle
    // picks one of them.
    ok &= paint("sample/arrows.png", 128, 64, [](int x, int y, int, int h) {
        int lx = x % 64;
        bool blue = x >= 64;
        int dy = std::abs(y - h / 2);
        bool shaft = lx >= 8 && lx < 36 && dy < 8;
        // The head narrows to the right: dy stays below 24 at lx = 36 and below 1 at lx = 59.
        bool head = lx >= 36 && lx < 60 && dy < (60 - lx);
        if (!shaft && !head) return Color4B(0, 0, 0, 0);
        return blue ? Color4B(80, 160, 255, 255) : Color4B(255, 120, 80, 255);
    });
    ok &= paint("sample/cell.png", 16, 16, frame({70, 70, 90, 255}, {45, 45, 60, 255}, 1, 3));
    return ok;
}

}  // namespace sample
