/*
 * Draws small scenes of known geometry and colour through the renderer and checks the pixels read
 * back. Drawing happens between beginFrame and endFrame; readFrame comes after endFrame, and its
 * result is sampled with near or measured with find. Positions count up from the bottom left while
 * texture rows run top-down, so the tests with pictures also pin down which way up they land.
 * Exact pixel counts are demanded of axis-aligned rectangles; slanted edges get a tolerance. A
 * test that needs a texture makes it and releases it at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RenderFixture.h"
#include "render/SDLRenderer.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;
using rendertest::isRed;
using rendertest::near;

namespace {

// Sets the offset alone; the tests rely on the default transform having no scale or rotation, so
// that a Size of 100 covers 100 pixels.
AffineTransform translate(float x, float y) {
    AffineTransform t;
    t.tx = x;
    t.ty = y;
    return t;
}

class RendererTest : public rendertest::RenderTest {};

TEST_F(RendererTest, TexturedQuadCoversExactlyItsRectangle) {
    Texture2D* red = rendertest::solidTexture(8, 8, Color4B(255, 0, 0, 255));
    ASSERT_NE(red, nullptr);
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    // Texture stretched to 100x50 at world (200, 100).
    renderer()->drawTexture(red, Rect(0, 0, 8, 8), Size(100, 50), translate(200, 100), Color4B(255, 255, 255, 255));
    renderer()->endFrame();
    const auto region = readFrame().find(isRed);
    // Count and bounds together prove a solid rectangle: the bounds are inclusive, so x runs from
    // 200 to 200 + 100 - 1 = 299 and y from 100 to 149, and a hole inside would lower the count.
    EXPECT_EQ(region.count, 100 * 50);
    EXPECT_EQ(region.minX, 200);
    EXPECT_EQ(region.maxX, 299);
    EXPECT_EQ(region.minY, 100);
    EXPECT_EQ(region.maxY, 149);
    red->release();
}

// A white texture passes the vertex colour through unchanged, so the results below depend on tint
// and blending alone.
TEST_F(RendererTest, VertexColourModulatesAndBlends) {
    Texture2D* white = rendertest::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    renderer()->beginFrame(Color4B(0, 0, 255, 255));
    // Half-transparent red over blue.
    renderer()->drawTexture(white, Rect(0, 0, 4, 4), Size(50, 50), translate(10, 10), Color4B(255, 0, 0, 128));
    // Opaque green tint.
    renderer()->drawTexture(white, Rect(0, 0, 4, 4), Size(50, 50), translate(100, 10), Color4B(0, 255, 0, 255));
    renderer()->endFrame();
    Frame f = readFrame();
    // Alpha 128 gives red 255 * 128 / 255 = 128 and leaves blue 255 * 127 / 255 = 127. The
    // tolerance of 3 allows for rounding in the blend.
    EXPECT_TRUE(near(f.at(30, 30), Color4B(128, 0, 127, 255), 3)) << int(f.at(30, 30).r) << "," << int(f.at(30, 30).b);
    EXPECT_TRUE(near(f.at(120, 30), Color4B(0, 255, 0, 255)));
    white->release();
}

// The same half-transparent red goes through a textured quad, a triangle list and a solid
// rectangle, because each of these calls has to honour the blend mode.
TEST_F(RendererTest, AdditiveBlendingAddsAndBeginFrameResetsIt) {
    Texture2D* white = rendertest::solidTexture(8, 8, Color4B(255, 255, 255, 255));
    using V = Renderer::Vertex;
    const Color4B halfRed(255, 0, 0, 128);
    // Right angle at (200, 0) with legs of 100, so the sample at (210, 10) lies well inside: 10 +
    // 10 is far below 100.
    V tri[3] = {{Vec2(200, 0), halfRed, Vec2()}, {Vec2(300, 0), halfRed, Vec2()}, {Vec2(200, 100), halfRed, Vec2()}};
    renderer()->beginFrame(Color4B(0, 0, 200, 255));
    renderer()->setBlendMode(Renderer::BlendMode::ADDITIVE);
    renderer()->drawTexture(white, Rect(0, 0, 8, 8), Size(50, 50), translate(10, 10), halfRed);
    renderer()->drawTriangles(nullptr, tri, 3, nullptr, 0);
    renderer()->drawSolidRect(Size(50, 50), translate(400, 10), halfRed);
    renderer()->endFrame();
    Frame f = readFrame();
    // Red times alpha is added; the blue below stays whole.
    EXPECT_TRUE(near(f.at(30, 30), Color4B(128, 0, 200, 255), 3));
    EXPECT_TRUE(near(f.at(210, 10), Color4B(128, 0, 200, 255), 3));
    EXPECT_TRUE(near(f.at(420, 30), Color4B(128, 0, 200, 255), 3));
    // The mode is still ADDITIVE from the previous frame and nothing sets it back here, so the
    // ALPHA expected next can come only from beginFrame.
    renderer()->beginFrame(Color4B(0, 0, 200, 255));
    EXPECT_EQ(renderer()->getBlendMode(), Renderer::BlendMode::ALPHA);
    renderer()->drawTexture(white, Rect(0, 0, 8, 8), Size(50, 50), translate(10, 10), halfRed);
    renderer()->endFrame();
    // Alpha blending now dims the blue: 200 * 127 / 255 is about 100, where the additive frame
    // kept 200.
    EXPECT_TRUE(near(readFrame().at(30, 30), Color4B(128, 0, 100, 255), 3));
    white->release();
}

// Opaque fills take a faster path than blended ones; what they leave must not depend on it.
TEST_F(RendererTest, SolidFillsLeaveTheSameColoursWhateverIsBelow) {
    struct Case {
        const char* what;
        Color4B below;  // a fill first, blended over a blue frame
        Color4B fill;
        Renderer::BlendMode mode;
        Color4B expected;
        int tolerance;
    } cases[] = {
        {"opaque over opaque", Color4B(0, 255, 0, 255), Color4B(200, 100, 50, 255), Renderer::BlendMode::ALPHA,
         Color4B(200, 100, 50, 255), 0},
        {"opaque over translucent", Color4B(255, 0, 0, 100), Color4B(7, 8, 9, 255), Renderer::BlendMode::ALPHA,
         Color4B(7, 8, 9, 255), 0},
        {"translucent still blends", Color4B(0, 0, 0, 0), Color4B(255, 0, 0, 128), Renderer::BlendMode::ALPHA,
         Color4B(128, 0, 100, 255), 3},
        {"opaque additive still adds", Color4B(0, 0, 0, 0), Color4B(100, 0, 0, 255), Renderer::BlendMode::ADDITIVE,
         Color4B(100, 0, 200, 255), 1},
    };
    // The lower fill covers 100 to 159 on both axes and the upper one 110 to 149. The samples are
    // therefore the first pixel, one in the middle and the last pixel of the upper fill, while x =
    // 150 is the first column outside it.
    for (const Case& c : cases) {
        renderer()->beginFrame(Color4B(0, 0, 200, 255));
        // A lower fill with alpha 0 leaves the blue frame as it was, which is why the last two
        // cases expect blue from 200: blended down to 100 in one, kept whole in the other.
        renderer()->drawSolidRect(Size(60, 60), translate(100, 100), c.below);
        // Set after the lower fill, so that fill is alpha-blended in each case and the mode under
        // test applies to the upper one.
        renderer()->setBlendMode(c.mode);
        renderer()->drawSolidRect(Size(40, 40), translate(110, 110), c.fill);
        renderer()->endFrame();
        const Frame f = readFrame();
        for (const Vec2& p : {Vec2(110, 110), Vec2(130, 125), Vec2(149, 149)})
            EXPECT_TRUE(near(f.at(int(p.x), int(p.y)), c.expected, c.tolerance))
                << c.what << " at " << p.x << "," << p.y << ": " << int(f.at(int(p.x), int(p.y)).r) << ","
                << int(f.at(int(p.x), int(p.y)).g) << "," << int(f.at(int(p.x), int(p.y)).b) << ","
                << int(f.at(int(p.x), int(p.y)).a);
        // The pixels just outside keep what was below.
        EXPECT_NE(f.at(150, 130), c.expected) << c.what;
    }
}

TEST_F(RendererTest, FlipMirrorsThePicture) {
    // 2x2: top row red | green, bottom row blue | white.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2D* t = rendertest::textureFrom(px, 2, 2);
    ASSERT_NE(t, nullptr);
    // The picture is enlarged 50 times; without smoothing each texel stays a flat 50x50 block, so
    // samples at the block centres read pure colours.
    t->setAliasTexParameters();
    struct Case {
        bool flipX, flipY;
        Color4B topLeft, bottomRight;
    };
    const Case cases[] = {
        {false, false, Color4B(255, 0, 0, 255), Color4B(255, 255, 255, 255)},
        {true, false, Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255)},
        {false, true, Color4B(0, 0, 255, 255), Color4B(0, 255, 0, 255)},
        {true, true, Color4B(255, 255, 255, 255), Color4B(255, 0, 0, 255)},
    };
    // Two opposite corners are enough to tell the four cases apart. With flipX the columns swap,
    // so green comes to the top left and blue to the bottom right; with flipY the rows swap and
    // those two colours change places.
    for (const Case& c : cases) {
        renderer()->beginFrame(Color4B(0, 0, 0, 255));
        renderer()->drawTexture(t, Rect(0, 0, 2, 2), Size(100, 100), translate(0, 0), Color4B(255, 255, 255, 255),
                                c.flipX, c.flipY);
        renderer()->endFrame();
        Frame f = readFrame();
        EXPECT_TRUE(near(f.at(25, 75), c.topLeft)) << "flipX " << c.flipX << " flipY " << c.flipY;
        EXPECT_TRUE(near(f.at(75, 25), c.bottomRight)) << "flipX " << c.flipX << " flipY " << c.flipY;
    }
    t->release();
}

TEST_F(RendererTest, RotationPutsTheCornerWhereTheTransformSays) {
    // 200x100 solid rectangle rotated 30 degrees about its bottom-left corner at (600, 300).
    const float angle = 30.0f * float(M_PI) / 180.0f;
    AffineTransform t;
    // A point maps to (a*x + c*y + tx, b*x + d*y + ty), so positive angles turn counter-clockwise.
    // The corner (200, 0) goes to (600 + 200 * 0.866, 300 + 200 * 0.5), about (773.2, 400).
    t.a = std::cos(angle);
    t.b = std::sin(angle);
    t.c = -std::sin(angle);
    t.d = std::cos(angle);
    t.tx = 600;
    t.ty = 300;
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->drawSolidRect(Size(200, 100), t, Color4B(255, 0, 0, 255));
    renderer()->endFrame();
    Frame f = readFrame();
    const auto region = f.find(isRed);
    // Corners: (600,300), (773.2,400), (723.2,486.6), (550,386.6).
    EXPECT_NEAR(region.minX, 550, 1);
    EXPECT_NEAR(region.maxX, 773, 1);
    EXPECT_NEAR(region.minY, 300, 1);
    EXPECT_NEAR(region.maxY, 486, 1);
    // Rotation keeps the area at 20000; the allowance of 200 pixels is for the stepped edges.
    EXPECT_NEAR(region.count, 200 * 100, 200);
    // Just inside the far corner, and just beyond it along the long side.
    const Vec2 inside = t.apply(Vec2(195, 5));
    // Both points lie 5 units up from the long side, clear of that edge: 195 is 5 short of the end
    // and maps to about (766.4, 401.8), while 205 is 5 past it and maps to about (775.0, 406.8).
    // Cutting to whole pixels moves them by less than one, too little to cross the short edge.
    const Vec2 outside = t.apply(Vec2(205, 5));
    EXPECT_TRUE(isRed(f.at(int(inside.x), int(inside.y))));
    EXPECT_FALSE(isRed(f.at(int(outside.x), int(outside.y))));
}

TEST_F(RendererTest, ClipRectanglesNestAndIntersect) {
    struct Case {
        const char* name;
        std::vector<Rect> clips;
        int minX, minY, maxX, maxY, count;
    };
    // Bounds are inclusive. Nested: 100 to 199 and 150 to 249 share 150 to 199, which is 50x50.
    // Off target: x from -50 to 49 and y from 700 to 799 are cut by the 1280x720 target to 0 to 49
    // and 700 to 719, which is 50x20.
    const Case cases[] = {
        {"one", {Rect(100, 100, 50, 40)}, 100, 100, 149, 139, 50 * 40},
        {"nested", {Rect(100, 100, 100, 100), Rect(150, 150, 100, 100)}, 150, 150, 199, 199, 50 * 50},
        {"disjoint", {Rect(0, 0, 10, 10), Rect(500, 500, 10, 10)}, 0, 0, -1, -1, 0},
        {"off target", {Rect(-50, 700, 100, 100)}, 0, 700, 49, 719, 50 * 20},
    };
    for (const Case& c : cases) {
        renderer()->beginFrame(Color4B(0, 0, 0, 255));
        for (const Rect& clip : c.clips) renderer()->pushClip(clip);
        // The fill covers the whole target, so the red that remains is exactly the area the clips
        // let through.
        renderer()->drawSolidRect(Size(1280, 720), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
        for (size_t i = 0; i < c.clips.size(); ++i) renderer()->popClip();
        renderer()->endFrame();
        const auto region = readFrame().find(isRed);
        EXPECT_EQ(region.count, c.count) << c.name;
        // With no match, find leaves its start values, minX = 1280 and minY = 720, which are not
        // the zeros in the table, so bounds are compared only where something was drawn.
        if (c.count > 0) {
            EXPECT_EQ(region.minX, c.minX) << c.name;
            EXPECT_EQ(region.minY, c.minY) << c.name;
            EXPECT_EQ(region.maxX, c.maxX) << c.name;
            EXPECT_EQ(region.maxY, c.maxY) << c.name;
        }
    }
}

TEST_F(RendererTest, PoppingRestoresTheOuterClip) {
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->pushClip(Rect(0, 0, 100, 100));
    renderer()->pushClip(Rect(500, 500, 10, 10));  // empty intersection: nothing drawn
    renderer()->drawSolidRect(Size(1280, 720), AffineTransform::IDENTITY, Color4B(0, 255, 0, 255));
    // Removes the inner clip alone; the red fill that follows must be limited to the outer 100x100
    // again, neither blocked nor let out over the whole target.
    renderer()->popClip();
    renderer()->drawSolidRect(Size(1280, 720), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    renderer()->popClip();
    renderer()->endFrame();
    Frame f = readFrame();
    EXPECT_EQ(f.find([](const Color4B& c) { return c.g > 200; }).count, 0);
    EXPECT_EQ(f.find(isRed).count, 100 * 100);
    // An unbalanced push does not leak into the next frame.
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->pushClip(Rect(0, 0, 1, 1));
    renderer()->endFrame();
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->drawSolidRect(Size(1280, 720), AffineTransform::IDENTITY, Color4B(255, 0, 0, 255));
    renderer()->endFrame();
    // If the 1x1 clip of the previous frame were still in force, the count would be 1 instead of
    // the full target.
    EXPECT_EQ(readFrame().find(isRed).count, 1280 * 720);
}

TEST_F(RendererTest, TrianglesDrawPlainAndTextured) {
    using V = Renderer::Vertex;
    // A plain right triangle; its area is about half the square.
    V plain[3] = {{Vec2(0, 0), Color4B(255, 0, 0, 255), Vec2()},
                  {Vec2(100, 0), Color4B(255, 0, 0, 255), Vec2()},
                  {Vec2(0, 100), Color4B(255, 0, 0, 255), Vec2()}};
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    // With no texture the vertex colours are drawn as they are, and with no indices the vertices
    // are taken in order.
    renderer()->drawTriangles(nullptr, plain, 3, nullptr, 0);
    renderer()->endFrame();
    auto region = readFrame().find(isRed);
    // Half of 100 * 100 is 5000. The slanted side crosses about 100 pixels, and the allowance of
    // 120 covers either way of rounding them.
    EXPECT_NEAR(region.count, 5000, 120);
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.minY, 0);

    // Indexed textured quad, tinted green by its vertices.
    Texture2D* white = rendertest::solidTexture(2, 2, Color4B(255, 255, 255, 255));
    const Color4B g(0, 255, 0, 255);
    // Texture v grows downward, so the lower corners carry v = 1 and the upper ones v = 0.
    V quad[4] = {{Vec2(300, 300), g, Vec2(0, 1)},
                 {Vec2(400, 300), g, Vec2(1, 1)},
                 {Vec2(400, 400), g, Vec2(1, 0)},
                 {Vec2(300, 400), g, Vec2(0, 0)}};
    // Two triangles that share the diagonal from vertex 0 to vertex 2; the array serves the
    // picture quads further down as well.
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    renderer()->beginFrame(Color4B(0, 0, 0, 255));
    renderer()->drawTriangles(white, quad, 4, indices, 6);
    // Bad input is refused rather than read out of bounds.
    const int badIndices[3] = {0, 1, 7};
    // Index 7 points past the three vertices. They are red and the quad is green, so the red count
    // of 0 below shows that this call drew nothing at all.
    renderer()->drawTriangles(nullptr, plain, 3, badIndices, 3);
    renderer()->endFrame();
    Frame f = readFrame();
    // The exact count also proves that no pixel is missed along the diagonal where the two
    // triangles meet.
    EXPECT_EQ(f.find([](const Color4B& c) { return c.g > 200 && c.r < 50; }).count, 100 * 100);
    EXPECT_EQ(f.find(isRed).count, 0);
    white->release();

    // Each quarter of the picture lands in its own quadrant, whatever the vertex order of the rectangle.
    // 16x16: red | green over blue | white.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Numbers the quarters 0 top left, 1 top right, 2 bottom left, 3 bottom right. For
            // example x = 10, y = 3 gives 0 * 2 + 1 = 1, which is green; quarter 3 sets all three
            // channels and is white.
            const int q = (y >= 8) * 2 + (x >= 8);
            uint8_t* p = &px[size_t(y * 16 + x) * 4];
            p[0] = (q == 0 || q == 3) ? 255 : 0;
            p[1] = (q == 1 || q == 3) ? 255 : 0;
            p[2] = (q == 2 || q == 3) ? 255 : 0;
            p[3] = 255;
        }
    Texture2D* quads = rendertest::textureFrom(px, 16, 16);
    quads->setAliasTexParameters();
    const Color4B w(255, 255, 255, 255);
    V bottomFirst[4] = {{Vec2(0, 0), w, Vec2(0, 1)},
                        {Vec2(100, 0), w, Vec2(1, 1)},
                        {Vec2(100, 100), w, Vec2(1, 0)},
                        {Vec2(0, 100), w, Vec2(0, 0)}};
    // The same corners in reverse order: they start at the top left, wind the other way, and the
    // shared indices now split the rectangle along its other diagonal. Position and texture
    // coordinate travel together in each vertex, so the picture must not change.
    V topFirst[4] = {bottomFirst[3], bottomFirst[2], bottomFirst[1], bottomFirst[0]};
    for (V* quad : {bottomFirst, topFirst}) {
        renderer()->beginFrame(Color4B(0, 0, 0, 255));
        renderer()->drawTriangles(quads, quad, 4, indices, 6);
        renderer()->endFrame();
        f = readFrame();
        // Each sample is the centre of a 50x50 quadrant, so a flip, a mirror or swapped corners
        // would put another colour there.
        EXPECT_TRUE(near(f.at(25, 75), Color4B(255, 0, 0, 255)));
        EXPECT_TRUE(near(f.at(75, 75), Color4B(0, 255, 0, 255)));
        EXPECT_TRUE(near(f.at(25, 25), Color4B(0, 0, 255, 255)));
        EXPECT_TRUE(near(f.at(75, 25), Color4B(255, 255, 255, 255)));
    }
    quads->release();
}

}  // namespace
