/*
 * Checks how a GLView maps window points to design points and that frames come out at design
 * resolution, whatever the size of the window or headless frame. The tests create a view, set its
 * design size, draw between beginFrame and endFrame, and read pixels back. The same path is then
 * checked through a screenshot file and through the director's main loop. Tests that make their
 * own view also take it down, because the current view and the autorelease pool are shared by the
 * whole process.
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

using namespace engine;
using rendertest::Frame;

namespace {

// One window point and the design point it must map to. Window y runs down from the top, design y
// up from the bottom, so x = windowX * 1280 / frameW and y = 720 - windowY * 720 / frameH.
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
    const Vec2 p = view->convertWindowToDesign(c.windowX, c.windowY);
    EXPECT_NEAR(p.x, c.designX, 1e-3);
    EXPECT_NEAR(p.y, c.designY, 1e-3);
    // Mapping back must return the starting point, so the two conversions have to stay inverses of
    // each other. The tolerance is wider because the error of both steps adds up.
    const Vec2 back = view->convertDesignToWindow(p.x, p.y);
    EXPECT_NEAR(back.x, c.windowX, 1e-2);
    EXPECT_NEAR(back.y, c.windowY, 1e-2);
    EXPECT_EQ(view->getFrameSize(), Size(float(c.frameW), float(c.frameH)));
    EXPECT_EQ(view->getVisibleSize(), Size(1280, 720));
    view->end();
    AutoreleasePool::getInstance()->clear();
}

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
    // Video may still be running from an earlier test; it is shut down first so that the
    // SDL_WasInit check below tells about this view alone.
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
    ASSERT_TRUE(view->getRenderer()->readPixels(rgba, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Nothing was drawn over the blue clear colour, so the third byte of the first RGBA pixel is
    // full.
    EXPECT_EQ(rgba[2], 255);
    view->end();
    // The view is still asked for its renderer after end(), so the pool may only be cleared after
    // these checks.
    EXPECT_EQ(view->getRenderer(), nullptr);
    EXPECT_EQ(GLView::getCurrent(), nullptr);
    AutoreleasePool::getInstance()->clear();
}

TEST(GLViewHeadless, RefusesImpossibleSizes) {
    // Zero, negative and oversized dimensions each give null instead of a view, so there is
    // nothing to end here.
    EXPECT_EQ(GLView::createHeadless(0, 720), nullptr);
    EXPECT_EQ(GLView::createHeadless(1280, -1), nullptr);
    EXPECT_EQ(GLView::createHeadless(100000, 720), nullptr);
}

TEST(GLViewWindow, DrawsAtDesignResolutionOnTheDummyDriver) {
    // The dummy driver gives a real window and renderer without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The last argument of setenv above is 0, so a driver already chosen in the environment is
    // kept.
    GLView* view = GLView::createWithRect("render test", 1920, 1080);
    if (!view) GTEST_SKIP() << "no video driver: " << SDL_GetError();
    // This reference keeps the view valid through the checks and through end(); the release()
    // below balances it.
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
    // The window is 1.5 times the design size, yet a 100 x 100 rectangle covers exactly 10000
    // pixels: drawing is not scaled up to the window.
    EXPECT_EQ(red.count, 100 * 100);
    EXPECT_EQ(red.minX, 0);
    EXPECT_EQ(red.maxY, 99);
    view->end();
    view->release();
    AutoreleasePool::getInstance()->clear();
}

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
    EXPECT_EQ(bottomLeft[1], 255);
    EXPECT_EQ(bottomLeft[0], 0);
    const unsigned char* topLeft = image->getData();
    // Green here would mean that the picture was written upside down.
    EXPECT_EQ(topLeft[1], 0);
    std::remove(path.c_str());
    EXPECT_FALSE(m_view->saveScreenshot(""));
}

TEST_F(GLViewShot, DesignSizeChangesTheFrameSize) {
    m_view->setDesignResolutionSize(640, 480, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(m_view->getDesignResolutionSize(), Size(640, 480));
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->endFrame();
    Frame f = readFrame();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    // Frame 1280x720 now maps onto 640x480.
    const Vec2 p = m_view->convertWindowToDesign(1280, 0);
    // The top right window corner maps to the top right design corner: x = 1280 * 640 / 1280 =
    // 640, y = 480 - 0 = 480.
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
    // Taken before the loop runs, so that the check below counts only frames drawn by the
    // director.
    const unsigned framesBefore = static_cast<SDLRenderer*>(view->getRenderer())->getFrameCount();
    director->mainLoop(1.0f / 60);
    director->mainLoop(1.0f / 60);
    // Two loops need to give only one more frame, which leaves room for a loop that just switches
    // to the scene.
    EXPECT_GE(static_cast<SDLRenderer*>(view->getRenderer())->getFrameCount(), framesBefore + 1);
    Frame f;
    ASSERT_TRUE(view->getRenderer()->readPixels(f.rgba, f.width, f.height));
    const auto red = f.find(rendertest::isRed);
    EXPECT_EQ(red.count, 100 * 100);
    EXPECT_EQ(red.minX, 50);
    EXPECT_EQ(red.minY, 60);
    // The view is detached before the director ends, and one more mainLoop follows end() so that
    // ending is complete before the next test uses the shared director.
    director->setOpenGLView(nullptr);
    director->end();
    director->mainLoop(1.0f / 60);
}

}  // namespace
