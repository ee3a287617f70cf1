// A picture on the renderer of the current GLView (one must exist: textures are made on its SDL
// renderer and lose their pixels when that view ends). RGBA8888, straight alpha. Content size equals
// pixel size (no content scale). The sub-image update writes into the existing texture: nothing is
// reallocated, so a 1280x720 video frame can be streamed into it every frame. Main-thread only.
#pragma once

#include <cstddef>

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

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return Size(float(m_width), float(m_height)); }
    PixelFormat getPixelFormat() const { return PixelFormat::RGBA8888; }

    // Smooth (linear) or pixelated (nearest) sampling when scaled; linear by default.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // The SDL texture (null before init or after its view ended).
    SDL_Texture* getSDLTexture() const { return m_texture; }
    // Uploads so far through updateWithData (for tests and benchmarks).
    unsigned getUpdateCount() const { return m_updates; }

private:
    friend class GLView;
    void releaseDeviceTexture();  // called by the view when it ends

    SDL_Texture* m_texture = nullptr;
    GLView* m_view = nullptr;  // view that owns the SDL renderer of m_texture
    int m_width = 0;
    int m_height = 0;
    unsigned m_updates = 0;
};

}  // namespace engine
