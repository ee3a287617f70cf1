// Draws the app's pictures (backgrounds, dialog panels and buttons, the toast strip, the spinner,
// the main screen's card frame and bottom row, the default head) into a resource folder, so that
// the repository holds the recipe and not opaque binaries. Run by the build:
//   resgen OUTPUT_DIR BOLD_FONT.ttf REGULAR_FONT.ttf
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

struct RGBA {
    int r, g, b, a;
};

// One palette for the whole app: deep navy grounds, a warm orange for the focus, teal accents.
const RGBA kNavyDark{10, 16, 38, 255};
const RGBA kNavy{22, 36, 74, 255};
const RGBA kPanelTop{36, 48, 92, 255};
const RGBA kPanelBottom{22, 30, 62, 255};
const RGBA kPanelEdge{86, 110, 190, 255};
const RGBA kFocusTop{255, 168, 64, 255};
const RGBA kFocusBottom{236, 112, 20, 255};
const RGBA kIdleTop{70, 84, 130, 255};
const RGBA kIdleBottom{46, 58, 100, 255};
const RGBA kDangerTop{232, 84, 84, 255};
const RGBA kDangerBottom{176, 40, 52, 255};
const RGBA kTeal{46, 196, 182, 255};
const RGBA kWhite{255, 255, 255, 255};
const RGBA kMuted{190, 200, 230, 255};

std::string g_out;
TTF_Font* g_bold[128] = {};
std::string g_boldPath, g_regularPath;

SDL_Surface* NewSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

Uint32* Px(SDL_Surface* s, int x, int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch) + x; }

// Blends colour c with coverage `cover` (0..1) over the pixel.
void Blend(SDL_Surface* s, int x, int y, RGBA c, double cover) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h || cover <= 0) return;
    Uint8 r, g, b, a;
    SDL_GetRGBA(*Px(s, x, y), s->format, &r, &g, &b, &a);
    const double sa = c.a / 255.0 * std::min(1.0, cover), da = a / 255.0;
    const double oa = sa + da * (1 - sa);
    auto mix = [&](int sc, int dc) { return oa > 0 ? int((sc * sa + dc * da * (1 - sa)) / oa + 0.5) : 0; };
    *Px(s, x, y) = SDL_MapRGBA(s->format, Uint8(mix(c.r, r)), Uint8(mix(c.g, g)), Uint8(mix(c.b, b)), Uint8(oa * 255 + 0.5));
}

RGBA Lerp(RGBA a, RGBA b, double t) {
    return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t), int(a.a + (b.a - a.a) * t)};
}

// Coverage of pixel (x, y) by a rounded rectangle (anti-aliased edge).
double RoundCover(double x, double y, double x0, double y0, double w, double h, double radius) {
    const double cx = std::clamp(x, x0 + radius, x0 + w - radius), cy = std::clamp(y, y0 + radius, y0 + h - radius);
    const double d = std::hypot(x - cx, y - cy);
    if (x < x0 || y < y0 || x > x0 + w || y > y0 + h) return 0;
    return std::clamp(radius - d + 0.5, 0.0, 1.0);
}

// A rounded rectangle with a vertical gradient (top colour to bottom colour).
void RoundRect(SDL_Surface* s, double x0, double y0, double w, double h, double radius, RGBA top, RGBA bottom) {
    for (int y = int(y0); y < int(std::ceil(y0 + h)); ++y)
        for (int x = int(x0); x < int(std::ceil(x0 + w)); ++x) {
            const double cover = RoundCover(x + 0.5, y + 0.5, x0, y0, w, h, radius);
            Blend(s, x, y, Lerp(top, bottom, (y - y0) / std::max(1.0, h)), cover);
        }
}

// An outline `width` wide just inside the rounded rectangle.
void RoundOutline(SDL_Surface* s, double x0, double y0, double w, double h, double radius, double width, RGBA c) {
    for (int y = int(y0); y < int(std::ceil(y0 + h)); ++y)
        for (int x = int(x0); x < int(std::ceil(x0 + w)); ++x) {
            const double outer = RoundCover(x + 0.5, y + 0.5, x0, y0, w, h, radius);
            const double inner = RoundCover(x + 0.5, y + 0.5, x0 + width, y0 + width, w - 2 * width, h - 2 * width,
                                            std::max(0.0, radius - width));
            Blend(s, x, y, c, outer - inner);
        }
}

void Disc(SDL_Surface* s, double cx, double cy, double r, RGBA c) {
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x)
            Blend(s, x, y, c, std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0));
}

TTF_Font* Font(int size) {
    size = std::clamp(size, 8, 127);
    if (!g_bold[size]) g_bold[size] = TTF_OpenFont(g_boldPath.c_str(), size);
    return g_bold[size];
}

// Text centred on (cx, cy), with a soft shadow for legibility on any ground.
void Text(SDL_Surface* s, const std::string& text, int size, double cx, double cy, RGBA c) {
    TTF_Font* font = Font(size);
    if (!font) return;
    SDL_Color sc{Uint8(c.r), Uint8(c.g), Uint8(c.b), 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), sc);
    if (!rendered) return;
    SDL_Surface* t = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    const int ox = int(cx - t->w / 2.0), oy = int(cy - t->h / 2.0);
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < t->h; ++y)
            for (int x = 0; x < t->w; ++x) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(*Px(t, x, y), t->format, &r, &g, &b, &a);
                if (pass == 0) Blend(s, ox + x + 2, oy + y + 2, {0, 0, 0, 110}, a / 255.0);
                else Blend(s, ox + x, oy + y, {r, g, b, c.a}, a / 255.0);
            }
    SDL_FreeSurface(t);
}

void MakeDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

bool Save(SDL_Surface* s, const std::string& name) {
    const std::string path = g_out + "/" + name;
    MakeDirs(path);
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "resgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// A full-screen ground: navy gradient with soft light spots and a faint grid.
SDL_Surface* Ground(int w, int h, RGBA top, RGBA bottom) {
    SDL_Surface* s = NewSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Blend(s, x, y, Lerp(top, bottom, double(y) / h), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d1 = std::hypot(x - w * 0.78, y - h * 0.2) / (w * 0.45);
            const double d2 = std::hypot(x - w * 0.15, y - h * 0.95) / (w * 0.4);
            Blend(s, x, y, {80, 120, 255, 255}, std::max(0.0, 0.22 * (1 - d1)));
            Blend(s, x, y, {255, 140, 60, 255}, std::max(0.0, 0.14 * (1 - d2)));
            if (x % 64 == 0 || y % 64 == 0) Blend(s, x, y, {255, 255, 255, 255}, 0.025);
        }
    return s;
}

// A button picture: idle (cool) or focused (warm, with a bright rim), with a baked label.
bool Button(const std::string& name, int w, int h, const std::string& label, int style) {
    SDL_Surface* s = NewSurface(w, h);
    const double r = h / 2.6;
    RGBA top = kIdleTop, bottom = kIdleBottom;
    if (style == 1) top = kFocusTop, bottom = kFocusBottom;
    if (style == 2) top = kDangerTop, bottom = kDangerBottom;
    RoundRect(s, 2, 4, w - 4, h - 6, r, {0, 0, 0, 90}, {0, 0, 0, 90});  // drop shadow
    RoundRect(s, 2, 2, w - 4, h - 6, r, top, bottom);
    RoundOutline(s, 2, 2, w - 4, h - 6, r, style == 1 ? 3 : 1.5, style == 1 ? kWhite : RGBA{120, 140, 210, 255});
    if (!label.empty()) Text(s, label, int(h * 0.42), w / 2.0, (h - 4) / 2.0, kWhite);
    return Save(s, name);
}

bool ButtonPair(const std::string& base, int w, int h, const std::string& label, bool danger = false) {
    return Button("general/img/" + base + "_normal.png", w, h, label, 0) &&
           Button("general/img/" + base + "_select.png", w, h, label, danger ? 2 : 1);
}

// The bottom-row icon buttons of the main screen: a glyph above a caption.
bool IconButton(const std::string& name, const std::string& glyph, const std::string& caption, bool focused) {
    const int w = 150, h = 92;
    SDL_Surface* s = NewSurface(w, h);
    RoundRect(s, 3, 3, w - 6, h - 6, 18, focused ? kFocusTop : RGBA{40, 54, 100, 230},
              focused ? kFocusBottom : RGBA{26, 36, 72, 230});
    RoundOutline(s, 3, 3, w - 6, h - 6, 18, focused ? 3 : 1.5, focused ? kWhite : RGBA{90, 110, 180, 255});
    Text(s, glyph, 30, w / 2.0, 34, kWhite);
    Text(s, caption, 18, w / 2.0, 70, focused ? kWhite : kMuted);
    return Save(s, name);
}

bool Pictures() {
    bool ok = true;
    // Backgrounds.
    {
        SDL_Surface* s = Ground(1280, 720, kNavyDark, kNavy);
        Text(s, "ZARNO ARENA", 84, 640, 300, kWhite);
        Text(s, "Live fighting games on your TV", 30, 640, 390, kMuted);
        RoundRect(s, 520, 440, 240, 6, 3, kFocusTop, kFocusBottom);
        ok &= Save(s, "general/img/welcome_bk.png");
    }
    ok &= Save(Ground(1280, 720, {14, 20, 46, 255}, {28, 40, 84, 255}), "general/img/main_bk.png");
    // Dialog panel: nine-sliced, corners 28.
    {
        SDL_Surface* s = NewSurface(96, 96);
        RoundRect(s, 4, 6, 88, 88, 26, {0, 0, 0, 120}, {0, 0, 0, 120});
        RoundRect(s, 4, 2, 88, 88, 26, kPanelTop, kPanelBottom);
        RoundOutline(s, 4, 2, 88, 88, 26, 2, kPanelEdge);
        ok &= Save(s, "general/img/dialog_bk.png");
    }
    // A thin rule under dialog titles.
    {
        SDL_Surface* s = NewSurface(400, 4);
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
        RoundRect(s, 0, 0, 32, 32, 12, {12, 18, 40, 225}, {12, 18, 40, 225});
        RoundOutline(s, 0, 0, 32, 32, 12, 1.5, kTeal);
        ok &= Save(s, "general/img/marquee.png");
    }
    // Spinner: twelve dots, brightest at the top; the timeline turns it.
    {
        SDL_Surface* s = NewSurface(96, 96);
        for (int i = 0; i < 12; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 6;
            RGBA c = Lerp(kFocusTop, {255, 255, 255, 40}, i / 12.0);
            Disc(s, 48 + 36 * std::cos(a), 48 + 36 * std::sin(a), 7 - i * 0.3, c);
        }
        ok &= Save(s, "general/img/progress_bk.png");
    }
    // Default head: a round avatar with a silhouette.
    {
        SDL_Surface* s = NewSurface(128, 128);
        Disc(s, 64, 64, 62, kTeal);
        Disc(s, 64, 64, 58, {30, 44, 88, 255});
        Disc(s, 64, 50, 22, kMuted);
        for (int y = 78; y < 124; ++y)
            for (int x = 0; x < 128; ++x) {
                const double e = std::pow((x - 64) / 40.0, 2) + std::pow((y - 112) / 34.0, 2);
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
        RoundOutline(f, 6, 6, w - 12, h - 12, 11, 2, kWhite);
        ok &= Save(f, "general/img/mainscene_item_select.png");
        SDL_Surface* m = NewSurface(448, 252);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: resgen OUTPUT_DIR BOLD_FONT.ttf REGULAR_FONT.ttf\n");
        return 2;
    }
    g_out = argv[1];
    g_boldPath = argv[2];
    g_regularPath = argv[3];
    if (TTF_Init() != 0 || !(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
        std::fprintf(stderr, "resgen: SDL_ttf or SDL_image failed to start\n");
        return 1;
    }
    const bool ok = Pictures();
    for (TTF_Font* f : g_bold)
        if (f) TTF_CloseFont(f);
    IMG_Quit();
    TTF_Quit();
    return ok ? 0 : 1;
}
