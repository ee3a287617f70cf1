// libFuzzer target: any bytes as a downloaded picture, through the remote image view's decoding
// (the size read from the header first, then the engine's image loading) and made into a texture
// as the view does. A picture that decodes must have its sides within the view's limit and exactly
// four bytes a pixel; the texture must have the picture's size.
#include <cstddef>
#include <cstdint>

#include "AnyImageView.h"
#include "Check.h"
#include "HeadlessScene.h"
#include "render/Image.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessScene();
    if (size > 0x7fffffff) return 0;
    int probedW = 0, probedH = 0;
    const bool probed = engine::Image::probeImageSize(data, size, &probedW, &probedH);
    engine::Image* image = AnyImageView::DecodeRemotePicture(reinterpret_cast<const char*>(data), int(size));
    if (!image) return 0;
    const int w = image->getWidth(), h = image->getHeight();
    fuzz::Check(probed && w == probedW && h == probedH);
    fuzz::Check(w > 0 && h > 0 && w <= AnyImageView::kMaxRemoteSide && h <= AnyImageView::kMaxRemoteSide);
    fuzz::Check(image->getDataLen() == size_t(w) * size_t(h) * 4);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    if (engine::Texture2D* texture = cache->addImage(image, "http://fuzz/picture.png")) {
        fuzz::Check(texture->getPixelsWide() == w && texture->getPixelsHigh() == h);
        cache->removeTextureForKey("http://fuzz/picture.png");
    }
    image->release();
    return 0;
}
