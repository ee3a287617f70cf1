// The design picture keeps its shape in windows of every size (bars over the rest), and a click
// lands on what is drawn under the pointer: checked on the pixels the window shows (SDL's dummy
// video driver keeps them in the window's surface), with clicks that go through SDL's events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "2d/Scene.h"
#include "app/SdlInput.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "render/GLView.h"
#include "render/Letterbox.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct SizeCase {
    int w, h;
    FitRect expected;  // where the 1280x720 picture must lie
};

const SizeCase kSizes[] = {
    {1280, 720, {0, 0, 1280, 720}},      // the design size: no bars
    {1920, 1080, {0, 0, 1920, 1080}},    // 16:9, larger
    {640, 360, {0, 0, 640, 360}},        // 16:9, smaller
    {1280, 1024, {0, 152, 1280, 720}},   // 5:4: bars top and bottom
    {800, 600, {0, 75, 800, 450}},       // 4:3
    {1920, 1200, {0, 60, 1920, 1080}},   // 16:10
    {2560, 1080, {320, 0, 1920, 1080}},  // ultra-wide: bars left and right
    {720, 1280, {0, 437, 720, 405}},     // portrait
    {1001, 333, {204, 0, 592, 333}},     // odd sizes round to whole pixels, centred
};

TEST(Letterbox, PictureKeepsItsShapeInTheMiddle) {
    for (const SizeCase& c : kSizes) {
        const FitRect r = FitDesignInFrame(float(c.w), float(c.h), 1280, 720, true);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        EXPECT_FLOAT_EQ(r.h, c.expected.h);
        EXPECT_NEAR(r.w / r.h, 16.0 / 9.0, 0.01) << "16:9 kept";
        EXPECT_LE(r.x + r.w, float(c.w));
        EXPECT_LE(r.y + r.h, float(c.h));
        // Exact fit stretches over the whole frame.
        const FitRect stretched = FitDesignInFrame(float(c.w), float(c.h), 1280, 720, false);
        EXPECT_FLOAT_EQ(stretched.w, float(c.w));
        EXPECT_FLOAT_EQ(stretched.h, float(c.h));
    }
}

TEST(Letterbox, WindowAndDesignPointsMapBothWays) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        GLView* view = GLView::createHeadless(c.w, c.h);
        ASSERT_NE(view, nullptr);
        view->setDesignResolutionSize(1280, 720, ResolutionPolicy::SHOW_ALL);
        const FitRect r = view->getViewportRect();
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        // The picture's corners are the design area's corners.
        Vec2 topLeft = view->convertWindowToDesign(r.x, r.y);
        Vec2 bottomRight = view->convertWindowToDesign(r.x + r.w, r.y + r.h);
        EXPECT_NEAR(topLeft.x, 0, 1e-3);
        EXPECT_NEAR(topLeft.y, 720, 1e-3);
        EXPECT_NEAR(bottomRight.x, 1280, 1e-2);
        EXPECT_NEAR(bottomRight.y, 0, 1e-2);
        for (Vec2 design : {Vec2(640, 360), Vec2(100, 650), Vec2(1200, 30)}) {
            const Vec2 window = view->convertDesignToWindow(design.x, design.y);
            const Vec2 back = view->convertWindowToDesign(window.x, window.y);
            EXPECT_NEAR(back.x, design.x, 1e-2);
            EXPECT_NEAR(back.y, design.y, 1e-2);
        }
        // A point on a bar is outside the design area.
        if (r.y > 1) {
            const Vec2 bar = view->convertWindowToDesign(c.w / 2.0f, r.y / 2);
            EXPECT_GT(bar.y, 720);
        }
        if (r.x > 1) {
            const Vec2 bar = view->convertWindowToDesign(r.x / 2, c.h / 2.0f);
            EXPECT_LT(bar.x, 0);
        }
        view->end();
        AutoreleasePool::getInstance()->clear();
    }
}

// A window of each size: two coloured targets, found on the window's own pixels, each clicked
// where it is seen, through SDL mouse events. Each target hears exactly its own click; the bars are
// black and a click there reaches nothing.
class LetterboxWindow : public ::testing::TestWithParam<SizeCase> {};

Layout* Target(const Color3B& color, const Vec2& at, int* clicks) {
    Layout* layout = Layout::create();
    layout->setBackGroundColor(color);
    layout->setContentSize(Size(160, 90));
    layout->setPosition(at);
    layout->setTouchEnabled(true);
    layout->addClickEventListener([clicks](Ref*) { ++*clicks; });
    return layout;
}

struct Seen {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool any() const { return maxX >= 0; }
    int cx() const { return (minX + maxX) / 2; }
    int cy() const { return (minY + maxY) / 2; }
};

void Click(SdlInput& input, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    input.handleEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    input.handleEvent(e);
}

TEST_P(LetterboxWindow, ClickLandsOnWhatIsSeen) {
    const SizeCase& c = GetParam();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    GLView* view = GLView::createWithRect("letterbox test", c.w, c.h);
    if (!view) GTEST_SKIP() << "no video driver";
    view->retain();
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::SHOW_ALL);
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    int redClicks = 0, greenClicks = 0;
    scene->addChild(Target(Color3B(255, 0, 0), Vec2(1100, 610), &redClicks));  // top right corner
    scene->addChild(Target(Color3B(0, 255, 0), Vec2(20, 20), &greenClicks));   // bottom left corner
    director->mainLoop(0);

    // What the window shows (the software renderer presents into the window's surface).
    SDL_Renderer* renderer = view->getSDLRenderer();
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    int outW = 0, outH = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &outW, &outH), 0);
    ASSERT_EQ(outW, c.w) << "window pixels are window coordinates here";
    std::vector<uint8_t> pixels(size_t(outW) * size_t(outH) * 4);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), outW * 4), 0);
    SDL_SetRenderTarget(renderer, target);

    Seen red, green;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * size_t(outW) + size_t(x)) * 4];
            Seen* s = p[0] > 200 && p[1] < 60 ? &red : p[1] > 200 && p[0] < 60 ? &green : nullptr;
            if (!s) continue;
            s->minX = std::min(s->minX, x), s->maxX = std::max(s->maxX, x);
            s->minY = std::min(s->minY, y), s->maxY = std::max(s->maxY, y);
        }
    ASSERT_TRUE(red.any() && green.any()) << "both targets are on screen";
    const double scale = c.expected.w / 1280.0;
    EXPECT_NEAR(red.maxX - red.minX + 1, 160 * scale, 2) << "drawn at the picture's scale";
    EXPECT_NEAR(red.maxY - red.minY + 1, 90 * scale, 2) << "the same scale on both axes";
    EXPECT_NEAR(red.maxX + 1, c.expected.x + c.expected.w - 20 * scale, 2) << "inside the picture, not the window";
    EXPECT_NEAR(green.minY - c.expected.y, 610 * scale, 2);

    SdlInput input;
    Click(input, red.cx(), red.cy());
    EXPECT_EQ(redClicks, 1);
    EXPECT_EQ(greenClicks, 0);
    Click(input, green.cx(), green.cy());
    EXPECT_EQ(greenClicks, 1);
    EXPECT_EQ(redClicks, 1);

    // The bars: black, and nothing is reached through them (the targets sit at the picture's edge).
    const int barX = c.expected.x >= 2 ? int(c.expected.x) / 2 : -1;
    const int barY = c.expected.y >= 2 ? int(c.expected.y) / 2 : -1;
    if (barX >= 0) {
        const uint8_t* p = &pixels[(size_t(red.cy()) * size_t(outW) + size_t(outW - 1 - barX)) * 4];
        EXPECT_LT(p[0] + p[1] + p[2], 30) << "a black bar right of the picture";
        Click(input, outW - 1 - barX, red.cy());
    }
    if (barY >= 0) {
        const uint8_t* p = &pixels[(size_t(barY) * size_t(outW) + size_t(red.cx())) * 4];
        EXPECT_LT(p[0] + p[1] + p[2], 30) << "a black bar above the picture";
        Click(input, red.cx(), barY);
    }
    EXPECT_EQ(redClicks, 1) << "a click on a bar reaches nothing";

    director->end();
    director->mainLoop(0);
    director->setOpenGLView(nullptr);
    view->end();
    view->release();
    AutoreleasePool::getInstance()->clear();
}

INSTANTIATE_TEST_SUITE_P(Sizes, LetterboxWindow, ::testing::ValuesIn(kSizes));

}  // namespace
