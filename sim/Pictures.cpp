/*
 * Draws flat-coloured cards, backgrounds and faces on a canvas, encodes each as PNG and keeps the
 * bytes in memory by path. Colours come from one shared palette picked by id, so the same id gets
 * the same base colour on every run. generate() has to fill the map first; after that find() only
 * looks up.
 */
#include "Pictures.h"

#include "Canvas.h"

namespace sim {

namespace {

// Indexed with `% 8`, so it needs exactly eight entries and ids that are not negative.
const Rgba kPalette[] = {{200, 40, 40, 255}, {40, 120, 210, 255}, {230, 170, 30, 255}, {60, 170, 80, 255},
                         {150, 60, 190, 255}, {230, 110, 40, 255}, {40, 170, 170, 255}, {120, 120, 120, 255}};

// Scales each channel with integer maths and makes the result opaque: 200 at 30 percent gives 60.
// Percentages stay within 0 to 100, as a larger one could exceed a byte and wrap in the cast.
Rgba shade(Rgba c, int percent) {
    return {static_cast<uint8_t>(c.r * percent / 100), static_cast<uint8_t>(c.g * percent / 100),
            static_cast<uint8_t>(c.b * percent / 100), 255};
}

std::string gameCard(int id, const char* title) {
    Canvas c(300, 400);
    Rgba base = kPalette[id % 8];
    c.verticalGradient(base, shade(base, 30));
    c.circle(150, 170, 90, shade(base, 60));
    c.circle(150, 170, 70, {250, 250, 250, 255});
    // Taking half the text width from 150, the middle of the 300 wide card, centres the number;
    // the title below does the same.
    c.text(150 - Canvas::textWidth(std::to_string(id), 12) / 2, 128, std::to_string(id), 12, base);
    c.text(150 - Canvas::textWidth(title, 3) / 2, 330, title, 3, {255, 255, 255, 255});
    return encodePng(c);
}

std::string background(int id) {
    Canvas c(1280, 720);
    // The shift by 3 keeps a background apart from its game card: id 1 takes entry 4 here and
    // entry 1 there.
    Rgba base = kPalette[(id + 3) % 8];
    c.verticalGradient(shade(base, 50), {10, 10, 20, 255});
    // The bars' tops repeat at 560, 520 and 480 for a skyline of three heights.
    for (int i = 0; i < 12; ++i) c.rect(i * 110, 560 - (i % 3) * 40, 80, 200, shade(base, 30));
    return encodePng(c);
}

std::string arenaCard(int id, const std::string& label) {
    Canvas c(320, 180);
    Rgba base = kPalette[id % 8];
    c.verticalGradient(base, shade(base, 40));
    c.rect(20, 130, 280, 8, {255, 255, 255, 255});
    c.text(20, 40, label, 6, {255, 255, 255, 255});
    return encodePng(c);
}

std::string avatar(int n) {
    Canvas c(128, 128);
    Rgba base = kPalette[n % 8];
    c.fill(shade(base, 50));
    c.circle(64, 64, 56, base);
    c.circle(44, 52, 9, {255, 255, 255, 255});
    c.circle(84, 52, 9, {255, 255, 255, 255});
    c.circle(44, 54, 4, {20, 20, 20, 255});
    c.circle(84, 54, 4, {20, 20, 20, 255});
    c.rect(40, 86, 48, 8, {40, 20, 20, 255});
    return encodePng(c);
}

}  // namespace

void PictureStore::generate() {
    // Entry 0 is a filler, because ids start at 1 and index this array directly.
    const char* titles[] = {"", "STREET BRAWL", "KART RUSH", "PUZZLE TOWER"};
    for (int id = 1; id <= 3; ++id) {
        pictures_["game/" + std::to_string(id) + ".png"] = gameCard(id, titles[id]);
        pictures_["bg/" + std::to_string(id) + ".png"] = background(id);
    }
    for (int id = 101; id <= 107; ++id) pictures_["arena/" + std::to_string(id) + ".png"] = arenaCard(id, std::to_string(id));
    for (int n = 0; n < 8; ++n) pictures_["avatar/" + std::to_string(n) + ".png"] = avatar(n);
}

// Points into the map instead of copying, so the result lasts only while its entry is left alone.
const std::string* PictureStore::find(const std::string& path) const {
    auto it = pictures_.find(path);
    return it == pictures_.end() ? nullptr : &it->second;
}

}  // namespace sim
