/*
 * Shares one memory segment with the X server, so that a grab has the server write the pixels
 * straight into it instead of sending them over the connection. init must succeed before the other
 * calls; its early returns leave cleanup to the destructor.
 */
#include "ScreenGrabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace probe {

// Releases only what init reached, so a failed init is covered too. Once attached, the display
// must still be open here.
ScreenGrabber::~ScreenGrabber() {
    if (attached_) XShmDetach(display_, &shm_);
    if (image_) XDestroyImage(image_);
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
}

bool ScreenGrabber::init(Display* display, int w, int h, const char** why) {
    display_ = display;
    if (!XShmQueryExtension(display)) {
        *why = "the X server has no MIT-SHM";
        return false;
    }
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                             nullptr, &shm_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image_ || image_->bits_per_pixel != 32) {
        *why = "no 32-bit shared image on this screen";
        return false;
    }
    // Sized by the row stride, which may include padding: 400-byte rows and 20 lines need 8000
    // bytes.
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        *why = "shmget failed";
        return false;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
        *why = "shmat failed";
        return false;
    }
    shm_.readOnly = False;
    if (!XShmAttach(display, &shm_)) {
        *why = "XShmAttach failed";
        return false;
    }
    attached_ = true;
    // XShmAttach only queues its request; this waits until the server has processed it.
    XSync(display, False);
    return true;
}

bool ScreenGrabber::grab(int x, int y) {
    return image_ && XShmGetImage(display_, DefaultRootWindow(display_), image_, x, y, AllPlanes);
}

// Points into the shared segment, so the next grab overwrites these pixels.
const uint8_t* ScreenGrabber::pixels() const { return reinterpret_cast<const uint8_t*>(image_->data); }

int ScreenGrabber::stride() const { return image_->bytes_per_line; }

}  // namespace probe
