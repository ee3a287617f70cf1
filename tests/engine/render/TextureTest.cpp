/*
 * Tests creating textures, updating parts of them and losing them with the view. Where the pixels
 * matter, the texture is drawn without scaling into a cleared frame and the frame is read back,
 * which checks the upload and the drawing together. Texture rows count from the top while frame
 * reads count from the bottom, so expected rows are flipped. Textures made here are owned by the
 * test and end with a release.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/SDLRenderer.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;
using rendertest::near;

namespace {

class TextureTest : public rendertest::RenderTest {
protected:
    // The texture drawn 1:1 with its top-left pixel at world (0, h-1).
    Frame drawOneToOne(Texture2D* t) {
        // Clearing to opaque black means that whatever the texture does not cover matches neither
        // the white nor the blue filter used on the result.
        renderer()->beginFrame(Color4B(0, 0, 0, 255));
        renderer()->drawTexture(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())),
                                t->getContentSize(), AffineTransform::IDENTITY, Color4B(255, 255, 255, 255));
        renderer()->endFrame();
        return readFrame();
    }
};

TEST_F(TextureTest, SubImageUpdateChangesOnlyItsRectangleInPlace) {
    Texture2D* t = rendertest::solidTexture(64, 32, Color4B(0, 0, 255, 255));
    ASSERT_NE(t, nullptr);
    SDL_Texture* before = t->getSDLTexture();
    // 8x4 white block at texture pixel (10, 20), origin top left.
    std::vector<uint8_t> white(8 * 4 * 4, 255);
    ASSERT_TRUE(t->updateWithData(white.data(), 10, 20, 8, 4));
    // The same SDL texture handle shows that the update wrote into the existing texture instead of
    // making a new one. The count of 1 shows that creating the texture is not counted as an
    // update.
    EXPECT_EQ(t->getSDLTexture(), before);
    EXPECT_EQ(t->getUpdateCount(), 1u);
    Frame f = drawOneToOne(t);
    const auto whiteRegion = f.find([](const Color4B& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_EQ(whiteRegion.count, 8 * 4);
    // Texture rows 20..23 are world rows 31-20 .. 31-23.
    EXPECT_EQ(whiteRegion.minX, 10);
    // Bounds are inclusive, so 8 columns starting at 10 end at 17.
    EXPECT_EQ(whiteRegion.maxX, 17);
    EXPECT_EQ(whiteRegion.minY, 8);
    EXPECT_EQ(whiteRegion.maxY, 11);
    const auto blue = f.find([](const Color4B& c) { return c.b > 200 && c.r < 50; });
    // 2048 pixels less the 32 white ones leaves 2016 blue, so nothing outside the rectangle
    // changed.
    EXPECT_EQ(blue.count, 64 * 32 - 8 * 4);
    t->release();
}

TEST_F(TextureTest, FullFrameUpdateOfAVideoSizedTexture) {
    std::vector<uint8_t> zeros(size_t(1280) * 720 * 4, 0);
    Texture2D* t = new Texture2D();
    ASSERT_TRUE(t->initWithData(zeros.data(), zeros.size(), Texture2D::PixelFormat::RGBA8888, 1280, 720,
                                Size(1280, 720)));
    // Transparent black at first: the clear colour shows through.
    renderer()->beginFrame(Color4B(0, 255, 0, 255));
    renderer()->drawTexture(t, Rect(0, 0, 1280, 720), Size(1280, 720), AffineTransform::IDENTITY,
                            Color4B(255, 255, 255, 255));
    renderer()->endFrame();
    EXPECT_TRUE(near(readFrame().at(640, 360), Color4B(0, 255, 0, 255)));

    std::vector<uint8_t> frame(zeros.size());
    // Steps one RGBA pixel at a time. Green and blue stay 0, which gives an opaque (200, 0, 0).
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 200;
        frame[i + 3] = 255;
    }
    ASSERT_TRUE(t->updateWithData(frame.data(), 0, 0, 1280, 720));
    // The whole picture's converted rows are not kept after the update (3.7 MB for good otherwise);
    // a small update's are, for the next one.
    EXPECT_LE(Texture2D::RetainedScratchBytes(), size_t(256) * 1024);
    // This update needs 64 x 32 x 4 = 8192 bytes, far below the 262144 byte limit, so its rows are
    // expected to stay. The full picture needs 3686400 and must not. It rewrites the same colour,
    // so the corner checks below still hold.
    ASSERT_TRUE(t->updateWithData(frame.data(), 0, 0, 64, 32));
    EXPECT_GE(Texture2D::RetainedScratchBytes(), size_t(64) * 32 * 4);
    EXPECT_LE(Texture2D::RetainedScratchBytes(), size_t(256) * 1024);
    Frame f = drawOneToOne(t);
    EXPECT_TRUE(near(f.at(0, 0), Color4B(200, 0, 0, 255)));
    EXPECT_TRUE(near(f.at(1279, 719), Color4B(200, 0, 0, 255)));
    t->release();
}

TEST_F(TextureTest, RefusesUpdatesOutsideTheTexture) {
    Texture2D* t = rendertest::solidTexture(16, 16, Color4B(0, 0, 0, 255));
    // 32 x 32 pixels cover the largest rectangle in the table, so a refusal is due to the
    // rectangle and not to a short buffer.
    std::vector<uint8_t> px(32 * 32 * 4, 255);
    struct Case {
        int x, y, w, h;
        bool ok;
    };
    // The accepted cases touch the far edge exactly, such as 15 + 1 = 16, while 1 + 16 = 17 is one
    // too many. An empty width is refused as well. In the last case x + w does not fit in an int,
    // so a bounds check that adds them directly could overflow and let it through.
    const Case cases[] = {{0, 0, 16, 16, true}, {15, 15, 1, 1, true}, {1, 0, 16, 16, false},
                          {0, 1, 16, 16, false}, {-1, 0, 2, 2, false}, {0, 0, 0, 4, false},
                          {8, 8, 32, 32, false}, {0x7fffffff, 0, 2, 2, false}};
    for (const Case& c : cases) EXPECT_EQ(t->updateWithData(px.data(), c.x, c.y, c.w, c.h), c.ok) << c.x << "," << c.y;
    EXPECT_FALSE(t->updateWithData(nullptr, 0, 0, 1, 1));
    t->release();
}

TEST_F(TextureTest, RefusesBadInitialisation) {
    std::vector<uint8_t> px(16, 255);
    Texture2D* t = new Texture2D();
    // 4 x 4 pixels need 64 bytes and the buffer has 16.
    EXPECT_FALSE(t->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4)))
        << "buffer shorter than w*h*4";
    EXPECT_FALSE(t->initWithData(px.data(), px.size(), Texture2D::PixelFormat::BGRA8888, 2, 2, Size(2, 2)));
    EXPECT_FALSE(t->initWithData(px.data(), 0, -2));
    EXPECT_FALSE(t->initWithImage(nullptr));
    // The same object is used after several refusals, so a failed initialisation must leave it
    // able to succeed later. Once it has succeeded, a further attempt is refused.
    EXPECT_TRUE(t->initWithData(px.data(), 2, 2));
    EXPECT_EQ(t->getContentSize(), Size(2, 2));
    EXPECT_FALSE(t->initWithData(px.data(), 2, 2)) << "initialised once";
    t->release();

    Image* image = Image::create();
    ASSERT_TRUE(image->initWithRawData(px.data(), 2, 2));
    Texture2D* fromImage = new Texture2D();
    EXPECT_TRUE(fromImage->initWithImage(image));
    EXPECT_EQ(fromImage->getPixelsWide(), 2);
    fromImage->release();
}

TEST_F(TextureTest, NeedsAViewAndLosesItsPixelsWhenTheViewEnds) {
    Texture2D* t = rendertest::solidTexture(4, 4, Color4B(255, 0, 0, 255));
    ASSERT_NE(t->getSDLTexture(), nullptr);
    // The texture object outlives the view because the test still holds its reference, but its SDL
    // texture is gone, so later updates have to fail rather than use the old handle.
    m_view->end();
    EXPECT_EQ(t->getSDLTexture(), nullptr);
    std::vector<uint8_t> px(4 * 4 * 4, 0);
    EXPECT_FALSE(t->updateWithData(px.data(), 0, 0, 4, 4));
    Texture2D* orphan = new Texture2D();
    EXPECT_FALSE(orphan->initWithData(px.data(), 4, 4));
    // A texture that failed to initialise still carries its creator's reference and is released
    // like any other.
    orphan->release();
    t->release();  // must not touch the destroyed renderer
}

}  // namespace
