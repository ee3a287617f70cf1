// The pictures of the browse screens: the arena list's top bar and cards, the settings wheels,
// the profile and nickname screens, the rules frame and the more-games pages.
#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace resgen {

namespace {

// These colours belong to this file alone, so kGold here can differ from the kGold in
// BattlePictures.cpp without a clash.
const RGBA kGold{255, 200, 70, 255};
const RGBA kGreenTop{70, 200, 120, 255};
const RGBA kGreenBottom{24, 140, 84, 255};
const RGBA kBlueTop{80, 150, 255, 255};
const RGBA kBlueBottom{36, 84, 200, 255};
const RGBA kVioletTop{170, 110, 255, 255};
const RGBA kVioletBottom{104, 58, 200, 255};

// A filled triangle, anti-aliased by 4x4 supersampling.
void Triangle(SDL_Surface* s, double ax, double ay, double bx, double by, double cx, double cy, RGBA c) {
    // Cross product of the side from (x0, y0) to (x1, y1) and the point (x, y). Its sign tells on
    // which side of the line the point lies, and it is 0 on the line itself.
    auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    const int x0 = int(std::floor(std::min({ax, bx, cx}))), x1 = int(std::ceil(std::max({ax, bx, cx})));
    const int y0 = int(std::floor(std::min({ay, by, cy}))), y1 = int(std::ceil(std::max({ay, by, cy})));
    // Twice the signed area; its sign depends on the order of the corners. Multiplying the edge
    // values by it makes inside points come out non-negative for either order. ArenaList relies on
    // this: its left arrow gives 28 * (25 - 13) = 336, its right arrow 28 * (15 - 27) = -336.
    const double area = edge(ax, ay, bx, by, cx, cy);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples sit at offsets 0.125, 0.375, 0.625 and 0.875 within the pixel.
                    // With 8 of the 16 inside, Blend gets a coverage of 0.5.
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    const double e0 = edge(ax, ay, bx, by, px, py) * area, e1 = edge(bx, by, cx, cy, px, py) * area,
                                 e2 = edge(cx, cy, ax, ay, px, py) * area;
                    if (e0 >= 0 && e1 >= 0 && e2 >= 0) ++in;
                }
            Blend(s, x, y, c, in / 16.0);
        }
}

// A thick line with round ends.
void Line(SDL_Surface* s, double x0, double y0, double x1, double y1, double width, RGBA c) {
    // The lower bound keeps the division by len * len defined when both ends coincide; t is then 0
    // and the line shrinks to a round dot.
    const double len = std::max(1e-6, std::hypot(x1 - x0, y1 - y0));
    const int minX = int(std::min(x0, x1) - width), maxX = int(std::max(x0, x1) + width);
    const int minY = int(std::min(y0, y1) - width), maxY = int(std::max(y0, y1) + width);
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // t is where the pixel centre projects onto the segment, 0 at the first end and 1 at
            // the second. The clamp makes pixels beyond an end measure their distance from that
            // end point, which is what rounds it.
            const double t = std::clamp(((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (len * len), 0.0, 1.0);
            const double d = std::hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0)));
            // Coverage falls from 1 to 0 over one pixel around the edge: a width of 2.5 is solid
            // up to 0.75 from the centre line and gone at 1.75.
            Blend(s, x, y, c, std::clamp(width / 2 - d + 0.5, 0.0, 1.0));
        }
}

// The line is centred on radius r, half its width to each side, whereas RoundOutline stays inside
// its shape. The scanned box reaches 2 pixels past r, enough for widths up to 3 because the soft
// edge ends at width / 2 + 0.5; a wider ring needs a larger box.
void Ring(SDL_Surface* s, double cx, double cy, double r, double width, RGBA c) {
    for (int y = int(cy - r - 2); y <= int(cy + r + 2); ++y)
        for (int x = int(cx - r - 2); x <= int(cx + r + 2); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            Blend(s, x, y, c, std::clamp(width / 2 - std::fabs(d - r) + 0.5, 0.0, 1.0));
        }
}

// A panel picture for nine-slicing: soft shadow, gradient fill, rim.
bool Panel(const std::string& name, int w, int h, double radius, RGBA top, RGBA bottom, RGBA rim, double rimWidth) {
    // The shadow is as large as the plate but starts 2 pixels lower, so it shows as a dark strip
    // underneath. The plate must be larger than twice the radius both ways to leave a straight
    // stretch between the corners: the title pill, 60 high, has a 55-high plate, and 55 - 2 * 22
    // leaves 11 rows.
    SDL_Surface* s = NewSurface(w, h);
    RoundRect(s, 2, 4, w - 4, h - 5, radius, {0, 0, 0, 100}, {0, 0, 0, 100});
    RoundRect(s, 2, 2, w - 4, h - 5, radius, top, bottom);
    RoundOutline(s, 2, 2, w - 4, h - 5, radius, rimWidth, rim);
    return Save(s, name);
}

// The focus frame drawn over a focused panel: a warm rim with a thin white inner line.
bool FocusFrame(const std::string& name, int w, int h, double radius) {
    SDL_Surface* s = NewSurface(w, h);
    RoundOutline(s, 0, 0, w, h, radius, 5, kFocusTop);
    // The inner line starts where the 5-pixel rim ends, and its radius shrinks by the same 5 so
    // that both curves share their corner centres. The rest stays transparent for the panel below
    // to show through.
    RoundOutline(s, 5, 5, w - 10, h - 10, std::max(0.0, radius - 5), 1.5, kWhite);
    return Save(s, name);
}

// Small icons of the arena cards and the profile.
bool Icons() {
    bool ok = true;
    {  // viewers: two heads and shoulders
        SDL_Surface* s = NewSurface(32, 32);
        // The muted figure goes first because the white one overlaps it and has to stand in front.
        Disc(s, 21, 10, 5, kMuted);
        RoundRect(s, 13, 17, 16, 12, 6, kMuted, kMuted);
        Disc(s, 11, 11, 6, kWhite);
        RoundRect(s, 2, 19, 18, 12, 6, kWhite, kWhite);
        ok &= Save(s, "general/img/icon_viewers.png");
    }
    {  // coin
        SDL_Surface* s = NewSurface(32, 32);
        Disc(s, 16, 16, 14, {196, 140, 30, 255});
        // The face sits one pixel higher than the dark disc under it, so the coin's edge looks
        // thicker at the bottom.
        Disc(s, 16, 15, 12, kGold);
        Ring(s, 16, 15, 8.5, 2, {196, 140, 30, 255});
        ok &= Save(s, "general/img/icon_coin.png");
    }
    {  // clock
        SDL_Surface* s = NewSurface(32, 32);
        Disc(s, 16, 16, 14, kTeal);
        // Covering all but the outer 3 pixels of the teal disc leaves a ring as the clock's rim;
        // the hands must follow, or this disc would hide them.
        Disc(s, 16, 16, 11, {20, 30, 64, 255});
        Line(s, 16, 16, 16, 8, 2.5, kWhite);
        Line(s, 16, 16, 22, 19, 2.5, kWhite);
        ok &= Save(s, "general/img/icon_clock.png");
    }
    {  // mail
        SDL_Surface* s = NewSurface(32, 32);
        RoundRect(s, 3, 7, 26, 19, 3, kMuted, kMuted);
        // Both strokes end at (16, 18), forming the V of the envelope's flap.
        Line(s, 5, 9, 16, 18, 2, {40, 54, 100, 255});
        Line(s, 27, 9, 16, 18, 2, {40, 54, 100, 255});
        ok &= Save(s, "general/img/icon_mail.png");
    }
    return ok;
}

// The arena list: title pill, tab and back buttons, the tab's underline, the cards.
bool ArenaList() {
    bool ok = true;
    ok &= Panel("general/img/regionscene_toptitle_bk.png", 64, 60, 22, {12, 18, 42, 220}, {12, 18, 42, 220}, kTeal, 2);
    ok &= Button("general/img/regionscene_all_normal.png", 210, 56, "All arenas", 0);
    ok &= Button("general/img/regionscene_all_select.png", 210, 56, "All arenas", 1);
    ok &= Button("general/img/regionscene_othergame_normal.png", 230, 56, "\u25C0  Other games", 0);
    ok &= Button("general/img/regionscene_othergame_select.png", 230, 56, "\u25C0  Other games", 1);
    {
        SDL_Surface* s = NewSurface(170, 8);
        RoundRect(s, 0, 0, 170, 8, 4, kFocusTop, kFocusBottom);
        ok &= Save(s, "general/img/regionscene_top_select_line.png");
    }
    {  // card: dark panel with a banded header and a rule under the name
        const int w = 330, h = 232;
        SDL_Surface* s = NewSurface(w, h);
        RoundRect(s, 2, 5, w - 4, h - 6, 20, {0, 0, 0, 110}, {0, 0, 0, 110});
        RoundRect(s, 2, 2, w - 4, h - 6, 20, {40, 54, 104, 255}, {20, 28, 60, 255});
        for (int y = 2; y < 76; ++y)
            for (int x = 2; x < w - 2; ++x) {
                // The band is filled pixel by pixel, so it takes the coverage of the card's own
                // rounded shape; without it the stripes would spill past the upper corners.
                const double cover = RoundCover(x + 0.5, y + 0.5, 2, 2, w - 4, h - 6, 20);
                // The integer division groups x + y into diagonal stripes 14 pixels wide: sums 14
                // to 27 give 1, an odd number, and the stronger 0.10, while 28 to 41 give 2 and
                // 0.04.
                const double stripe = ((x + y) / 14) % 2 ? 0.10 : 0.04;
                // The last factor fades the band downwards, from 1 at y = 2 through 0.5 at y = 39
                // to almost nothing at y = 75, so it has no visible lower edge.
                Blend(s, x, y, {120, 150, 255, 255}, cover * stripe * (1 - (y - 2) / 74.0));
            }
        // The sine takes the rule from 0 at x = 22 up to 0.7 at the middle, x = 165, and back to
        // near 0 on the right.
        for (int x = 22; x < w - 22; ++x) Blend(s, x, 74, kTeal, 0.7 * std::sin(M_PI * (x - 22) / (w - 44.0)));
        // Drawn last so that the rim stays on top of the stripes.
        RoundOutline(s, 2, 2, w - 4, h - 6, 20, 1.5, {90, 110, 180, 255});
        ok &= Save(s, "general/img/regionitem_bk.png");
    }
    // The frame is 4 pixels larger than the card each way and its radius 2 larger, so centred on
    // the card it reaches 2 pixels past each side. Change the card's size and this one together.
    ok &= FocusFrame("general/img/regionitem_select_bk.png", 334, 236, 22);
    // Hints that more cards lie to the left or the right.
    for (int right = 0; right < 2; ++right) {
        SDL_Surface* s = NewSurface(40, 64);
        RoundRect(s, 0, 0, 40, 64, 14, {8, 12, 30, 170}, {8, 12, 30, 170});
        // The two arrows mirror each other in the 40-pixel width: 13 becomes 27 and 25 becomes 15.
        const double tip = right ? 27 : 13, back = right ? 15 : 25;
        Triangle(s, tip, 32, back, 18, back, 46, kMuted);
        ok &= Save(s, right ? "general/img/regionscene_more_right.png" : "general/img/regionscene_more_left.png");
    }
    return ok;
}

// The settings screen's wheels.
bool Wheels() {
    bool ok = true;
    ok &= Panel("general/img/wheel_bk.png", 213, 290, 22, {36, 48, 92, 240}, {18, 26, 56, 240}, kPanelEdge, 1.5);
    struct Band {
        const char* name;
        RGBA top, bottom;
    };
    const Band bands[] = {{"general/img/wheel_top_bk.png", kVioletTop, kVioletBottom},
                          {"general/img/wheel_top_green_bk.png", kGreenTop, kGreenBottom},
                          {"general/img/wheel_top_blue_bk.png", kBlueTop, kBlueBottom}};
    for (const Band& b : bands) {
        SDL_Surface* s = NewSurface(213, 84);
        // The shape reaches down to y = 112 on a surface 84 high, and Blend drops the rows
        // outside. The gradient is cut as well: the last row, 83, is only 81 / 110, about 0.74, of
        // the way to the bottom colour.
        RoundRect(s, 2, 2, 209, 110, 20, b.top, b.bottom);  // the lower corners fall outside: square bottom
        // A dark line on the last row separates the band from what lies under it.
        for (int x = 2; x < 211; ++x) Blend(s, x, 83, {0, 0, 0, 255}, 0.35);
        ok &= Save(s, b.name);
    }
    for (int focused = 0; focused < 2; ++focused) {
        const RGBA c = focused ? kFocusTop : kMuted;
        const char* suffix = focused ? "_select.png" : "_normal.png";
        SDL_Surface* up = NewSurface(72, 40);
        // The glow is nearly transparent (alpha 60) and goes under the arrow, which keeps its full
        // colour.
        if (focused) RoundRect(up, 0, 0, 72, 40, 14, {255, 168, 64, 60}, {255, 168, 64, 60});
        Triangle(up, 36, 8, 56, 31, 16, 31, c);
        ok &= Save(up, std::string("general/img/wheel_up") + suffix);
        SDL_Surface* down = NewSurface(72, 40);
        if (focused) RoundRect(down, 0, 0, 72, 40, 14, {255, 168, 64, 60}, {255, 168, 64, 60});
        // The up arrow flipped within the 40-pixel height: its tip at 8 becomes 32 and its base at
        // 31 becomes 9.
        Triangle(down, 16, 9, 56, 9, 36, 32, c);
        ok &= Save(down, std::string("general/img/wheel_down") + suffix);
    }
    {
        SDL_Surface* n = NewSurface(213, 62);
        // The three item pictures share this rectangle, inset 8 pixels left and right (8 + 197 + 8
        // = 213), so they line up when exchanged or stacked. Keep their numbers equal.
        RoundOutline(n, 8, 0, 197, 62, 12, 1.5, {120, 140, 210, 200});
        ok &= Save(n, "general/img/wheel_item_normal.png");
        SDL_Surface* f = NewSurface(213, 62);
        RoundOutline(f, 8, 0, 197, 62, 12, 4, kFocusTop);
        ok &= Save(f, "general/img/wheel_item_select.png");
        SDL_Surface* band = NewSurface(213, 62);
        RoundRect(band, 8, 0, 197, 62, 12, {70, 84, 150, 200}, {44, 56, 110, 200});
        ok &= Save(band, "general/img/wheel_item_select_bk.png");
    }
    {  // the focus glass: a warm rim and a faint sheen over the upper half
        const int w = 221, h = 298;
        SDL_Surface* s = NewSurface(w, h);
        RoundOutline(s, 0, 0, w, h, 26, 5, kFocusTop);
        // The sheen starts inside the 5-pixel rim, with the radius reduced from 26 to 21 to follow
        // its inner edge. Its strength falls from about 0.07 at the top to almost 0 at y = 148, so
        // it ends without a visible step.
        for (int y = 5; y < h / 2; ++y)
            for (int x = 5; x < w - 5; ++x)
                Blend(s, x, y, kWhite, 0.07 * (1 - double(y) / (h / 2)) * RoundCover(x + 0.5, y + 0.5, 5, 5, w - 10, h - 10, 21));
        ok &= Save(s, "general/img/wheel_glass.png");
    }
    return ok;
}

// Profile, nickname, rules: buttons, the input frame, the rules frame.
bool AccountAndRules() {
    bool ok = true;
    ok &= ButtonPair("common_back", 200, 64, "Back");
    ok &= ButtonPair("profile_modifynick", 300, 64, "Change nickname");
    ok &= Panel("general/img/input_normal.png", 64, 64, 16, {10, 14, 34, 255}, {16, 22, 48, 255}, {120, 140, 210, 255}, 2);
    // Same size, radius and fill as the normal input frame, with only the rim changed; equal
    // geometry lets one set of slice margins serve both. The rule frames below follow the same
    // pattern.
    ok &= Panel("general/img/input_select.png", 64, 64, 16, {10, 14, 34, 255}, {16, 22, 48, 255}, kFocusTop, 4);
    ok &= Panel("general/img/rule_frame_normal.png", 96, 96, 26, {26, 36, 74, 235}, {16, 22, 50, 235}, kPanelEdge, 2);
    ok &= Panel("general/img/rule_frame_select.png", 96, 96, 26, {26, 36, 74, 235}, {16, 22, 50, 235}, kFocusTop, 5);
    return ok;
}

// A phone with a game on its screen, for the more-games page.
void Phone(SDL_Surface* s, double x, double y, double w, double h) {
    RoundRect(s, x + 6, y + 10, w, h, 34, {0, 0, 0, 120}, {0, 0, 0, 120});
    RoundRect(s, x, y, w, h, 34, {44, 50, 72, 255}, {24, 28, 44, 255});
    // The screen leaves 14 pixels of body at the sides and 40 above and below; the round button
    // sits in the lower margin. The gx, gy, gw and gh values repeat this rectangle and must change
    // with it.
    RoundRect(s, x + 14, y + 40, w - 28, h - 80, 10, {60, 140, 255, 255}, {30, 40, 120, 255});
    Disc(s, x + w / 2, y + h - 22, 9, {70, 78, 104, 255});
    // two fighters and a ground line on the screen
    const double gx = x + 14, gy = y + 40, gw = w - 28, gh = h - 80;
    RoundRect(s, gx, gy + gh * 0.78, gw, gh * 0.22, 0, {30, 60, 40, 255}, {18, 40, 26, 255});
    // For the 470-high phone at y = 110, gh is 390 and gy is 150, which puts the ground at about
    // 454.
    const double ground = gy + gh * 0.78;  // the fighters stand on it
    // The figures have fixed pixel sizes while their places scale with the screen. The body covers
    // the 64 pixels above the ground; the head's centre at 82 with radius 14 ends 68 above it,
    // leaving a 4-pixel neck gap.
    Disc(s, gx + gw * 0.32, ground - 82, 14, kFocusTop);
    RoundRect(s, gx + gw * 0.32 - 14, ground - 64, 28, 64, 10, kFocusTop, kFocusBottom);
    Disc(s, gx + gw * 0.68, ground - 82, 14, kTeal);
    RoundRect(s, gx + gw * 0.68 - 14, ground - 64, 28, 64, 10, kTeal, {20, 120, 110, 255});
    Text(s, "VS", 26, gx + gw / 2, gy + gh * 0.36, kWhite);
}

bool MoreGames() {
    bool ok = true;
    {
        // The phone starts at x = 840, clear of the text panel in the mask picture, which ends at
        // 90 + 640 = 730. Both pictures are 1280x720, so their coordinates match.
        SDL_Surface* s = Ground(1280, 720, {16, 20, 52, 255}, {40, 24, 70, 255});
        Phone(s, 840, 110, 250, 470);
        ok &= SaveJpeg(s, "general/img/moregamescene_bk.jpg");
    }
    {
        SDL_Surface* s = NewSurface(1280, 720);
        RoundRect(s, 90, 130, 640, 380, 30, {8, 12, 30, 190}, {8, 12, 30, 210});
        RoundOutline(s, 90, 130, 640, 380, 30, 2, kPanelEdge);
        // The texts and the short rule are centred on x = 410, the middle of the panel (90 + 640 /
        // 2), and have to move with it.
        Text(s, "Zarno Games", 52, 410, 200, kWhite);
        RoundRect(s, 310, 236, 200, 5, 2.5, kFocusTop, kFocusBottom);
        Text(s, "Every Zarno game on your phone and TV box", 21, 410, 290, kMuted);
        const char* lines[] = {"\u2022  Play the whole catalogue, not only the arena", "\u2022  Your account and coins come along",
                               "\u2022  Free to download"};
        for (int i = 0; i < 3; ++i) Text(s, lines[i], 20, 410, 350 + i * 42, kWhite);
        ok &= Save(s, "general/img/moregamescene_mask.png");
    }
    {
        SDL_Surface* s = Ground(1280, 720, {12, 26, 44, 255}, {16, 44, 60, 255});
        ok &= SaveJpeg(s, "general/img/moregamescene_about_bk.jpg");
    }
    {
        SDL_Surface* s = NewSurface(1280, 720);
        RoundRect(s, 240, 120, 800, 420, 30, {8, 12, 30, 200}, {8, 12, 30, 220});
        RoundOutline(s, 240, 120, 800, 420, 30, 2, kTeal);
        Text(s, "About Zarno Arena", 48, 640, 200, kWhite);
        RoundRect(s, 540, 236, 200, 5, 2.5, kTeal, kTeal);
        const char* lines[] = {"Watch live fights between real players,", "cheer for your fighter and take your turn",
                               "in the arena with your remote or game pad.", "More Zarno games come to this store soon."};
        // Four lines, 46 pixels apart, run from y = 300 to 438, inside the panel that ends at 540.
        // The fourth, i == 3, is muted to set it apart. The loop bound must match the array's
        // length.
        for (int i = 0; i < 4; ++i) Text(s, lines[i], 24, 640, 300 + i * 46, i == 3 ? kMuted : kWhite);
        ok &= Save(s, "general/img/moregamescene_about1_bk.png");
    }
    ok &= ButtonPair("moregamescene_down", 260, 72, "Download");
    ok &= ButtonPair("moregamescene_cancel", 260, 72, "Back");
    return ok;
}

}  // namespace

bool BrowsePictures() {
    // Joining the results with &= still runs every group after a failure, so one run reports all
    // the pictures that could not be written, and the result is true only if all were.
    bool ok = Icons();
    ok &= ArenaList();
    ok &= Wheels();
    ok &= AccountAndRules();
    ok &= MoreGames();
    return ok;
}

}  // namespace resgen
