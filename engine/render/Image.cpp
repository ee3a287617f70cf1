#include "render/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <new>

#include "app/FileUtils.h"

namespace engine {

namespace {
void ensureImageLoaders() {
    // Loaders are set up once; IMG_Init is reference counted and cheap after the first call.
    static const int loaded = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    (void)loaded;
}
uint32_t readBigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Width and height from a PNG or JPEG header, so that a huge picture is refused before the decoder
// allocates it; *decode is the decoder to use. False when the format is neither.
using Decoder = SDL_Surface* (*)(SDL_RWops*);
bool probeSize(const unsigned char* data, size_t length, uint32_t& width, uint32_t& height, Decoder* decode) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 24 && SDL_memcmp(data, kPng, 8) == 0 && SDL_memcmp(data + 12, "IHDR", 4) == 0) {
        width = readBigEndian(data + 16, 4);
        height = readBigEndian(data + 20, 4);
        *decode = IMG_LoadPNG_RW;
        return true;
    }
    if (length >= 4 && data[0] == 0xff && data[1] == 0xd8) {
        // Markers are found the way the JPEG decoder finds them: bytes up to the next 0xff are
        // skipped, fill bytes too, and 0xff 0x00 is data, not a marker. A probe that walked the
        // segments any other way could take a frame header the decoder never reads, and the size
        // check would be passed by a picture of another size.
        size_t pos = 2;
        for (;;) {
            while (pos < length && data[pos] != 0xff) ++pos;
            while (pos < length && data[pos] == 0xff) ++pos;
            if (pos >= length) return false;
            const unsigned char marker = data[pos++];
            if (marker == 0x00) continue;  // a stuffed byte
            if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;
            if (marker == 0xd9 || marker == 0xda) return false;  // the end, or scan data before any frame header
            if (pos + 2 > length) return false;
            const size_t segment = readBigEndian(data + pos, 2);
            if (segment < 2) return false;
            const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                                      marker != 0xcc;
            if (startOfFrame) {
                if (pos + 7 > length) return false;
                height = readBigEndian(data + pos + 3, 2);
                width = readBigEndian(data + pos + 5, 2);
                *decode = IMG_LoadJPG_RW;
                return true;
            }
            pos += segment;
        }
    }
    return false;
}
}  // namespace

bool Image::probeImageSize(const unsigned char* data, size_t length, int* width, int* height) {
    uint32_t w = 0, h = 0;
    Decoder decode = nullptr;
    if (!data || !width || !height || !probeSize(data, length, w, h, &decode) || w > uint32_t(INT32_MAX) ||
        h > uint32_t(INT32_MAX))
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

Image* Image::create() {
    Image* image = new (std::nothrow) Image();
    if (image) image->autorelease();
    return image;
}

bool Image::initWithImageFile(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) return false;
    const std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (!initWithImageData(bytes.data(), bytes.size())) return false;
    m_filePath = fullPath;
    return true;
}

bool Image::initWithImageData(const unsigned char* data, size_t length) {
    if (!data || length == 0 || length > size_t(INT32_MAX)) return false;
    // Only PNG and JPEG: every other format SDL2_image knows (BMP, GIF, SVG, ...) would be decoded,
    // at whatever size it declares, before its size could be checked, and pictures come from
    // servers.
    uint32_t probedWidth = 0, probedHeight = 0;
    Decoder decode = nullptr;
    if (!probeSize(data, length, probedWidth, probedHeight, &decode) || probedWidth == 0 || probedHeight == 0 ||
        probedWidth > uint32_t(kMaxSide) || probedHeight > uint32_t(kMaxSide))
        return false;
    ensureImageLoaders();
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(length));
    if (!rw) return false;
    // That format's own decoder: the generic one would still try every format whose mark it finds
    // (an SVG tag inside a JPEG, for one).
    SDL_Surface* surface = decode(rw);
    SDL_RWclose(rw);
    if (!surface) return false;
    // What was checked is what was decoded, or nothing is.
    if (uint32_t(surface->w) != probedWidth || uint32_t(surface->h) != probedHeight) {
        SDL_FreeSurface(surface);
        return false;
    }
    m_filePath.clear();
    return initWithSurface(surface);
}

bool Image::initWithRawData(const unsigned char* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    m_pixels.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
    m_width = width;
    m_height = height;
    m_filePath.clear();
    return true;
}

bool Image::initWithSurface(void* surfacePtr) {
    SDL_Surface* surface = static_cast<SDL_Surface*>(surfacePtr);
    if (surface->w <= 0 || surface->h <= 0 || surface->w > kMaxSide || surface->h > kMaxSide) {
        SDL_FreeSurface(surface);
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return false;
    const size_t rowBytes = size_t(rgba->w) * 4;
    std::vector<unsigned char> pixels(rowBytes * size_t(rgba->h));
    SDL_LockSurface(rgba);
    const auto* src = static_cast<const unsigned char*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y)
        SDL_memcpy(pixels.data() + rowBytes * size_t(y), src + size_t(y) * size_t(rgba->pitch), rowBytes);
    SDL_UnlockSurface(rgba);
    m_width = rgba->w;
    m_height = rgba->h;
    m_pixels.swap(pixels);
    SDL_FreeSurface(rgba);
    return true;
}

bool Image::saveToFile(const std::string& path) const {
    if (m_pixels.empty() || path.empty()) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(m_pixels.data()), m_width,
                                                              m_height, 32, m_width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
