// The pictures every screen shares and those of the welcome and main screens: backgrounds, dialog
// panels and buttons, the toast strip, the spinner, the card frame, the bottom row, the default head.
#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace resgen {

// Each picture is attempted even when an earlier one failed, since &= does not short-circuit. Save
// frees the surface it is given, so none of them may be used after its Save call.
bool CommonPictures() {
    bool ok = true;
    // Backgrounds.
    {
        SDL_Surface* s = Ground(1280, 720, kNavyDark, kNavy);
        Text(s, "ZARNO ARENA", 84, 640, 300, kWhite);
        Text(s, "Live fighting games on your TV", 30, 640, 390, kMuted);
        RoundRect(s, 520, 440, 240, 6, 3, kFocusTop, kFocusBottom);
        ok &= Save(s, "general/img/welcome_bk.png");
    }
    // The surface from Ground goes straight to Save, which takes over freeing it.
    ok &= Save(Ground(1280, 720, {14, 20, 46, 255}, {28, 40, 84, 255}), "general/img/main_bk.png");
    // Dialog panel: nine-sliced, corners 28.
    {
        SDL_Surface* s = NewSurface(96, 96);
        // The shadow has the panel's size but lies 4 pixels lower, so it shows only along the
        // bottom edge. It must be drawn first.
        RoundRect(s, 4, 6, 88, 88, 26, {0, 0, 0, 120}, {0, 0, 0, 120});
        RoundRect(s, 4, 2, 88, 88, 26, kPanelTop, kPanelBottom);
        RoundOutline(s, 4, 2, 88, 88, 26, 2, kPanelEdge);
        ok &= Save(s, "general/img/dialog_bk.png");
    }
    // A thin rule under dialog titles.
    {
        SDL_Surface* s = NewSurface(400, 4);
        // The sine makes the rule fade out at both ends: coverage is 0 at x = 0, about 0.71 at x =
        // 100 and 1 at x = 200.
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 4; ++y) Blend(s, x, y, kTeal, std::sin(M_PI * x / 400.0));
        ok &= Save(s, "general/img/dialog_line.png");
    }
    // Dialog buttons.
    ok &= ButtonPair("dialog_repety", 200, 64, "Retry");
    ok &= ButtonPair("dialog_update", 200, 64, "Update");
    ok &= ButtonPair("dialog_exit", 200, 64, "Exit", true);
    ok &= ButtonPair("dialog_ok", 200, 64, "OK");
    ok &= ButtonPair("dialog_cancel", 200, 64, "Cancel");
    ok &= ButtonPair("dialog_later", 200, 64, "Later");
    // Toast strip (nine-sliced, corners 12).
    {
        SDL_Surface* s = NewSurface(32, 32);
        // Equal top and bottom colours keep the fill flat, so stretching the 8-pixel middle
        // between the 12-pixel corners shows no banding.
        RoundRect(s, 0, 0, 32, 32, 12, {12, 18, 40, 225}, {12, 18, 40, 225});
        RoundOutline(s, 0, 0, 32, 32, 12, 1.5, kTeal);
        ok &= Save(s, "general/img/marquee.png");
    }
    // Spinner: twelve dots, brightest at the top; the timeline turns it.
    {
        SDL_Surface* s = NewSurface(96, 96);
        for (int i = 0; i < 12; ++i) {
            // Starting at -90 degrees puts dot 0 at the top, because y grows downwards; steps of
            // 30 degrees then run clockwise, with dot 3 at the right, (84, 48).
            const double a = -M_PI / 2 + i * M_PI / 6;
            // Colour, opacity and size fade together along the circle: the last dot, i = 11, has
            // alpha 57 and radius 3.7 against 255 and 7 for the first.
            RGBA c = Lerp(kFocusTop, {255, 255, 255, 40}, i / 12.0);
            Disc(s, 48 + 36 * std::cos(a), 48 + 36 * std::sin(a), 7 - i * 0.3, c);
        }
        ok &= Save(s, "general/img/progress_bk.png");
    }
    // Default head: a round avatar with a silhouette.
    {
        SDL_Surface* s = NewSurface(128, 128);
        Disc(s, 64, 64, 62, kTeal);
        // Slightly smaller than the teal disc, leaving a 4-pixel ring around the avatar.
        Disc(s, 64, 64, 58, {30, 44, 88, 255});
        Disc(s, 64, 50, 22, kMuted);
        for (int y = 78; y < 124; ++y)
            for (int x = 0; x < 128; ++x) {
                // The shoulders are an ellipse centred on (64, 112) with half-axes 40 and 34, so
                // its top is at y = 78, where the loop starts. e is below 1 inside it.
                const double e = std::pow((x - 64) / 40.0, 2) + std::pow((y - 112) / 34.0, 2);
                // The distance test keeps the shoulders within the inner disc, off the teal ring.
                // The factor 20 gives a narrow soft edge: coverage is full once e drops to 0.95.
                if (std::hypot(x - 64.0, y - 64.0) < 58) Blend(s, x, y, kMuted, std::clamp((1 - e) * 20, 0.0, 1.0));
            }
        ok &= Save(s, "general/img/head/0.png");
    }
    // Main screen: card frame (normal and focused), the current card's mask, the marker.
    {
        const int w = 468, h = 272;
        SDL_Surface* n = NewSurface(w, h);
        RoundOutline(n, 0, 0, w, h, 16, 3, {90, 110, 180, 200});
        ok &= Save(n, "general/img/mainscene_item_normal.png");
        SDL_Surface* f = NewSurface(w, h);
        RoundOutline(f, 0, 0, w, h, 16, 6, kFocusTop);
        // The white line begins where the 6-pixel rim ends. Both frames have the same outer size,
        // so swapping them on focus does not shift the card.
        RoundOutline(f, 6, 6, w - 12, h - 12, 11, 2, kWhite);
        ok &= Save(f, "general/img/mainscene_item_select.png");
        SDL_Surface* m = NewSurface(448, 252);
        // Rows up to 170 stay transparent; below, the black deepens steadily to about 0.64 at the
        // last row, 251.
        for (int y = 0; y < 252; ++y)
            for (int x = 0; x < 448; ++x) Blend(m, x, y, {0, 0, 0, 255}, y > 170 ? (y - 170) / 82.0 * 0.65 : 0);
        ok &= Save(m, "general/img/mainscene_item_mask.png");
        SDL_Surface* k = NewSurface(120, 10);
        RoundRect(k, 0, 0, 120, 10, 5, kFocusTop, kFocusBottom);
        ok &= Save(k, "general/img/arenaregionscene_move.png");
        SDL_Surface* b = NewSurface(64, 64);
        RoundRect(b, 0, 0, 64, 64, 20, {8, 12, 30, 200}, {8, 12, 30, 230});
        ok &= Save(b, "general/img/arenaregionscene_bottom_bk.png");
    }
    // The symbols are drawn as text, so the bold font passed to SetOutput has to contain them.
    ok &= IconButton("general/img/arenaregionscene_set_normal.png", "\u2699", "Settings", false);
    ok &= IconButton("general/img/arenaregionscene_set_select.png", "\u2699", "Settings", true);
    ok &= IconButton("general/img/arenaregionscene_rule_normal.png", "\u2630", "Rules", false);
    ok &= IconButton("general/img/arenaregionscene_rule_select.png", "\u2630", "Rules", true);
    ok &= IconButton("general/img/arenaregionscene_more_normal.png", "\u271A", "More games", false);
    ok &= IconButton("general/img/arenaregionscene_more_select.png", "\u271A", "More games", true);
    ok &= IconButton("general/img/arenaregionscene_exit_normal.png", "\u00D7", "Exit", false);
    ok &= IconButton("general/img/arenaregionscene_exit_select.png", "\u00D7", "Exit", true);
    ok &= IconButton("general/img/arenaregionscene_about_bk.png", "i", "About", false);
    return ok;
}

}  // namespace resgen
