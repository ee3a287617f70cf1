/*
 * Draws frames through a view's renderer and checks what comes back: points converted between
 * window and design space, pixels read from the renderer, and screenshots loaded again from disk.
 * Headless tests need no video driver, while the window tests ask SDL for its dummy driver and
 * skip themselves when no window can be made. Two helpers build one mixed scene and photograph it
 * through the director, so that a headless frame can be the reference for frames drawn through
 * windows. Design space has y pointing up and window space has y pointing down, and rows of raw
 * pixels run top-down. The director and the current view are shared by the whole process, so each
 * test has to undo what it set up.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "RenderFixture.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/LayerColor.h"
#include "render/GLView.h"
#include "render/Image.h"
#include "render/SDLRenderer.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;

namespace {

// One window point in a frame of the given size and the design point it must become. Window y
// counts down from the top and design y counts up from the bottom, so window y 0 pairs with design
// y 720.
struct FitCase {
    int frameW, frameH;
    float windowX, windowY;
    float designX, designY;
};

class GLViewFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(GLViewFit, WindowPointMapsToDesignPoint) {
    const FitCase& c = GetParam();
    GLView* view = GLView::createHeadless(c.frameW, c.frameH);
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    // In a 1920x1080 frame the point (300, 150) gives x = 300 * 1280 / 1920 = 200 and y = 720 -
    // 150 * 720 / 1080 = 620.
    const Vec2 p = view->convertWindowToDesign(c.windowX, c.windowY);
    EXPECT_NEAR(p.x, c.designX, 1e-3);
    EXPECT_NEAR(p.y, c.designY, 1e-3);
    // The way back starts from the converted point, not the expected one, so the rounding of both
    // conversions adds up; hence the looser tolerance.
    const Vec2 back = view->convertDesignToWindow(p.x, p.y);
    EXPECT_NEAR(back.x, c.windowX, 1e-2);
    EXPECT_NEAR(back.y, c.windowY, 1e-2);
    // The frame keeps the size it was created with. EXACT_FIT stretches each axis, so the whole
    // design area stays visible whatever the frame's shape.
    EXPECT_EQ(view->getFrameSize(), Size(float(c.frameW), float(c.frameH)));
    EXPECT_EQ(view->getVisibleSize(), Size(1280, 720));
    view->end();
    AutoreleasePool::getInstance()->clear();
}

// The 800x600 case shows the two axes at work apart: x is 400 * 1280 / 800 = 640, a factor of 1.6,
// and y is 720 - 150 * 720 / 600 = 540, a factor of 1.2.
INSTANTIATE_TEST_SUITE_P(ExactFit, GLViewFit,
                         ::testing::Values(
                             // Full HD: uniform 1.5x, y flipped.
                             FitCase{1920, 1080, 0, 0, 0, 720}, FitCase{1920, 1080, 1920, 1080, 1280, 0},
                             FitCase{1920, 1080, 960, 540, 640, 360}, FitCase{1920, 1080, 300, 150, 200, 620},
                             // Other aspect ratio: each axis on its own, no borders.
                             FitCase{1280, 1024, 640, 512, 640, 360}, FitCase{1280, 1024, 1280, 0, 1280, 720},
                             FitCase{800, 600, 400, 150, 640, 540},
                             // Same size as the design: only the flip.
                             FitCase{1280, 720, 10, 20, 10, 700}));

TEST(GLViewHeadless, NeedsNoVideoDriver) {
    // Video is shut down first, in case an earlier test started it; only then does the check for 0
    // below prove that the headless view did not bring it up.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GLView* view = GLView::createHeadless(640, 360);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isHeadless());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // Frames are drawn at design resolution even when the frame is smaller.
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    view->getRenderer()->beginFrame(Color4B(0, 0, 255, 255));
    view->getRenderer()->endFrame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // readPixels sizes the buffer and fills in both dimensions itself. They must be those of the
    // design, not the 640x360 of the frame.
    ASSERT_TRUE(view->getRenderer()->readPixels(rgba, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Pixels are four bytes in the order red, green, blue, alpha, so byte 2 is the blue of the
    // first pixel, which comes from the clear colour.
    EXPECT_EQ(rgba[2], 255);
    view->end();
    // end() gives up the renderer and the place as current view at once, while the view object can
    // still be asked. A test that forgot end() would leave a current view to the next one.
    EXPECT_EQ(view->getRenderer(), nullptr);
    EXPECT_EQ(GLView::getCurrent(), nullptr);
    AutoreleasePool::getInstance()->clear();
}

// A zero, a negative and an oversized dimension each give null; no size is clamped to something
// usable.
TEST(GLViewHeadless, RefusesImpossibleSizes) {
    EXPECT_EQ(GLView::createHeadless(0, 720), nullptr);
    EXPECT_EQ(GLView::createHeadless(1280, -1), nullptr);
    EXPECT_EQ(GLView::createHeadless(100000, 720), nullptr);
}

TEST(GLViewWindow, DrawsAtDesignResolutionOnTheDummyDriver) {
    // The dummy driver gives a real window and renderer without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The window is larger than the design size on purpose, so the frame goes through the design
    // target and can still be read after endFrame.
    GLView* view = GLView::createWithRect("render test", 1920, 1080);
    if (!view) GTEST_SKIP() << "no video driver: " << SDL_GetError();
    // This reference keeps the view valid until the release that follows end().
    view->retain();
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    EXPECT_FALSE(view->isHeadless());
    EXPECT_EQ(view->getFrameSize(), Size(1920, 1080));
    Renderer* r = view->getRenderer();
    r->beginFrame(Color4B(0, 0, 0, 255));
    r->drawSolidRect(Size(100, 100), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    r->endFrame();
    Frame f;
    ASSERT_TRUE(r->readPixels(f.rgba, f.width, f.height));
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    const auto red = f.find(rendertest::isRed);
    // The rectangle must cover 100x100 pixels. Drawn at the window's scale of 1.5 it would cover
    // 150x150, which is 22500.
    EXPECT_EQ(red.count, 100 * 100);
    // A region counts y from the bottom like design space, so a rectangle at the origin spans 0 to
    // 99 on both axes.
    EXPECT_EQ(red.minX, 0);
    EXPECT_EQ(red.maxY, 99);
    view->end();
    view->release();
    AutoreleasePool::getInstance()->clear();
}

// Adds nothing to the base fixture but a suite name. Its tests count on the base for a view whose
// frame and design size are both 1280x720.
class GLViewShot : public rendertest::RenderTest {};

TEST_F(GLViewShot, ScreenshotIsTheLastFrameAtDesignResolution) {
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->drawSolidRect(Size(10, 10), AffineTransform::IDENTITY, Color4B(0, 255, 0, 255));
    renderer()->endFrame();
    const std::string path = rendertest::tempPath("render_shot.png");
    ASSERT_TRUE(m_view->saveScreenshot(path));
    Image* image = Image::create();
    ASSERT_TRUE(image->initWithImageFile(path));
    EXPECT_EQ(image->getWidth(), 1280);
    EXPECT_EQ(image->getHeight(), 720);
    // Bottom-left 10x10 is green; the rows of the file run top-down.
    const unsigned char* bottomLeft = image->getData() + size_t(719) * 1280 * 4;
    // Row 719 is the last of 720, so the offset 719 * 1280 * 4 = 3681280 leads to the first pixel
    // of the bottom row.
    EXPECT_EQ(bottomLeft[1], 255);
    EXPECT_EQ(bottomLeft[0], 0);
    const unsigned char* topLeft = image->getData();
    // Without this check on the opposite corner, a picture that is green all over would pass.
    EXPECT_EQ(topLeft[1], 0);
    std::remove(path.c_str());
    EXPECT_FALSE(m_view->saveScreenshot(""));
}

TEST_F(GLViewShot, DesignSizeChangesTheFrameSize) {
    m_view->setDesignResolutionSize(640, 480, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(m_view->getDesignResolutionSize(), Size(640, 480));
    // The new size shows in the pixels only once a frame has been drawn with it, so an empty frame
    // comes before the read.
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->endFrame();
    Frame f = readFrame();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    // Frame 1280x720 now maps onto 640x480.
    const Vec2 p = m_view->convertWindowToDesign(1280, 0);
    // The top right corner of the window is the top right of the design area: x = 1280 * 640 /
    // 1280 = 640 and y = 480 - 0 = 480.
    EXPECT_FLOAT_EQ(p.x, 640);
    EXPECT_FLOAT_EQ(p.y, 480);
    // Nonsense sizes are ignored.
    m_view->setDesignResolutionSize(0, 480, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(m_view->getDesignResolutionSize(), Size(640, 480));
}

TEST(GLViewDirector, TheDirectorDrawsTheRunningSceneIntoTheHeadlessView) {
    GLView* view = GLView::createHeadless(1920, 1080);
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    EXPECT_EQ(director->getVisibleSize(), Size(1280, 720));
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
    layer->setPosition(50, 60);
    scene->addChild(layer);
    director->runWithScene(scene);
    // The count is taken before the first pass of the loop, so that only frames drawn for this
    // scene are measured.
    const unsigned framesBefore = static_cast<SDLRenderer*>(view->getRenderer())->getFrameCount();
    director->mainLoop(1.0f / 60);
    // Two passes leave room for the scene switch; the check below asks for just one drawn frame.
    director->mainLoop(1.0f / 60);
    EXPECT_GE(static_cast<SDLRenderer*>(view->getRenderer())->getFrameCount(), framesBefore + 1);
    Frame f;
    ASSERT_TRUE(view->getRenderer()->readPixels(f.rgba, f.width, f.height));
    const auto red = f.find(rendertest::isRed);
    EXPECT_EQ(red.count, 100 * 100);
    // The layer is placed by its lower left corner in design units, and the 1920x1080 frame must
    // not scale that position.
    EXPECT_EQ(red.minX, 50);
    EXPECT_EQ(red.minY, 60);
    director->setOpenGLView(nullptr);
    // end() only asks the director to stop; the pass of the loop after it carries that out, so the
    // two calls belong together.
    director->end();
    director->mainLoop(1.0f / 60);
}

}  // namespace

// A window of the design size is drawn into as it is (no design target): a frame's pixels can be
// read until it is presented, then only a kept copy has them; a screenshot draws what the window
// shows again and keeps it. Other sizes go through the design target and read back at any time.
// Whichever way, the scene's pixels are those of the headless frame.
namespace {

// A scene with an opaque picture, translucent pictures stretched and 1:1, fills and a clear.
Scene* MakeMixedScene() {
    Scene* scene = Scene::create();
    // 96x64 pixels of four bytes. The loop steps by whole pixels, so i is always the offset of a
    // red byte.
    std::vector<uint8_t> px(size_t(96) * 64 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(i * 7);
        px[i + 1] = uint8_t(i / 5);
        px[i + 2] = uint8_t(255 - i % 251);
        // Alpha runs from 30 to 229 and starts over every 200 pixels. No pixel is fully clear or
        // fully opaque, so each one has to be blended.
        px[i + 3] = uint8_t(30 + (i / 4) % 200);
    }
    Texture2D* translucent = rendertest::textureFrom(px, 96, 64);
    Texture2D* opaque = rendertest::solidTexture(64, 48, Color4B(30, 140, 220, 255));
    LayerColor* back = LayerColor::create(Color4B(40, 60, 80, 255), 1280, 720);
    scene->addChild(back);
    for (int k = 0; k < 3; ++k) {
        // The three pictures are translucent at 1:1, opaque at 1:1 and translucent stretched, the
        // last one from 96x64 to 240x112.
        Sprite* s = Sprite::createWithTexture(k == 1 ? opaque : translucent);
        s->setPosition(Vec2(200.0f + 300 * k, 300.0f + 40 * k));
        if (k == 2) s->setScale(2.5f, 1.75f);
        scene->addChild(s);
    }
    LayerColor* veil = LayerColor::create(Color4B(250, 250, 0, 100), 400, 200);
    veil->setPosition(100, 100);
    scene->addChild(veil);
    // The sprites hold their own references, so the ones taken with the textures can be given back
    // before the scene is drawn.
    translucent->release();
    opaque->release();
    return scene;
}

// The frame the director draws of MakeMixedScene on `view`, read back through a screenshot.
std::vector<uint8_t> ShotOfMixedScene(GLView* view, const std::string& name) {
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    director->runWithScene(MakeMixedScene());
    director->mainLoop(1.0f / 60);
    director->mainLoop(1.0f / 60);
    const std::string path = rendertest::tempPath(name);
    std::vector<uint8_t> rgba;
    // If saving, loading or the size check fails, the result stays empty; callers learn of the
    // failure by comparing sizes.
    if (view->saveScreenshot(path)) {
        Image* image = Image::create();
        if (image->initWithImageFile(path) && image->getWidth() == 1280 && image->getHeight() == 720)
            rgba.assign(image->getData(), image->getData() + size_t(1280) * 720 * 4);
    }
    std::remove(path.c_str());
    // The director ends while it still has the view, so the scene is let go before the caller ends
    // that view. The view is then detached, which lets the next call start the director again with
    // another one.
    director->end();
    director->mainLoop(1.0f / 60);
    director->setOpenGLView(nullptr);
    AutoreleasePool::getInstance()->clear();
    return rgba;
}

TEST(GLViewWindow, AWindowOfTheDesignSizeIsDrawnIntoAndReadBeforeItsPresent) {
    // The last argument 0 leaves an already set driver alone, so the environment can choose
    // another one for the run.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    GLView* view = GLView::createWithRect("render test", 1280, 720);
    if (!view) GTEST_SKIP() << "no video driver: " << SDL_GetError();
    view->retain();
    auto* r = static_cast<SDLRenderer*>(view->getRenderer());
    // No design size has been set here: a new view starts with 1280x720, which this window
    // matches.
    EXPECT_TRUE(r->drawsIntoWindow());
    Frame f;
    r->beginFrame(Color4B(0, 0, 0, 255));
    r->drawSolidRect(Size(100, 50), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    // finishFrame completes the drawing without showing it. The pixels must be read between this
    // call and presentFrame.
    r->finishFrame();
    ASSERT_TRUE(r->readPixels(f.rgba, f.width, f.height)) << "drawn, not presented: still there";
    EXPECT_EQ(f.find(rendertest::isRed).count, 100 * 50);
    r->presentFrame();
    EXPECT_FALSE(r->readPixels(f.rgba, f.width, f.height)) << "presented: the back buffer is undefined";
    std::vector<uint8_t> stamp;
    EXPECT_FALSE(r->readPixelsRect(0, 0, 10, 10, stamp));
    // Keeping has to be asked for before the frame begins, and it makes the pixels outlast the
    // present inside endFrame.
    r->keepNextFrame();
    r->beginFrame(Color4B(0, 0, 0, 255));
    r->drawSolidRect(Size(30, 20), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    r->endFrame();
    ASSERT_TRUE(r->readPixels(f.rgba, f.width, f.height)) << "kept";
    EXPECT_EQ(f.find(rendertest::isRed).count, 30 * 20);
    // Rows count from the top here: a rectangle 20 high at the bottom of a 720 high frame fills
    // rows 700 to 719.
    ASSERT_TRUE(r->readPixelsRect(0, 700, 30, 20, stamp));
    EXPECT_EQ(stamp[0], 255);
    EXPECT_EQ(stamp[1], 0);
    // No beginFrame comes before this call; ending once more is enough to use up the kept copy.
    r->endFrame();
    EXPECT_FALSE(r->readPixels(f.rgba, f.width, f.height)) << "kept for one frame only";
    // Another design size needs the design target; back at the window's size it is dropped again.
    view->setDesignResolutionSize(640, 360, ResolutionPolicy::EXACT_FIT);
    EXPECT_FALSE(r->drawsIntoWindow());
    r->beginFrame(Color4B(0, 0, 0, 255));
    r->drawSolidRect(Size(10, 10), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    r->endFrame();
    // This read follows endFrame without keepNextFrame, which works because the design target
    // holds the frame.
    ASSERT_TRUE(r->readPixels(f.rgba, f.width, f.height));
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.find(rendertest::isRed).count, 100);
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    EXPECT_TRUE(r->drawsIntoWindow());
    view->end();
    view->release();
    AutoreleasePool::getInstance()->clear();
}

TEST(GLViewWindow, ScreenshotsOfEveryTargetShowTheHeadlessPixels) {
    GLView* headless = GLView::createHeadless(1280, 720);
    ASSERT_NE(headless, nullptr);
    headless->retain();
    const std::vector<uint8_t> want = ShotOfMixedScene(headless, "shot_headless.png");
    headless->end();
    headless->release();
    // An empty reference has to stop the test here, or a window shot that failed as well would
    // compare equal to it.
    ASSERT_EQ(want.size(), size_t(1280) * 720 * 4);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    struct Case {
        int w, h;
        bool into;
    };
    // Neither view is given a design size, so both have the initial 1280x720. The first window
    // matches it and is drawn into directly; the second needs the design target.
    for (const Case c : {Case{1280, 720, true}, Case{1920, 1080, false}}) {
        GLView* view = GLView::createWithRect("render test", c.w, c.h);
        if (!view) GTEST_SKIP() << "no video driver: " << SDL_GetError();
        view->retain();
        EXPECT_EQ(static_cast<SDLRenderer*>(view->getRenderer())->drawsIntoWindow(), c.into);
        const std::vector<uint8_t> got = ShotOfMixedScene(view, "shot_window.png");
        ASSERT_EQ(got.size(), want.size()) << c.w;
        // Colours only: a window's pixels have no alpha to show (the off-screen frame's alpha is
        // whatever blending left in it, 253 here and there).
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (i % 4 == 3) continue;
            // Only the first five differences are reported, while the count goes on. Byte 5130,
            // for example, is pixel 1282 and is shown as x 2, y 1, channel 2.
            if (got[i] != want[i] && differing < 5)
                ADD_FAILURE() << "byte " << i << " (x " << (i / 4) % 1280 << " y " << i / 4 / 1280 << " channel "
                              << i % 4 << "): " << int(got[i]) << " against " << int(want[i]);
            differing += got[i] != want[i];
        }
        EXPECT_EQ(differing, 0u) << c.w << "x" << c.h;
        view->end();
        view->release();
        AutoreleasePool::getInstance()->clear();
    }
}

}  // namespace

namespace {

// A planar picture (Y U V) is drawn in colour by whatever renderer the view has, and its pixels
// read back like any other; the software renderer converts it itself, a GPU in its shader.
TEST(GLViewWindow, PlanarTexturesDrawTheirColours) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    GLView* view = GLView::createWithRect("render test", 1280, 720);
    if (!view) GTEST_SKIP() << "no video driver: " << SDL_GetError();
    view->retain();
    Texture2D* texture = new Texture2D();
    ASSERT_TRUE(texture->initPlanar(64, 32));
    EXPECT_TRUE(texture->isPlanar());
    EXPECT_TRUE(texture->isOpaque());
    // Missing planes are refused with false, and the texture must still accept a proper update
    // afterwards.
    EXPECT_FALSE(texture->updatePlanar(nullptr, 64, nullptr, 32, nullptr, 32));
    // Mid grey (Y 126) on the left half, a saturated red (Y 82, U 90, V 240) on the right.
    std::vector<uint8_t> y(64 * 32), u(32 * 16), v(32 * 16);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 64; ++c) y[size_t(r) * 64 + size_t(c)] = c < 32 ? 126 : 82;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 32; ++c) {
            // The colour planes have half the size in both directions, so their edge at column 16
            // lies under the brightness edge at column 32.
            u[size_t(r) * 32 + size_t(c)] = c < 16 ? 128 : 90;
            v[size_t(r) * 32 + size_t(c)] = c < 16 ? 128 : 240;
        }
    ASSERT_TRUE(texture->updatePlanar(y.data(), 64, u.data(), 32, v.data(), 32));
    Renderer* r = view->getRenderer();
    r->beginFrame(Color4B(0, 0, 255, 255));
    r->drawTexture(texture, Rect(0, 0, 64, 32), Size(64, 32), AffineTransform::IDENTITY, Color4B(255, 255, 255, 255));
    // This window is drawn into directly, so the read has to come before the present.
    r->finishFrame();
    Frame f;
    ASSERT_TRUE(r->readPixels(f.rgba, f.width, f.height));
    r->presentFrame();
    // Brightness runs from 16 to 235 in the planes, so 126 becomes (126 - 16) * 255 / 219, about
    // 128. The samples at x 8 and 56 lie well away from the edge at 32, where smoothing could mix
    // the halves.
    EXPECT_TRUE(rendertest::near(f.at(8, 16), Color4B(128, 128, 128, 255), 4))
        << int(f.at(8, 16).r) << " " << int(f.at(8, 16).g) << " " << int(f.at(8, 16).b);
    EXPECT_TRUE(rendertest::near(f.at(56, 16), Color4B(255, 0, 0, 255), 8))
        << int(f.at(56, 16).r) << " " << int(f.at(56, 16).g) << " " << int(f.at(56, 16).b);
    EXPECT_TRUE(rendertest::near(f.at(100, 16), Color4B(0, 0, 255, 255), 0)) << "the clear around it";
    // The texture is released while the view and its renderer still exist.
    texture->release();
    view->end();
    view->release();
    AutoreleasePool::getInstance()->clear();
}

}  // namespace
