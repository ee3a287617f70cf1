// The picture generator's drawing kit: one palette, surfaces, anti-aliased shapes, text and the
// app's button styles. Each picture group (the *Pictures.cpp files) draws with it.
#pragma once
#include <SDL.h>

#include <string>

namespace resgen {

struct RGBA {
    int r, g, b, a;
};

// One palette for the whole app: deep navy grounds, a warm orange for the focus, teal accents.
inline const RGBA kNavyDark{10, 16, 38, 255};
inline const RGBA kNavy{22, 36, 74, 255};
inline const RGBA kPanelTop{36, 48, 92, 255};
inline const RGBA kPanelBottom{22, 30, 62, 255};
inline const RGBA kPanelEdge{86, 110, 190, 255};
inline const RGBA kFocusTop{255, 168, 64, 255};
inline const RGBA kFocusBottom{236, 112, 20, 255};
inline const RGBA kIdleTop{70, 84, 130, 255};
inline const RGBA kIdleBottom{46, 58, 100, 255};
inline const RGBA kDangerTop{232, 84, 84, 255};
inline const RGBA kDangerBottom{176, 40, 52, 255};
inline const RGBA kTeal{46, 196, 182, 255};
inline const RGBA kWhite{255, 255, 255, 255};
inline const RGBA kMuted{190, 200, 230, 255};

// The output folder and the fonts, set once by main.
void SetOutput(const std::string& folder, const std::string& boldFont, const std::string& regularFont);
void CloseFonts();

SDL_Surface* NewSurface(int w, int h);
Uint32* Px(SDL_Surface* s, int x, int y);
// Blends colour c with coverage `cover` (0..1) over the pixel.
void Blend(SDL_Surface* s, int x, int y, RGBA c, double cover);
RGBA Lerp(RGBA a, RGBA b, double t);
double RoundCover(double x, double y, double x0, double y0, double w, double h, double radius);
void RoundRect(SDL_Surface* s, double x0, double y0, double w, double h, double radius, RGBA top, RGBA bottom);
void RoundOutline(SDL_Surface* s, double x0, double y0, double w, double h, double radius, double width, RGBA c);
void Disc(SDL_Surface* s, double cx, double cy, double r, RGBA c);
// Text centred on (cx, cy), with a soft shadow for legibility on any ground.
void Text(SDL_Surface* s, const std::string& text, int size, double cx, double cy, RGBA c);
// Writes the surface under the output folder (making folders) and frees it: JPEG for a ".jpg"
// name, PNG otherwise.
bool Save(SDL_Surface* s, const std::string& name);
// The same as JPEG (for full-screen photos whose name the app fixes as .jpg); no alpha.
bool SaveJpeg(SDL_Surface* s, const std::string& name, int quality = 90);
// A full-screen ground: navy gradient with soft light spots and a faint grid.
SDL_Surface* Ground(int w, int h, RGBA top, RGBA bottom);
// A button picture: style 0 idle (cool), 1 focused (warm, bright rim), 2 danger; with a baked label.
bool Button(const std::string& name, int w, int h, const std::string& label, int style);
// "general/img/BASE_normal.png" and "general/img/BASE_select.png".
bool ButtonPair(const std::string& base, int w, int h, const std::string& label, bool danger = false);
// The bottom-row icon buttons of the main screen: a glyph above a caption.
bool IconButton(const std::string& name, const std::string& glyph, const std::string& caption, bool focused);

// The picture groups; main runs each.
bool CommonPictures();
bool BattlePictures();
bool BrowsePictures();
bool SharedArenaPictures();
bool ArenaPictures();
bool AppIcon();

}  // namespace resgen
