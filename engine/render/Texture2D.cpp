#include "render/Texture2D.h"

#include <SDL.h>

#include <cstring>
#include <new>
#include <vector>

#include "base/Director.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/PixelRows.h"

namespace engine {

namespace {
constexpr int kMaxTextureSide = 16384;
// The frame target's byte order (SDLRenderer makes its target in it): textures in it are drawn by
// SDL's fast paths (a row copy when opaque, its own blender otherwise) instead of a per-pixel
// conversion.
constexpr Uint32 kStorageFormat = SDL_PIXELFORMAT_BGRA32;

// RGBA rows converted for an update, reused so that repeated updates allocate nothing (main thread).
// Only small ones are kept: one big picture's rows would otherwise stay resident for good.
constexpr size_t kKeptScratchBytes = 256 * 1024;
std::vector<uint8_t>& conversionScratch() {
    static std::vector<uint8_t> scratch;
    return scratch;
}

unsigned long long nextContentId() {
    static unsigned long long last = 0;  // main thread
    return ++last;
}
}  // namespace

Texture2D::Texture2D() = default;

size_t Texture2D::RetainedScratchBytes() { return conversionScratch().capacity(); }

Texture2D::~Texture2D() {
    if (m_view) m_view->m_textures.erase(this);
    if (m_texture) SDL_DestroyTexture(m_texture);
}

void Texture2D::releaseDeviceTexture() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
    m_locked = false;
    m_readable = false;
    m_view = nullptr;
}

bool Texture2D::initWithImage(Image* image) {
    if (!image || !image->getData()) return false;
    return initWithData(image->getData(), image->getWidth(), image->getHeight());
}

bool Texture2D::initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& /*contentSize: always the pixel size here*/) {
    if (format != PixelFormat::RGBA8888 && format != PixelFormat::AUTO) return false;
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxTextureSide || pixelsHigh > kMaxTextureSide)
        return false;
    if (!data || dataLen < size_t(pixelsWide) * size_t(pixelsHigh) * 4) return false;
    return initWithData(data, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithData(const void* rgba, int pixelsWide, int pixelsHigh) {
    if (m_texture || !rgba) return false;  // a texture is initialised once
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxTextureSide || pixelsHigh > kMaxTextureSide)
        return false;
    GLView* view = GLView::getCurrent();
    if (!view || !view->getSDLRenderer()) {
        SDL_Log("Texture2D: no view to create a texture on");
        return false;
    }
    const size_t count = size_t(pixelsWide) * size_t(pixelsHigh);
    std::vector<uint8_t> converted;
    try {
        converted.resize(count * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool opaque = pixels::SwapRedBlue(rgba, converted.data(), count);
    // Static access: updates go straight into the texture; a streaming texture would keep a second
    // copy of every picture in memory for nothing, except where it is the texture's own memory
    // (then the renderer can read the pixels).
    const bool readable = view->texturePixelsReadable();
    SDL_Texture* texture =
        SDL_CreateTexture(view->getSDLRenderer(), kStorageFormat,
                          readable ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, pixelsWide, pixelsHigh);
    if (!texture) {
        SDL_Log("Texture2D: %dx%d failed (%s)", pixelsWide, pixelsHigh, SDL_GetError());
        return false;
    }
    if (SDL_UpdateTexture(texture, nullptr, converted.data(), pixelsWide * 4) != 0) {
        SDL_DestroyTexture(texture);
        return false;
    }
    m_opaque = opaque;
    m_contentId = nextContentId();
    m_streaming = readable;
    m_readable = readable;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    m_texture = texture;
    m_view = view;
    m_width = pixelsWide;
    m_height = pixelsHigh;
    view->m_textures.insert(this);
    Director::getInstance()->markDirty();  // a texture made again in place shows new pixels
    return true;
}

bool Texture2D::initStreaming(int pixelsWide, int pixelsHigh) {
    if (m_texture) return false;  // a texture is initialised once
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxTextureSide || pixelsHigh > kMaxTextureSide)
        return false;
    GLView* view = GLView::getCurrent();
    if (!view || !view->getSDLRenderer()) {
        SDL_Log("Texture2D: no view to create a texture on");
        return false;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(view->getSDLRenderer(), kStorageFormat, SDL_TEXTUREACCESS_STREAMING, pixelsWide, pixelsHigh);
    if (!texture) {
        SDL_Log("Texture2D: streaming %dx%d failed (%s)", pixelsWide, pixelsHigh, SDL_GetError());
        return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        SDL_DestroyTexture(texture);
        return false;
    }
    for (int y = 0; y < pixelsHigh; ++y) std::memset(static_cast<uint8_t*>(pixels) + size_t(y) * pitch, 0, size_t(pixelsWide) * 4);
    SDL_UnlockTexture(texture);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    m_texture = texture;
    m_view = view;
    m_width = pixelsWide;
    m_height = pixelsHigh;
    m_streaming = true;
    m_readable = view->texturePixelsReadable();
    m_opaque = false;
    m_contentId = nextContentId();
    view->m_textures.insert(this);
    Director::getInstance()->markDirty();
    return true;
}

bool Texture2D::initPlanar(int pixelsWide, int pixelsHigh) {
    if (m_texture) return false;  // a texture is initialised once
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxTextureSide || pixelsHigh > kMaxTextureSide ||
        (pixelsWide & 1) || (pixelsHigh & 1))
        return false;
    GLView* view = GLView::getCurrent();
    if (!view || !view->getSDLRenderer()) {
        SDL_Log("Texture2D: no view to create a texture on");
        return false;
    }
    // The renderer picks its conversion when the texture is made: the decoder's BT.601 (SDL would
    // take BT.709 for pictures this large).
    const SDL_YUV_CONVERSION_MODE mode = SDL_GetYUVConversionMode();
    SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601);
    SDL_Texture* texture =
        SDL_CreateTexture(view->getSDLRenderer(), SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, pixelsWide, pixelsHigh);
    SDL_SetYUVConversionMode(mode);
    if (!texture) {
        SDL_Log("Texture2D: planar %dx%d failed (%s)", pixelsWide, pixelsHigh, SDL_GetError());
        return false;
    }
    m_texture = texture;
    m_planar = true;
    m_width = pixelsWide;
    m_height = pixelsHigh;
    // Black: Y 16, U and V 128 (limited range).
    std::vector<uint8_t> luma, chroma;
    try {
        luma.assign(size_t(pixelsWide) * size_t(pixelsHigh), 16);
        chroma.assign(size_t(pixelsWide / 2) * size_t(pixelsHigh / 2), 128);
    } catch (const std::bad_alloc&) {
        SDL_DestroyTexture(texture);
        m_texture = nullptr;
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    m_view = view;
    view->m_textures.insert(this);
    if (!updatePlanar(luma.data(), pixelsWide, chroma.data(), pixelsWide / 2, chroma.data(), pixelsWide / 2))
        return false;
    m_updates = 0;
    return true;
}

bool Texture2D::updatePlanar(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v,
                             int vPitch) {
    if (!m_texture || !m_planar || !y || !u || !v || yPitch < 0 || uPitch < 0 || vPitch < 0) return false;
    if (SDL_UpdateYUVTexture(m_texture, nullptr, y, yPitch, u, uPitch, v, vPitch) != 0) return false;
    m_opaque = true;
    m_contentId = nextContentId();
    ++m_updates;
    Director::getInstance()->markDirty();
    return true;
}

const unsigned char* Texture2D::peekPixels(int* pitch) const {
    if (!m_texture || !m_readable || m_locked || !pitch) return nullptr;
    void* pixels = nullptr;
    if (SDL_LockTexture(m_texture, nullptr, &pixels, pitch) != 0) return nullptr;
    SDL_UnlockTexture(m_texture);  // nothing to upload: the memory is the texture's own
    return static_cast<const unsigned char*>(pixels);
}

void* Texture2D::lockPixels(int* pitch) {
    if (!m_texture || !m_streaming || m_locked || !pitch) return nullptr;
    void* pixels = nullptr;
    if (SDL_LockTexture(m_texture, nullptr, &pixels, pitch) != 0) return nullptr;
    m_locked = true;
    return pixels;
}

bool Texture2D::unlockPixels(bool opaque) {
    if (!m_texture || !m_locked) return false;
    SDL_UnlockTexture(m_texture);  // the upload, where the pixels were a buffer
    m_locked = false;
    m_opaque = opaque;
    m_contentId = nextContentId();
    ++m_updates;
    Director::getInstance()->markDirty();
    return true;
}

bool Texture2D::updateWithData(const void* rgba, int x, int y, int width, int height) {
    return updateWithData(rgba, PixelFormat::RGBA8888, x, y, width, height);
}

bool Texture2D::updateWithData(const void* data, PixelFormat format, int x, int y, int width, int height,
                               bool opaque) {
    if (!m_texture || m_locked || !data || width <= 0 || height <= 0) return false;
    if (format != PixelFormat::RGBA8888 && format != PixelFormat::BGRA8888) return false;
    if (x < 0 || y < 0 || x > m_width - width || y > m_height - height) return false;
    const size_t count = size_t(width) * size_t(height);
    const void* rows = data;
    if (format == PixelFormat::RGBA8888) {
        std::vector<uint8_t>& scratch = conversionScratch();
        try {
            if (scratch.size() < count * 4) scratch.resize(count * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        opaque = pixels::SwapRedBlue(data, scratch.data(), count);
        rows = scratch.data();
    } else if (!opaque) {
        opaque = pixels::AllOpaque(data, count);
    }
    const SDL_Rect rect{x, y, width, height};
    // Writes into the existing texture (glTexSubImage2D, or a copy into the software surface).
    const bool updated = SDL_UpdateTexture(m_texture, &rect, rows, width * 4) == 0;
    if (conversionScratch().capacity() > kKeptScratchBytes) std::vector<uint8_t>().swap(conversionScratch());
    if (!updated) return false;
    // A whole new picture is as opaque as it is; a part of one can only take opacity away.
    const bool whole = x == 0 && y == 0 && width == m_width && height == m_height;
    m_opaque = whole ? opaque : m_opaque && opaque;
    m_contentId = nextContentId();
    ++m_updates;
    // Every sprite showing this texture changes (a video frame arrives this way).
    Director::getInstance()->markDirty();
    return true;
}

void Texture2D::setAntiAliasTexParameters() {
    if (!m_texture) return;
    SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);
    m_contentId = nextContentId();  // its stretched copies look different
    Director::getInstance()->markDirty();
}

void Texture2D::setAliasTexParameters() {
    if (!m_texture) return;
    SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeNearest);
    m_contentId = nextContentId();  // its stretched copies look different
    Director::getInstance()->markDirty();
}

}  // namespace engine
