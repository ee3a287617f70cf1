// A picture on the renderer of the current GLView (one must exist: textures are made on its SDL
// renderer and lose their pixels when that view ends). Straight alpha. Content size equals pixel size
// (no content scale). The sub-image update writes into the existing texture: nothing is reallocated,
// so a 1280x720 video frame can be streamed into it every frame. Main-thread only.
//
// Pixels are given as RGBA8888 but held in the frame target's byte order (B G R A), so that drawing
// never converts pixel by pixel; BGRA8888 updates go in as they are (a decoder can produce that order
// for free). The texture knows whether every pixel is opaque, and the renderer then copies it
// instead of blending it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Ref.h"
#include "base/Types.h"

struct SDL_Texture;

namespace engine {

class GLView;
class Image;

class Texture2D : public Ref {
public:
    // The engine's pixel-format values; textures hold RGBA8888 (value 2).
    enum class PixelFormat : int { AUTO = 0, BGRA8888 = 1, RGBA8888 = 2 };

    Texture2D();
    ~Texture2D() override;

    bool initWithImage(Image* image);
    // `data`: RGBA8888 rows top-down, dataLen >= w*h*4 bytes; only RGBA8888 is accepted.
    bool initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithData(const void* rgba, int pixelsWide, int pixelsHigh);

    // Replaces the w x h sub-image at (x, y) (pixels, origin top left) with `rgba` (RGBA8888, w*4 bytes
    // a row). False when the rectangle leaves the texture or the texture has no pixels.
    bool updateWithData(const void* rgba, int x, int y, int width, int height);
    // The same with rows in `format` (RGBA8888, or BGRA8888, which goes in without conversion).
    // `opaque`: the caller vouches that every alpha byte is 255 (decoded video), so the pixels are
    // not looked at; otherwise they are.
    bool updateWithData(const void* data, PixelFormat format, int x, int y, int width, int height,
                        bool opaque = false);

    // A texture written in place, for pictures made elsewhere (decoded video): pixels in the
    // B G R A order, transparent black at first. lockPixels gives its memory (on the software
    // renderer the texture's own pixels, elsewhere a buffer uploaded on unlock); the memory may be
    // written by any thread until unlockPixels, which only the main thread calls, like every other
    // call. A locked texture must not be drawn. `opaque`: every alpha byte written is 255.
    bool initStreaming(int pixelsWide, int pixelsHigh);
    void* lockPixels(int* pitch);
    bool unlockPixels(bool opaque);
    bool isLocked() const { return m_locked; }
    // The pixels (B G R A rows, `*pitch` bytes apart) when its view keeps them readable and the
    // texture is not locked, else null. Valid until the texture changes. For the renderer.
    const unsigned char* peekPixels(int* pitch) const;

    // A picture given as Y, U and V planes (4:2:0, even sizes, BT.601 limited range), turned into
    // colour by the renderer when drawn: on a GPU in its shader, so a video frame is uploaded at
    // 1.5 bytes a pixel and never converted on the CPU. Black and opaque at first. Only worth it
    // where the renderer takes such textures natively (GLView::takesPlanarTextures).
    bool initPlanar(int pixelsWide, int pixelsHigh);
    // Replaces the whole picture; rows of each plane `*Pitch` bytes apart. False when not planar.
    bool updatePlanar(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v, int vPitch);
    bool isPlanar() const { return m_planar; }

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return Size(float(m_width), float(m_height)); }
    // The format the texture is made and updated from (what it holds inside is its own business).
    PixelFormat getPixelFormat() const { return PixelFormat::RGBA8888; }
    // True when every pixel's alpha is 255 (an opaque texture drawn at full opacity replaces what is
    // below it).
    bool isOpaque() const { return m_opaque; }

    // Smooth (linear) or pixelated (nearest) sampling when scaled; linear by default.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // The SDL texture (null before init or after its view ended).
    SDL_Texture* getSDLTexture() const { return m_texture; }
    // Bytes the RGBA conversion keeps between updates (for tests).
    static size_t RetainedScratchBytes();
    // Uploads so far through updateWithData (for tests and benchmarks).
    unsigned getUpdateCount() const { return m_updates; }
    // Changes whenever the pixels change (made, updated), unique among all textures: what the
    // renderer keys pictures it derived from this one by.
    unsigned long long getContentId() const { return m_contentId; }

private:
    friend class GLView;
    void releaseDeviceTexture();  // called by the view when it ends

    SDL_Texture* m_texture = nullptr;
    GLView* m_view = nullptr;  // view that owns the SDL renderer of m_texture
    int m_width = 0;
    int m_height = 0;
    unsigned m_updates = 0;
    bool m_opaque = false;
    bool m_streaming = false;
    bool m_readable = false;  // streaming on a view whose locked textures are their own memory
    bool m_locked = false;
    bool m_planar = false;
    unsigned long long m_contentId = 0;
};

}  // namespace engine
