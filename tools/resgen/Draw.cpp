// The drawing kit of the picture generator (see Draw.h).
#include "Draw.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace resgen {

namespace {
// Paints pictures on RGBA surfaces in memory and writes them out as image files. The shapes and
// the text work out how far they cover each pixel and hand that to Blend, which lays the colour
// over what is already there, so the order of calls is the stacking order. SetOutput has to come
// before the first text or save, because font and file paths are built from the strings it stores.
// A surface belongs to its caller until Save or SaveJpeg frees it, whether or not the write
// succeeds.
std::string g_out;
// Open fonts indexed by size; null means that size is not open.
TTF_Font* g_bold[128] = {};
std::string g_boldPath, g_regularPath;

TTF_Font* Font(int size) {
    // 127 is the last index of g_bold, so larger requests get that size.
    size = std::clamp(size, 8, 127);
    // A failed open leaves the slot null, so the next call tries again and Text draws nothing
    // meanwhile.
    if (!g_bold[size]) g_bold[size] = TTF_OpenFont(g_boldPath.c_str(), size);
    return g_bold[size];
}

void MakeDirs(const std::string& path) {
    // Makes the parents only: "out/img/a.png" gives "out" and "out/img". Starting at 1 skips the
    // leading slash of an absolute path.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}
}  // namespace

// Sizes already open keep their old font until CloseFonts empties the cache.
void SetOutput(const std::string& folder, const std::string& boldFont, const std::string& regularFont) {
    g_out = folder;
    g_boldPath = boldFont;
    g_regularPath = regularFont;
}

void CloseFonts() {
    // f refers to the slot itself, so clearing it lets Font open that size again later.
    for (TTF_Font*& f : g_bold)
        if (f) TTF_CloseFont(f), f = nullptr;
}

SDL_Surface* NewSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

// The pitch counts bytes, so the row is found on a byte pointer before x steps in pixels. There is
// no bounds check; callers stay inside the surface.
Uint32* Px(SDL_Surface* s, int x, int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch) + x; }

// Blends colour c with coverage `cover` (0..1) over the pixel.
void Blend(SDL_Surface* s, int x, int y, RGBA c, double cover) {
    // Clipping here lets shapes and text run over the border without checks of their own.
    if (x < 0 || y < 0 || x >= s->w || y >= s->h || cover <= 0) return;
    Uint8 r, g, b, a;
    SDL_GetRGBA(*Px(s, x, y), s->format, &r, &g, &b, &a);
    const double sa = c.a / 255.0 * std::min(1.0, cover), da = a / 255.0;
    // Source-over with straight alpha, hence the division by the resulting alpha in mix. White at
    // cover 0.5 over opaque black gives 128; over an empty pixel it stays 255 with alpha 128.
    const double oa = sa + da * (1 - sa);
    auto mix = [&](int sc, int dc) { return oa > 0 ? int((sc * sa + dc * da * (1 - sa)) / oa + 0.5) : 0; };
    *Px(s, x, y) = SDL_MapRGBA(s->format, Uint8(mix(c.r, r)), Uint8(mix(c.g, g)), Uint8(mix(c.b, b)), Uint8(oa * 255 + 0.5));
}

// t is not clamped, and fractions are cut off: halfway from 0 to 255 is 127.
RGBA Lerp(RGBA a, RGBA b, double t) {
    return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t), int(a.a + (b.a - a.a) * t)};
}

// Coverage of pixel (x, y) by a rounded rectangle (anti-aliased edge).
double RoundCover(double x, double y, double x0, double y0, double w, double h, double radius) {
    // Takes the nearest point of the box shrunk by the radius, so one distance serves both sides
    // and corners. The radius may be at most half the shorter side, or the clamp limits cross.
    const double cx = std::clamp(x, x0 + radius, x0 + w - radius), cy = std::clamp(y, y0 + radius, y0 + h - radius);
    const double d = std::hypot(x - cx, y - cy);
    // Without this the half-pixel soft edge would spill outside the box.
    if (x < x0 || y < y0 || x > x0 + w || y > y0 + h) return 0;
    return std::clamp(radius - d + 0.5, 0.0, 1.0);
}

// A rounded rectangle with a vertical gradient (top colour to bottom colour).
void RoundRect(SDL_Surface* s, double x0, double y0, double w, double h, double radius, RGBA top, RGBA bottom) {
    for (int y = int(y0); y < int(std::ceil(y0 + h)); ++y)
        for (int x = int(x0); x < int(std::ceil(x0 + w)); ++x) {
            // Adding 0.5 samples the pixel's centre.
            const double cover = RoundCover(x + 0.5, y + 0.5, x0, y0, w, h, radius);
            Blend(s, x, y, Lerp(top, bottom, (y - y0) / std::max(1.0, h)), cover);
        }
}

// An outline `width` wide just inside the rounded rectangle.
void RoundOutline(SDL_Surface* s, double x0, double y0, double w, double h, double radius, double width, RGBA c) {
    for (int y = int(y0); y < int(std::ceil(y0 + h)); ++y)
        for (int x = int(x0); x < int(std::ceil(x0 + w)); ++x) {
            const double outer = RoundCover(x + 0.5, y + 0.5, x0, y0, w, h, radius);
            // Taking the inner shape's cover from the outer's leaves the rim. On a straight side
            // at a whole coordinate, width 1.5 gives one full pixel and then one at half strength.
            const double inner = RoundCover(x + 0.5, y + 0.5, x0 + width, y0 + width, w - 2 * width, h - 2 * width,
                                            std::max(0.0, radius - width));
            Blend(s, x, y, c, outer - inner);
        }
}

void Disc(SDL_Surface* s, double cx, double cy, double r, RGBA c) {
    // One pixel of margin holds the soft edge: at r = 9, cover is 1 at distance 8.5, half at 9 and
    // 0 at 9.5.
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x)
            Blend(s, x, y, c, std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0));
}

// Text centred on (cx, cy), with a soft shadow for legibility on any ground.
void Text(SDL_Surface* s, const std::string& text, int size, double cx, double cy, RGBA c) {
    TTF_Font* font = Font(size);
    if (!font) return;
    // Rendered opaque; the colour's own alpha comes in when the letters are blended.
    SDL_Color sc{Uint8(c.r), Uint8(c.g), Uint8(c.b), 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), sc);
    if (!rendered) return;
    SDL_Surface* t = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    const int ox = int(cx - t->w / 2.0), oy = int(cy - t->h / 2.0);
    // Pass 0 lays the shadow two pixels right and down, pass 1 the letters over it.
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

bool Save(SDL_Surface* s, const std::string& name) {
    const std::string path = g_out + "/" + name;
    MakeDirs(path);
    // Full-screen photos go out as JPEG (by the name's extension), everything else as PNG.
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    const bool ok = (jpeg ? IMG_SaveJPG(s, path.c_str(), 90) : IMG_SavePNG(s, path.c_str())) == 0;
    if (!ok) std::fprintf(stderr, "resgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// Writes JPEG whatever the name's extension, at the caller's quality; JPEG keeps no transparency.
bool SaveJpeg(SDL_Surface* s, const std::string& name, int quality) {
    const std::string path = g_out + "/" + name;
    MakeDirs(path);
    const bool ok = IMG_SaveJPG(s, path.c_str(), quality) == 0;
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
            // Distance as a share of the spot's radius: at 1280x720 the blue spot is centred near
            // (998, 144) and fades out 576 pixels away.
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
    // The body is h - 6 high, so this radius fits only from h = 26 up, where both it and half the
    // body are 10.
    const double r = h / 2.6;
    RGBA top = kIdleTop, bottom = kIdleBottom;
    if (style == 1) top = kFocusTop, bottom = kFocusBottom;
    if (style == 2) top = kDangerTop, bottom = kDangerBottom;
    RoundRect(s, 2, 4, w - 4, h - 6, r, {0, 0, 0, 90}, {0, 0, 0, 90});  // drop shadow
    RoundRect(s, 2, 2, w - 4, h - 6, r, top, bottom);
    // Every focused look (the warning one of Exit too) has the white rim.
    RoundOutline(s, 2, 2, w - 4, h - 6, r, style != 0 ? 3 : 1.5, style != 0 ? kWhite : RGBA{120, 140, 210, 255});
    if (!label.empty()) Text(s, label, int(h * 0.42), w / 2.0, (h - 4) / 2.0, kWhite);
    return Save(s, name);
}

// danger changes the selected picture only. If the normal one cannot be written, the selected one
// is not tried.
bool ButtonPair(const std::string& base, int w, int h, const std::string& label, bool danger) {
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
    // Glyph and caption stand at fixed heights that suit the fixed 150x92 size.
    Text(s, glyph, 30, w / 2.0, 34, kWhite);
    Text(s, caption, 18, w / 2.0, 70, focused ? kWhite : kMuted);
    return Save(s, name);
}

}  // namespace resgen
