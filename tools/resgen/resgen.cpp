// Draws the app's pictures into a resource folder, so that the repository holds the recipe and not
// opaque binaries. Run by the build:
//   resgen OUTPUT_DIR BOLD_FONT.ttf REGULAR_FONT.ttf
// Draw.h is the drawing kit; each *Pictures.cpp file draws one group of screens.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "Draw.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: resgen OUTPUT_DIR BOLD_FONT.ttf REGULAR_FONT.ttf\n");
        return 2;
    }
    resgen::SetOutput(argv[1], argv[2], argv[3]);
    if (TTF_Init() != 0 || (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG)) != (IMG_INIT_PNG | IMG_INIT_JPG)) {
        std::fprintf(stderr, "resgen: SDL_ttf or SDL_image failed to start\n");
        return 1;
    }
    // One line a picture group.
    bool ok = resgen::CommonPictures();
    ok &= resgen::BattlePictures();
    ok &= resgen::BrowsePictures();
    ok &= resgen::SharedArenaPictures();
    ok &= resgen::ArenaPictures();
    ok &= resgen::AppIcon();
    resgen::CloseFonts();
    IMG_Quit();
    TTF_Quit();
    return ok ? 0 : 1;
}
