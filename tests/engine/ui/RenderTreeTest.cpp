// Whole-tree rendering read back from the off-screen target: clipping of scroll views, cascading
// opacity, transforms of containers and z-order. A few pixels each, no golden images.
#include <cstdlib>
#include <vector>

#include "2d/Scene.h"
#include "UiFixture.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Small node trees are built under m_scene, drawn with frame() and checked by comparing single
// pixels with colours worked out by hand. pixel() reads the last frame drawn, so a change to the
// tree needs another frame() before the next check. Tests that build a tree per case take it out
// again at the end of the case, so that no case draws over another's leftovers. The exact-fit test
// at the end does without the fixture: it creates its own view, steps the director itself and
// takes both down again.
class RenderTreeTest : public uitest::UiFixture {};

// Alpha is left out of the comparison. The differences are taken as int, so a channel darker than
// expected gives a negative number rather than a wrapped one.
bool near(const Color4B& c, const Color4B& e, int tolerance = 3) {
    return std::abs(c.r - e.r) <= tolerance && std::abs(c.g - e.g) <= tolerance && std::abs(c.b - e.b) <= tolerance;
}
const Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);

// The pixel checks count on `at` being the lower-left corner in the parent: a 100x100 layout at
// (100, 100) fills 100 to 200 on both axes.
Layout* solid(const Color3B& color, const Size& size, const Vec2& at) {
    Layout* layout = Layout::create();
    layout->setBackGroundColor(color);
    layout->setContentSize(size);
    layout->setPosition(at);
    return layout;
}

TEST_F(RenderTreeTest, ScrollViewClipsItsContent) {
    // A 100x100 view at (100, 100) onto 100x300 of red content with a green strip at its top.
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(100, 100));
    view->setPosition(Vec2(100, 100));
    // The content is 200 taller than the view. With its top showing, content y 250 to 300 lands on
    // world y 150 to 200, which is why the strip is expected at y 175 and red at y 120.
    view->setInnerContainerSize(Size(100, 300));
    view->addChild(solid(Color3B(255, 0, 0), Size(100, 300), Vec2(0, 0)));
    view->addChild(solid(Color3B(0, 255, 0), Size(100, 50), Vec2(0, 250)));
    m_scene->addChild(view);
    frame();
    EXPECT_TRUE(near(pixel(150, 175), kGreen)) << "the top of the content shows first";
    EXPECT_TRUE(near(pixel(150, 120), kRed));
    // World y 95 is content y 195 at this scroll position, so without clipping the pixel would be
    // red.
    EXPECT_TRUE(near(pixel(150, 95), kBlack)) << "content below the view is cut";
    EXPECT_TRUE(near(pixel(150, 205), kBlack)) << "content above the view is cut";
    EXPECT_TRUE(near(pixel(95, 150), kBlack));

    // Now the bottoms of content and view meet and world y is content y plus 100. The strip moves
    // to world y 350 to 400, so the check at y 375 looks exactly where it would appear if clipping
    // failed.
    view->jumpToBottom();
    frame();
    EXPECT_TRUE(near(pixel(150, 175), kRed));
    EXPECT_TRUE(near(pixel(150, 375), kBlack)) << "the green strip is scrolled out and cut";
}

// Straight-alpha "over" of one channel.
int over(int src, int alpha, int dst) { return (src * alpha + dst * (255 - alpha)) / 255; }

TEST_F(RenderTreeTest, OpacityCascadesAndBlends) {
    struct Case {
        const char* what;
        uint8_t parentOpacity, childOpacity;
    } cases[] = {
        {"half-transparent red child over an opaque blue parent", 255, 128},
        {"opaque child of a half-transparent parent", 128, 255},
        {"both at half", 128, 128},
    };
    for (const Case& c : cases) {
        Layout* parent = solid(Color3B(0, 0, 255), Size(200, 200), Vec2(100, 100));
        parent->setOpacity(c.parentOpacity);
        Layout* child = solid(Color3B(255, 0, 0), Size(100, 100), Vec2(50, 50));
        child->setOpacity(c.childOpacity);
        parent->addChild(child);
        m_scene->addChild(parent);
        frame();
        // The child is drawn with its opacity times the parent's, over the parent drawn over black.
        int shown = c.childOpacity * c.parentOpacity / 255;
        // For the case with both at half, shown is 128 * 128 / 255 = 64 and parentBlue is 128. The
        // child's pixel is then expected at red 64 and blue 128 * 191 / 255 = 95.
        int parentBlue = over(255, c.parentOpacity, 0);
        Color4B expected(uint8_t(over(255, shown, 0)), 0, uint8_t(over(0, shown, parentBlue)), 255);
        // The child covers 150 to 250 on both axes, so (200, 200) is its centre, while (120, 120)
        // below lies on the parent alone.
        Color4B got = pixel(200, 200);
        // The tolerance is one wider than the default, as the expected values have gone through
        // several integer divisions that each round down.
        EXPECT_TRUE(near(got, expected, 4)) << c.what << ": got " << int(got.r) << "," << int(got.g) << ","
                                            << int(got.b) << " for " << int(expected.r) << ",0," << int(expected.b);
        EXPECT_TRUE(near(pixel(120, 120), Color4B(0, 0, uint8_t(parentBlue), 255), 4)) << c.what << ": the parent alone";
        parent->removeFromParent();
    }
}

TEST_F(RenderTreeTest, ContainerTransformsReachTheirChildren) {
    struct Case {
        const char* what;
        float scale, rotation;
        Vec2 inside, outside;  // world points
    } cases[] = {
        {"plain", 1, 0, Vec2(235, 215), Vec2(245, 215)},
        {"scaled twice", 2, 0, Vec2(275, 235), Vec2(285, 235)},
        {"turned a quarter clockwise", 1, 90, Vec2(210, 165), Vec2(210, 205)},
    };
    for (const Case& c : cases) {
        Layout* parent = Layout::create();
        // The container is smaller than the image and has no background, so the red pixels come
        // from the child alone, and it also has to be drawn where it sticks out of its parent.
        parent->setContentSize(Size(10, 10));
        parent->setPosition(Vec2(200, 200));
        parent->setScale(c.scale);
        parent->setRotation(c.rotation);
        ImageView* image = ImageView::create(resource("red.png"));  // 40 x 20
        // With its corner on the parent's origin the image covers 200 to 240 by 200 to 220 when
        // plain and 200 to 280 by 200 to 240 at scale 2. Turned clockwise, its length points down:
        // 200 to 220 by 160 to 200.
        image->setAnchorPoint(Vec2(0, 0));
        parent->addChild(image);
        m_scene->addChild(parent);
        frame();
        EXPECT_TRUE(near(pixel(int(c.inside.x), int(c.inside.y)), kRed)) << c.what;
        // In the turned case the outside point (210, 205) is one the unturned image would cover,
        // so a lost rotation fails here too.
        EXPECT_TRUE(near(pixel(int(c.outside.x), int(c.outside.y)), kBlack)) << c.what;
        parent->removeFromParent();
    }
}

TEST_F(RenderTreeTest, HigherZDrawsOnTopWhateverTheOrderOfAdding) {
    // The two squares overlap from 150 to 200 on both axes, and (175, 175) is the middle of that
    // overlap. The one meant to be on top is added first, so drawing in the order of adding would
    // show blue.
    Layout* top = solid(Color3B(0, 255, 0), Size(100, 100), Vec2(100, 100));
    Layout* bottom = solid(Color3B(0, 0, 255), Size(100, 100), Vec2(150, 150));
    m_scene->addChild(top, 2);
    m_scene->addChild(bottom, 1);
    frame();
    EXPECT_TRUE(near(pixel(175, 175), kGreen));
    // 0 is below the other layout's 1, so the order has to flip for nodes already in the scene.
    top->setLocalZOrder(0);
    frame();
    EXPECT_TRUE(near(pixel(175, 175), kBlue));
}

TEST_F(RenderTreeTest, ButtonShowsTheLookOfItsState) {
    Button* button = Button::create(resource("red.png"), resource("green.png"), resource("blue.png"));
    button->setPosition(Vec2(300, 300));
    m_scene->addChild(button);
    struct Case {
        // Lambdas without captures convert to plain function pointers, so the table needs no
        // std::function.
        void (*set)(Button*);
        Color4B seen;
    } cases[] = {
        {[](Button* b) { b->setHighlighted(false); }, kRed},
        {[](Button* b) { b->setHighlighted(true); }, kGreen},
        {[](Button* b) { b->setBright(false); }, kBlue},
        {[](Button* b) { b->setBright(true); b->setEnabled(false); }, kBlue},
        {[](Button* b) { b->setEnabled(true); b->setHighlighted(false); }, kRed},
    };
    // The steps run in order on one button and build on each other: the highlight set in the
    // second step is not taken back before the third, which still expects the disabled picture.
    for (const Case& c : cases) {
        c.set(button);
        frame();
        EXPECT_TRUE(near(pixel(300, 300), c.seen));
    }
}

}  // namespace

namespace {

// A window of another size than the design area (dummy video driver: no display needed): the design
// area is stretched onto it, a click at a window point reaches the widget drawn there, and frames
// are still read at design resolution.
TEST(ExactFitTest, WindowPointsReachTheWidgetsDrawnThere) {
    // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
    // set before the view is created.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    GLView* view = GLView::createWithRect("ui test", 640, 480);
    if (!view) GTEST_SKIP() << "no video driver";
    view->retain();
    view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    Layout* target = solid(Color3B(255, 0, 0), Size(200, 100), Vec2(1000, 600));  // top right
    target->setTouchEnabled(true);
    int clicks = 0;
    target->addClickEventListener([&](Ref*) { ++clicks; });
    scene->addChild(target);
    // This step draws the only frame of the test before the read-back, and it comes before the
    // touches so that they meet a scene that is already running.
    director->mainLoop(0);

    // Window (560, 40) is design (1120, 660): inside the target. Window (100, 400) is not.
    Vec2 inside = view->convertWindowToDesign(560, 40);
    // Window y counts down from the top and design y up from the bottom: (480 - 40) * 720 / 480 =
    // 660, and x is 560 * 1280 / 640 = 1120. Window (100, 400) becomes (200, 120), far from the
    // target.
    Vec2 outside = view->convertWindowToDesign(100, 400);
    EXPECT_NEAR(inside.x, 1120, 1);
    EXPECT_NEAR(inside.y, 660, 1);
    EventDispatcher* dispatcher = director->getEventDispatcher();
    for (const Vec2& at : {inside, outside}) {
        dispatcher->dispatchTouch(EventTouch::EventCode::BEGAN, 1, at);
        dispatcher->dispatchTouch(EventTouch::EventCode::ENDED, 1, at);
    }
    // Both points get a full press and lift, so a count of 1 shows that one reached the target and
    // the other did not.
    EXPECT_EQ(clicks, 1);

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(view->getRenderer()->readPixels(rgba, w, h));
    // The size is asserted, not just expected, because the lookups below index the buffer with it.
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    // The rows are stored from the top down, so y is flipped to count from the bottom. The index
    // is that of the first byte of the pixel, its red channel.
    auto at = [&](int x, int y) { return rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; };
    EXPECT_GT(at(1100, 650), 200) << "red where the layout is, in design pixels";
    EXPECT_LT(at(900, 650), 50);

    director->end();
    director->mainLoop(0);
    director->setOpenGLView(nullptr);
    view->end();
    // Pairs with the retain() after creation, and comes once the director no longer refers to the
    // view.
    view->release();
    AutoreleasePool::getInstance()->clear();
}

}  // namespace
