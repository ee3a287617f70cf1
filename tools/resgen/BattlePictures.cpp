// The battle screen's pictures: the countdown digits in white and in red, the ring behind them, the
// exit tip, the exit dialog's buttons and the game-over banner. Everything sits on the running game, so grounds are translucent and digits outlined.
#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace resgen {

namespace {

const RGBA kGold{251, 215, 19, 255};  // the game-over ribbon's edges
const RGBA kRed{236, 52, 52, 255};
const RGBA kInk{8, 10, 24, 255};

// A large digit with a thick outline, legible on any part of the game.
bool Digit(int d, const std::string& set, RGBA fill, RGBA edge) {
    const int w = 96, h = 132, size = 112;
    SDL_Surface* s = NewSurface(w, h);
    const std::string text(1, char('0' + d));
    const double cx = w / 2.0, cy = h / 2.0;
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        Text(s, text, size, cx + 4 * std::cos(a), cy + 4 * std::sin(a), edge);
    }
    Text(s, text, size, cx, cy, fill);
    return Save(s, "general/img/number" + text + set + ".png");
}

}  // namespace

bool BattlePictures() {
    bool ok = true;
    for (int d = 0; d < 10; ++d) {
        ok &= Digit(d, "white", kWhite, kInk);
        ok &= Digit(d, "red", kRed, {255, 236, 210, 255});
    }
    // The ring the countdown stands in.
    {
        const int n = 260;
        SDL_Surface* s = NewSurface(n, n);
        Disc(s, n / 2.0, n / 2.0, n / 2.0 - 4, {6, 10, 28, 150});
        RoundOutline(s, 6, 6, n - 12, n - 12, (n - 12) / 2.0, 5, kFocusTop);
        RoundOutline(s, 16, 16, n - 32, n - 32, (n - 32) / 2.0, 1.5, {255, 255, 255, 120});
        ok &= Save(s, "general/img/arenabattlessfiv_count_bk.png");
    }
    // The exit tip: how to leave once the fight is no longer the viewer's.
    {
        // Between the two fighter panels, like the closing tip below it.
        const int w = 390, h = 44;
        SDL_Surface* s = NewSurface(w, h);
        RoundRect(s, 0, 0, w, h, 22, {10, 16, 40, 215}, {10, 16, 40, 215});
        RoundOutline(s, 0, 0, w, h, 22, 2, kFocusTop);
        Text(s, "Hold OK or START 2 s to leave", 19, w / 2.0, h / 2.0, kWhite);
        ok &= Save(s, "general/img/arenabattlessfiv_exittip.png");
    }
    // Dialog buttons.
    ok &= ButtonPair("arenabattlessfiv_exit_yes", 220, 64, "Leave", true);
    ok &= ButtonPair("arenabattlessfiv_exit_no", 220, 64, "Keep fighting");
    // Game over: a ribbon across the screen with the words.
    {
        const int w = 1000, h = 210;
        SDL_Surface* s = NewSurface(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double edge = std::min(1.0, std::min(x, w - 1 - x) / 160.0);
                const double t = double(y) / h;
                Blend(s, x, y, Lerp({120, 10, 24, 255}, {40, 4, 12, 255}, t), 0.88 * edge);
                if (y < 4 || y >= h - 4) Blend(s, x, y, kGold, edge);
            }
        Text(s, "GAME OVER", 112, w / 2.0, h / 2.0 - 12, kWhite);
        Text(s, "Back to the arena in a moment", 26, w / 2.0, h - 36, {255, 224, 150, 255});
        ok &= Save(s, "general/img/arenabattlessfiv_gameover.png");
    }
    return ok;
}

}  // namespace resgen
