// A decoded picture in memory: RGBA8888, rows top-down. Decoding (PNG and JPEG only) needs no view
// and may run on any thread; one Image is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace engine {

class Image : public Ref {
public:
    static Image* create();  // empty image, autoreleased

    // A file found through the resource search paths (or an absolute path).
    bool initWithImageFile(const std::string& path);
    // Encoded PNG or JPEG bytes. Fails on an empty, truncated or other buffer.
    bool initWithImageData(const unsigned char* data, size_t length);
    // Width and height from a PNG or JPEG header, without decoding; false for any other format or
    // a header that cannot be read.
    static bool probeImageSize(const unsigned char* data, size_t length, int* width, int* height);
    // Raw RGBA8888 pixels, rows top-down, width * height * 4 bytes (copied).
    bool initWithRawData(const unsigned char* rgba, int width, int height);

    const unsigned char* getData() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    size_t getDataLen() const { return m_pixels.size(); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // The resolved path of the file it was read from (empty for memory images).
    const std::string& getFilePath() const { return m_filePath; }

    // Writes the image as PNG.
    bool saveToFile(const std::string& path) const;

    // Largest side accepted from a file or buffer; bigger pictures are refused rather than allocated.
    static constexpr int kMaxSide = 8192;

    Image() = default;

private:
    bool initWithSurface(void* surface);  // SDL_Surface*, takes ownership

    std::vector<unsigned char> m_pixels;
    int m_width = 0;
    int m_height = 0;
    std::string m_filePath;
};

}  // namespace engine
