// libFuzzer target: any bytes as a downloaded picture, decoded by the engine's image loading and
// made into a texture as the remote image view does. A picture that decodes must have its sides
// within the limit and exactly four bytes a pixel; the texture must have the picture's size.
#include <cstddef>
#include <cstdint>

#include "Check.h"
#include "HeadlessScene.h"
#include "render/Image.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessScene();
    engine::Image image;
    if (!image.initWithImageData(data, size)) {
        fuzz::Check(image.getDataLen() == 0);
        return 0;
    }
    const int w = image.getWidth(), h = image.getHeight();
    fuzz::Check(w > 0 && h > 0 && w <= engine::Image::kMaxSide && h <= engine::Image::kMaxSide);
    fuzz::Check(image.getDataLen() == size_t(w) * size_t(h) * 4);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    if (engine::Texture2D* texture = cache->addImage(&image, "http://fuzz/picture.png")) {
        fuzz::Check(texture->getPixelsWide() == w && texture->getPixelsHigh() == h);
        cache->removeTextureForKey("http://fuzz/picture.png");
    }
    return 0;
}
