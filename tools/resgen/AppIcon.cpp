// The application's icon for the desktop's menus and task bar: a rounded navy square with an
// orange ring and the initials, 256x256 (the desktop scales it down).
#include "Draw.h"

namespace resgen {

bool AppIcon() {
    SDL_Surface* s = NewSurface(256, 256);
    RoundRect(s, 8, 8, 240, 240, 48, kPanelTop, kNavyDark);
    RoundOutline(s, 8, 8, 240, 240, 48, 4, kPanelEdge);
    Disc(s, 128, 128, 92, kFocusBottom);
    Disc(s, 128, 128, 80, kNavy);
    Text(s, "ZA", 80, 128, 128, kWhite);
    return Save(s, "general/img/app_icon.png");
}

}  // namespace resgen
