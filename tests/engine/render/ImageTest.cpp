#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "app/FileUtils.h"
#include "base/Ref.h"
#include "render/Image.h"

using namespace engine;

namespace {

// A w x h picture, left half red and right half blue, encoded by SDL2_image.
std::vector<unsigned char> encode(int w, int h, bool jpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = static_cast<unsigned char*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = x < w / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = x < w / 2 ? 0 : 255;
            p[3] = 255;
        }
    std::vector<unsigned char> out(size_t(w) * size_t(h) * 8 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), int(out.size()));
    const int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 0, 95) : IMG_SavePNG_RW(s, rw, 0);
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (rc != 0 || size <= 0) return {};
    out.resize(size_t(size));
    return out;
}

TEST(Image, DecodesFromMemory) {
    for (bool jpeg : {false, true}) {
        const std::vector<unsigned char> bytes = encode(32, 16, jpeg);
        ASSERT_FALSE(bytes.empty());
        Image* image = Image::create();
        ASSERT_TRUE(image->initWithImageData(bytes.data(), bytes.size())) << (jpeg ? "jpeg" : "png");
        EXPECT_EQ(image->getWidth(), 32);
        EXPECT_EQ(image->getHeight(), 16);
        EXPECT_EQ(image->getDataLen(), size_t(32 * 16 * 4));
        const unsigned char* left = image->getData() + (8 * 32 + 2) * 4;
        const unsigned char* right = image->getData() + (8 * 32 + 29) * 4;
        EXPECT_GT(left[0], 230);
        EXPECT_LT(left[2], 30);
        EXPECT_GT(right[2], 230);
        EXPECT_EQ(right[3], 255);
    }
    AutoreleasePool::getInstance()->clear();
}

TEST(Image, RefusesBrokenOrHugeInput) {
    std::vector<unsigned char> png = encode(8, 8, false);
    Image image;
    EXPECT_FALSE(image.initWithImageData(nullptr, 10));
    EXPECT_FALSE(image.initWithImageData(png.data(), 0));
    const unsigned char garbage[] = "this is not a picture at all";
    EXPECT_FALSE(image.initWithImageData(garbage, sizeof garbage));
    EXPECT_FALSE(image.initWithImageData(png.data(), png.size() / 2)) << "truncated";
    // A header announcing 100000 x 100000 pixels is refused before anything is allocated.
    std::vector<unsigned char> huge = png;
    const unsigned char side[4] = {0x00, 0x01, 0x86, 0xa0};
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    EXPECT_FALSE(image.initWithImageData(huge.data(), huge.size()));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_FALSE(image.initWithRawData(png.data(), 0, 4));
}

// Pictures come from servers: a format whose size cannot be checked before it is decoded (SDL2_image
// would decode BMP, GIF, SVG and more at the size they declare) is refused, however small.
TEST(Image, DecodesOnlyPngAndJpeg) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    std::vector<unsigned char> bmp(8 * 8 * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(bmp.data(), int(bmp.size()));
    ASSERT_EQ(SDL_SaveBMP_RW(surface, rw, 0), 0);
    bmp.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {{"bmp", bmp}, {"svg", std::vector<unsigned char>(svg.begin(), svg.end())}};
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(image.initWithImageData(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(image.getData(), nullptr) << c.what;
    }
    const std::vector<unsigned char> png = encode(8, 8, false), jpeg = encode(8, 8, true);
    Image image;
    EXPECT_TRUE(image.initWithImageData(png.data(), png.size()));
    EXPECT_TRUE(image.initWithImageData(jpeg.data(), jpeg.size()));
}

TEST(Image, LoadsFilesThroughTheSearchPaths) {
    const std::string dir = rendertest::tempPath("render_image_search");
    FileUtils* files = FileUtils::getInstance();
    ASSERT_TRUE(files->createDirectory(dir + "/pics"));
    const std::vector<unsigned char> png = encode(4, 2, false);
    ASSERT_TRUE(files->writeDataToFile(dir + "/pics/two.png", png.data(), png.size()));
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir, true);
    Image image;
    EXPECT_TRUE(image.initWithImageFile("pics/two.png"));
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_EQ(image.getFilePath(), dir + "/pics/two.png");
    EXPECT_FALSE(image.initWithImageFile("pics/missing.png"));
    files->setSearchPaths(saved);
    std::filesystem::remove_all(dir);
}

TEST(Image, SavesAsPngAndReadsBack) {
    const unsigned char px[8] = {1, 2, 3, 255, 250, 251, 252, 128};
    Image image;
    ASSERT_TRUE(image.initWithRawData(px, 2, 1));
    const std::string path = rendertest::tempPath("render_image_save.png");
    ASSERT_TRUE(image.saveToFile(path));
    Image back;
    ASSERT_TRUE(back.initWithImageFile(path));
    ASSERT_EQ(back.getDataLen(), sizeof px);
    EXPECT_TRUE(std::equal(px, px + 8, back.getData()));
    std::remove(path.c_str());
}

}  // namespace

// The size check must read the frame header the decoder reads: 0xff 0x00 is data, not a marker,
// so a probe that took it for a segment would jump over the real header to a decoy declaring 8 x 8
// (found by fuzzing: the decoded picture then had another size than the one checked).
TEST(Image, SizeIsReadWhereTheDecoderReadsIt) {
    const std::vector<unsigned char> real = encode(64, 48, true);
    ASSERT_GT(real.size(), 4u);
    std::vector<unsigned char> bytes = {0xff, 0xd8, 0xff, 0x00};
    const size_t skipped = real.size() - 2;  // a segment length here would jump right to the decoy
    bytes.push_back(static_cast<unsigned char>(skipped >> 8));
    bytes.push_back(static_cast<unsigned char>(skipped & 0xff));
    bytes.insert(bytes.end(), real.begin() + 2, real.end() - 2);  // the real picture, without SOI and EOI
    const unsigned char decoy[] = {0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,
                                   0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    bytes.insert(bytes.end(), decoy, decoy + sizeof decoy);
    bytes.push_back(0xff);
    bytes.push_back(0xd9);
    int w = 0, h = 0;
    ASSERT_TRUE(Image::probeImageSize(bytes.data(), bytes.size(), &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    Image image;
    if (image.initWithImageData(bytes.data(), bytes.size())) {
        EXPECT_EQ(image.getWidth(), w) << "decoded at another size than the one checked";
        EXPECT_EQ(image.getHeight(), h);
    }
}
