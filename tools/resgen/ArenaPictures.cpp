// The arena live screen's pictures: the see-through side panels over the fight, the left-panel
// buttons, the queue slots, the top prompt, the dialog views'
// own parts, the closing tip and the start banner. The fighter panels' pictures and the sweep are
// the shared group's (SharedArenaPictures.cpp).
// The overlay sits on the live fight: grounds are translucent and every label carries a shadow.
#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace resgen {

namespace {

const RGBA kGold{251, 215, 19, 255};
const RGBA kGlass{8, 14, 34, 255};

// A vertical band that is densest at the screen edge and thins toward the fight.
SDL_Surface* SidePanel(int w, int h, bool edgeOnLeft) {
    SDL_Surface* s = NewSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fromEdge = edgeOnLeft ? double(x) / w : double(w - 1 - x) / w;
            Blend(s, x, y, kGlass, 0.78 - 0.28 * fromEdge);
        }
    // A thin teal rule on the inner side.
    const int rule = edgeOnLeft ? w - 2 : 0;
    for (int y = 0; y < h; ++y)
        for (int dx = 0; dx < 2; ++dx) Blend(s, rule + dx, y, kTeal, 0.55 * std::sin(M_PI * y / h));
    return s;
}

// A left-panel button: a glyph at the left and the label beside it.
bool PanelButton(const std::string& name, const std::string& glyph, const std::string& label, bool focused,
                 bool danger = false) {
    const int w = 164, h = 50;
    SDL_Surface* s = NewSurface(w, h);
    const double r = 14;
    RGBA top{40, 54, 100, 215}, bottom{26, 36, 72, 215};
    if (focused) top = danger ? kDangerTop : kFocusTop, bottom = danger ? kDangerBottom : kFocusBottom;
    RoundRect(s, 2, 4, w - 4, h - 6, r, {0, 0, 0, 90}, {0, 0, 0, 90});
    RoundRect(s, 2, 2, w - 4, h - 6, r, top, bottom);
    RoundOutline(s, 2, 2, w - 4, h - 6, r, focused ? 3 : 1.2, focused ? kWhite : RGBA{100, 124, 200, 255});
    Text(s, glyph, 22, 26, (h - 4) / 2.0, focused ? kWhite : kTeal);
    Text(s, label, 20, 26 + (w - 26) / 2.0, (h - 4) / 2.0, kWhite);
    return Save(s, name);
}

bool PanelButtonPair(const std::string& base, const std::string& glyph, const std::string& label) {
    return PanelButton("general/img/arenalivessfiv_left_" + base + "normal.png", glyph, label, false) &&
           PanelButton("general/img/arenalivessfiv_left_" + base + "focus.png", glyph, label, true);
}

}  // namespace

bool ArenaPictures() {
    bool ok = true;
    // Side panels.
    ok &= Save(SidePanel(190, 720, true), "general/img/arenalivessfiv_left_bk.png");
    ok &= Save(SidePanel(190, 720, false), "general/img/arenalivessfiv_right_bk.png");

    // The seven left-panel buttons; sign-up has its signed-up pair under the names the screen loads.
    ok &= PanelButtonPair("nickname", "\u270E", "Nickname");
    ok &= PanelButton("general/img/arenalivessfiv_left_signupnormal.png", "\u271A", "Sign up", false);
    ok &= PanelButton("general/img/arenalivessfiv_left_signupfocus.png", "\u271A", "Sign up", true);
    ok &= PanelButton("general/img/arenalivssfiv_left_signoutnormal.png", "\u2212", "Sign out", false);
    ok &= PanelButton("general/img/arenalivessfiv_left_signoutfocus.png", "\u2212", "Sign out", true, true);
    ok &= PanelButtonPair("onstage", "\u2665", "Cheer");
    ok &= PanelButtonPair("records", "\u2605", "Records");
    ok &= PanelButtonPair("rules", "\u2630", "Rules");
    ok &= PanelButtonPair("saysth", "\u275D", "Comment");
    ok &= PanelButton("general/img/arenalivessfiv_left_exitnormal.png", "\u00D7", "Leave", false);
    ok &= PanelButton("general/img/arenalivessfiv_left_exitfocus.png", "\u00D7", "Leave", true, true);

    // Own head ring and the small counters' icons.
    {
        // The own head's ring, drawn over the 65x65 head: a dark band wide enough to cover the
        // square's corners (they lie 46 from the centre), so that the head shows round, inside a
        // teal line.
        const int n = 96;
        const double c = n / 2.0, inner = 32, outer = 47.5;
        SDL_Surface* s = NewSurface(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
                const double cover = std::clamp(std::min(d - inner, outer - d) + 0.5, 0.0, 1.0);
                if (cover > 0) Blend(s, x, y, {14, 20, 46, 255}, cover);
                const double line = std::clamp(1.5 - std::fabs(d - (inner + 1.5)), 0.0, 1.0);
                if (line > 0) Blend(s, x, y, kTeal, line);
            }
        ok &= Save(s, "general/img/arenalivessfiv_left_headring.png");
        SDL_Surface* win = NewSurface(22, 22);
        Text(win, "\u2605", 18, 11, 11, kGold);
        ok &= Save(win, "general/img/arenalivessfiv_icon_win.png");
        SDL_Surface* coin = NewSurface(22, 22);
        Disc(coin, 11, 11, 9, kGold);
        Disc(coin, 11, 11, 6, {214, 160, 20, 255});
        ok &= Save(coin, "general/img/arenalivessfiv_icon_coin.png");
    }

    // Queue slot ground and the champion's crown.
    {
        SDL_Surface* s = NewSurface(178, 62);
        RoundRect(s, 0, 0, 178, 62, 31, {30, 44, 88, 210}, {20, 30, 64, 210});
        RoundOutline(s, 0, 0, 178, 62, 31, 1.2, {110, 136, 210, 220});
        ok &= Save(s, "general/img/arenalivessfiv_right_headbg.png");
        // Crown: a band with three points, a jewel on each.
        SDL_Surface* c = NewSurface(44, 30);
        const double tips[] = {6, 22, 38};
        for (int y = 0; y < 30; ++y)
            for (int x = 4; x < 40; ++x) {
                bool in = y >= 20 && y < 28;
                for (double t : tips) in = in || (y >= 6 && y < 20 && std::abs(x - t) <= (y - 6) * 0.75 + 1);
                if (in) Blend(c, x, y, kGold, 1);
            }
        for (double t : tips) Disc(c, t, 4, 3, {255, 240, 160, 255});
        ok &= Save(c, "general/img/arenalivessfiv_right_crown.png");
    }

    // The top prompt that blinks while the overlay is away, and the closing tip.
    {
        SDL_Surface* s = NewSurface(400, 56);
        RoundRect(s, 0, 0, 400, 56, 28, {10, 16, 40, 215}, {10, 16, 40, 215});
        RoundOutline(s, 0, 0, 400, 56, 28, 2, kFocusTop);
        ok &= Save(s, "general/img/arenalivessfiv_top_promptbk.png");
        // Narrow enough to stand between the two fighter panels (their free band is 400 wide).
        SDL_Surface* t = NewSurface(390, 56);
        RoundRect(t, 0, 0, 390, 56, 28, kDangerTop, kDangerBottom);
        RoundOutline(t, 0, 0, 390, 56, 28, 2, kWhite);
        Text(t, "This arena is closing soon", 23, 195, 28, kWhite);
        ok &= Save(t, "general/img/arenabattlessfiv_close_tip.png");
        SDL_Surface* r = NewSurface(32, 32);
        RoundRect(r, 0, 0, 32, 32, 12, {10, 16, 40, 215}, {10, 16, 40, 215});
        RoundOutline(r, 0, 0, 32, 32, 12, 1.5, kMuted);
        ok &= Save(r, "general/img/arenalivessfiv_reconnect_bk.png");
    }

    // Dialog views: the text field grounds, the records tabs and the rows' ground, the cheer buttons.
    {
        SDL_Surface* n = NewSurface(380, 44);
        RoundRect(n, 0, 0, 380, 44, 10, {8, 12, 30, 230}, {8, 12, 30, 230});
        RoundOutline(n, 0, 0, 380, 44, 10, 1.5, {110, 136, 210, 255});
        ok &= Save(n, "general/img/arenalivessfiv_nickname_bgnormal.png");
        SDL_Surface* f = NewSurface(380, 44);
        RoundRect(f, 0, 0, 380, 44, 10, {8, 12, 30, 240}, {8, 12, 30, 240});
        RoundOutline(f, 0, 0, 380, 44, 10, 3, kFocusTop);
        ok &= Save(f, "general/img/arenalivessfiv_nickname_bgfocus.png");
        ok &= Button("general/img/arenalivessfiv_records_tabnormal.png", 220, 52, "", 0);
        {
            // The chosen list's tab: the focus colour as a thick rim round a dark face, so that
            // its green title reads (green on the orange face did not).
            SDL_Surface* tab = NewSurface(220, 52);
            const double r = 52 / 2.6;
            RoundRect(tab, 2, 4, 216, 46, r, {0, 0, 0, 90}, {0, 0, 0, 90});
            RoundRect(tab, 2, 2, 216, 46, r, kFocusTop, kFocusBottom);
            RoundRect(tab, 6, 6, 208, 38, r - 4, {18, 24, 52, 255}, {10, 14, 34, 255});
            ok &= Save(tab, "general/img/arenalivessfiv_records_tabfocus.png");
        }
        SDL_Surface* rows = NewSurface(32, 32);
        RoundRect(rows, 0, 0, 32, 32, 10, {6, 10, 26, 200}, {6, 10, 26, 200});
        ok &= Save(rows, "general/img/arenalivessfiv_records_rowsbk.png");
        ok &= Button("general/img/arenalivessfiv_onstage_upp1normal.png", 240, 60, "\u2665 Cheer P1", 0);
        ok &= Button("general/img/arenalivessfiv_onstage_upp1focus.png", 240, 60, "\u2665 Cheer P1", 1);
        ok &= Button("general/img/arenalivessfiv_onstage_upp2normal.png", 240, 60, "\u2665 Cheer P2", 0);
        ok &= Button("general/img/arenalivessfiv_onstage_upp2focus.png", 240, 60, "\u2665 Cheer P2", 1);
        SDL_Surface* p = NewSurface(64, 64);
        RoundRect(p, 0, 0, 64, 64, 18, {14, 22, 52, 220}, {10, 16, 40, 220});
        RoundOutline(p, 0, 0, 64, 64, 18, 1.5, {110, 136, 210, 200});
        ok &= Save(p, "general/img/arenalivessfiv_onstage_playerbk.png");
        ok &= ButtonPair("arenalivessfiv_yes", 180, 60, "OK");
        ok &= ButtonPair("arenalivessfiv_no", 180, 60, "Cancel");
        ok &= ButtonPair("arenalivessfiv_leave", 180, 60, "Leave", true);
    }

    // The start banner of the battle sequence.
    {
        SDL_Surface* s = NewSurface(1280, 180);
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 1280; ++x) {
                const double edge = std::min(1.0, std::min(y, 179 - y) / 30.0);
                Blend(s, x, y, Lerp(kDangerTop, {60, 10, 30, 255}, y / 180.0), 0.85 * edge);
            }
        for (int x = 0; x < 1280; ++x) {
            Blend(s, x, 2, kGold, 0.9);
            Blend(s, x, 177, kGold, 0.9);
        }
        ok &= Save(s, "general/img/arenabattlessfiv_gamestart_banner.png");
    }

    return ok;
}

}  // namespace resgen
