// Grabs rectangles of an X screen's root window through a shared-memory image (XShm): the pixels
// as the X server holds them, what a viewer of that screen sees.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

namespace probe {

class ScreenGrabber {
public:
    ScreenGrabber() = default;
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // A shared image of w x h on the display's default screen. False (with a reason) when the
    // server has no XShm or the image cannot be made.
    bool init(Display* display, int w, int h, const char** why);
    // Copies the rectangle at (x, y) of the root window into the image.
    bool grab(int x, int y);
    // The image's pixels after grab(): 4 bytes a pixel (B, G, R, unused on a 24-bit screen).
    const uint8_t* pixels() const;
    int stride() const;

private:
    Display* display_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
};

}  // namespace probe
