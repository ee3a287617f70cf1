// The pictures both arena screens share: the fighter panels (frame, head mask, cheer and combo
// signs), the sweep strip and its spark, the comment barrage's strip, the quick-comment list and the
// free-text input; and the battle close screen's background and OK button.
#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace resgen {

namespace {

// The sweep strip: a bright, nearly opaque band that hides the panel while it changes under it,
// with soft top and bottom edges and a hot core line.
SDL_Surface* LightBand(int w, int h, RGBA core, RGBA glow) {
    SDL_Surface* s = NewSurface(w, h);
    for (int y = 0; y < h; ++y) {
        const double v = std::fabs((y + 0.5 - h / 2.0) / (h / 2.0));  // 0 centre .. 1 edge
        const double body = std::clamp((1.0 - v) / 0.2, 0.0, 1.0);    // plateau, soft last fifth
        const double coreCover = std::exp(-v * v * 40.0);
        for (int x = 0; x < w; ++x) {
            // A slow shimmer along the strip, so the sweep reads as light and not as a bar.
            const double shimmer = 0.9 + 0.1 * std::sin(x * 0.09) * std::sin(x * 0.023 + 1.3);
            Blend(s, x, y, Lerp(glow, core, 1 - v), std::clamp(body * 0.92 * shimmer, 0.0, 1.0));
            Blend(s, x, y, core, std::clamp(coreCover * shimmer, 0.0, 1.0));
        }
    }
    return s;
}

SDL_Surface* SoftDot(int size, RGBA c) {
    SDL_Surface* s = NewSurface(size, size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            Blend(s, x, y, c, std::clamp(1 - d, 0.0, 1.0) * std::clamp(1 - d, 0.0, 1.0));
        }
    return s;
}

// A list row: idle rows are quiet, the selected row is warm and framed so it reads across a room.
SDL_Surface* ListRow(int w, int h, bool selected) {
    SDL_Surface* s = NewSurface(w, h);
    if (selected) {
        RoundRect(s, 1, 2, w - 2, h - 4, 10, kFocusTop, kFocusBottom);
        RoundOutline(s, 1, 2, w - 2, h - 4, 10, 2, kWhite);
    } else {
        RoundRect(s, 1, 2, w - 2, h - 4, 10, {44, 56, 100, 200}, {32, 42, 80, 200});
        RoundOutline(s, 1, 2, w - 2, h - 4, 10, 1, {90, 110, 180, 160});
    }
    return s;
}

bool FighterPictures() {
    bool ok = true;
    // Panel frame: dark glass with a teal rim towards the screen edge side (flipped for P2).
    {
        const int w = 230, h = 90;
        SDL_Surface* s = NewSurface(w, h);
        RoundRect(s, 0, 4, w, h - 4, 18, {10, 16, 38, 200}, {18, 26, 58, 215});
        RoundOutline(s, 0, 4, w, h - 4, 18, 1.5, {86, 110, 190, 200});
        for (int y = 8; y < h - 4; ++y)
            for (int x = 2; x < 6; ++x) Blend(s, x, y, kTeal, 0.9);
        ok &= Save(s, "general/img/arenassfiv_fighter_bk.png");
    }
    // Head mask: the head dimmed behind a gold ring with a pause sign (the fighter is held).
    {
        SDL_Surface* s = NewSurface(54, 54);
        Disc(s, 27, 27, 26, {0, 0, 0, 150});
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 54; ++x) {
                const double d = std::hypot(x + 0.5 - 27, y + 0.5 - 27);
                Blend(s, x, y, {251, 215, 19, 255}, std::clamp(1.5 - std::fabs(d - 24.5), 0.0, 1.0));
            }
        RoundRect(s, 19, 17, 6, 20, 2, kWhite, kWhite);
        RoundRect(s, 29, 17, 6, 20, 2, kWhite, kWhite);
        ok &= Save(s, "general/img/arenassfiv_headmask.png");
    }
    // Cheer sign: a small heart.
    {
        SDL_Surface* s = NewSurface(18, 18);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x) {
                const double u = (x + 0.5 - 9) / 7.5, v = (9 - (y + 0.5)) / 7.5 + 0.15;
                const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
                Blend(s, x, y, {240, 84, 110, 255}, f <= 0 ? 1.0 : std::clamp(1 - f * 40, 0.0, 1.0));
            }
        ok &= Save(s, "general/img/arenassfiv_fighter_up.png");
    }
    // Combo sign: a warm pill with a star.
    {
        SDL_Surface* s = NewSurface(30, 20);
        RoundRect(s, 0, 0, 30, 20, 10, kFocusTop, kFocusBottom);
        Text(s, "\u2605", 14, 15, 10, kWhite);
        ok &= Save(s, "general/img/arenassfiv_combosign.png");
    }
    // The sweep strip (360 wide: six steps of 60 in, six out) and the spark at its edge.
    ok &= Save(LightBand(360, 100, {255, 250, 230, 255}, {255, 200, 90, 255}),
               "general/particle/arenalivessfiv_vieweffect.png");
    ok &= Save(SoftDot(16, {255, 255, 255, 255}), "general/particle/newplayparticle.png");
    return ok;
}

bool CommentPictures() {
    bool ok = true;
    // Barrage strip: nine-sliced with corners of 6 around a 1x1 centre.
    {
        SDL_Surface* s = NewSurface(13, 13);
        RoundRect(s, 0, 0, 13, 13, 5, {6, 10, 26, 170}, {6, 10, 26, 200});
        for (int x = 0; x < 13; ++x) Blend(s, x, 0, kTeal, 0.6);
        ok &= Save(s, "general/img/marquee2.png");
    }
    ok &= Save(ListRow(333, 48, false), "general/img/spitslot_listview_normal.png");
    ok &= Save(ListRow(333, 48, true), "general/img/spitslot_listview_select.png");
    // The list's frame, nine-sliced.
    {
        SDL_Surface* s = NewSurface(64, 64);
        RoundRect(s, 0, 0, 64, 64, 14, {14, 20, 46, 235}, {20, 28, 62, 235});
        RoundOutline(s, 0, 0, 64, 64, 14, 1.5, kPanelEdge);
        ok &= Save(s, "general/img/spitslot_tableview_bg.png");
    }
    // The free-text field's frame, plain and focused.
    for (bool focused : {false, true}) {
        SDL_Surface* s = NewSurface(540, 52);
        RoundRect(s, 0, 0, 540, 52, 12, {8, 12, 30, 240}, {14, 20, 44, 240});
        RoundOutline(s, 0, 0, 540, 52, 12, focused ? 3 : 1.5, focused ? kFocusTop : kPanelEdge);
        ok &= Save(s, focused ? "general/img/spitslot_input_bg_select.png" : "general/img/spitslot_input_bg_normal.png");
    }
    ok &= ButtonPair("spitslot_input_ok", 180, 56, "OK");
    ok &= ButtonPair("spitslot_input_cancel", 180, 56, "Cancel");
    return ok;
}

bool ClosePictures() {
    bool ok = true;
    // The closed arena: the usual ground, darkened, with the arena's lights out.
    {
        SDL_Surface* s = Ground(1280, 720, {8, 10, 24, 255}, {18, 22, 48, 255});
        for (int i = 0; i < 5; ++i) {
            const double cx = 160 + i * 240.0;
            Disc(s, cx, 70, 22, {40, 46, 70, 255});
            Disc(s, cx, 70, 15, {24, 28, 46, 255});
        }
        RoundRect(s, 140, 600, 1000, 8, 4, {40, 50, 90, 255}, {30, 38, 70, 255});
        Text(s, "ARENA CLOSED", 56, 640, 150, {92, 104, 150, 255});
        ok &= Save(s, "general/img/arenassfiv_close_bg.jpg");
    }
    ok &= ButtonPair("arenassfiv_close_ok", 200, 64, "OK");
    return ok;
}

}  // namespace

bool SharedArenaPictures() { return FighterPictures() & CommentPictures() & ClosePictures(); }

}  // namespace resgen
