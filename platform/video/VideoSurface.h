// The video surface: the layer behind the UI onto which platform video decoders draw. Opaque here;
// the platform's video code defines it. The host hands one over with setVideoSurface.
#pragma once

struct ANativeWindow;

namespace platform {

struct VideoSurface;

// The surface's native window, as a hardware decoder wants it. On the desktop the surface is its
// own native window.
inline ANativeWindow* NativeWindowFromSurface(VideoSurface* surface) {
    return reinterpret_cast<ANativeWindow*>(surface);
}

}  // namespace platform
