/*
 * Draws sprites, nine-part sprites and colour layers through the renderer, then judges them by the
 * pixels read back. A test hangs its nodes under the fixture's root, draws that root, and searches
 * the frame for a colour, comparing its inclusive bounds and pixel count, or samples single
 * points. World coordinates have y pointing up, so minY is the bottom edge. Loops that run several
 * cases empty the root after each one, because a sprite left behind would be drawn into the next
 * picture. Textures made by the helpers carry one reference that the test has to release, while
 * sprites keep a reference of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "2d/Node.h"
#include "RenderFixture.h"
#include "render/LayerColor.h"
#include "render/Scale9Sprite.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"

using namespace engine;
using rendertest::Frame;
using rendertest::isRed;
using rendertest::near;

namespace {

class SpriteTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_root = Node::create();
        // The retain keeps the root alive for the whole test and is paired with the release in
        // TearDown. The texture below needs no retain, as solidTexture already hands over a
        // reference.
        m_root->retain();
        m_red = rendertest::solidTexture(10, 10, Color4B(255, 0, 0, 255));
        ASSERT_NE(m_red, nullptr);
    }
    void TearDown() override {
        m_root->release();
        m_red->release();
        RenderTest::TearDown();
    }
    Node* m_root = nullptr;
    Texture2D* m_red = nullptr;
};

TEST_F(SpriteTest, GeometryPutsTheSpriteWhereExpected) {
    // One placement and the red area it should give. Bounds are inclusive, so the last pixel is
    // start + size - 1: the centred case starts at 640 - 0.5 * 100 = 590 and ends at 590 + 100 - 1
    // = 689.
    struct Case {
        const char* name;
        Vec2 anchor, position;
        float scaleX, scaleY, rotation;
        int minX, minY, maxX, maxY;  // expected red bounds, inclusive
        int count;                   // 0: the whole bounding box
    };
    // The scaled case is 200 wide and 25 high. Its vertical edges fall on half pixels, 360 - 12.5
    // = 347.5 and 372.5, which is why axis-aligned bounds also get a tolerance of one pixel.
    const Case cases[] = {
        // Default anchor (0.5, 0.5): centred on its position; content 100x50 from the texture rect.
        {"centred", Vec2(0.5f, 0.5f), Vec2(640, 360), 1, 1, 0, 590, 335, 689, 384, 0},
        {"corner anchor", Vec2(0, 0), Vec2(200, 100), 1, 1, 0, 200, 100, 299, 149, 0},
        {"top-right anchor", Vec2(1, 1), Vec2(200, 100), 1, 1, 0, 100, 50, 199, 99, 0},
        {"scaled about the anchor", Vec2(0.5f, 0.5f), Vec2(640, 360), 2, 0.5f, 0, 540, 348, 739, 372, 0},
        // 90 degrees clockwise about the bottom-left corner: the long side points down.
        {"rotated 90", Vec2(0, 0), Vec2(400, 300), 1, 1, 90, 400, 200, 449, 299, 0},
        // 30 degrees: corners at (600,300), (686.6,250), (711.6,293.3), (625,343.3).
        {"rotated 30", Vec2(0, 0), Vec2(600, 300), 1, 1, 30, 600, 250, 711, 343, 5000},
        // Negative scale mirrors about the anchor.
        {"mirrored", Vec2(0, 0), Vec2(600, 300), -1, 1, 0, 500, 300, 599, 349, 0},
    };
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithTexture(m_red);
        ASSERT_NE(sprite, nullptr);
        // Set after creation, because creating the sprite takes the size from the texture, here
        // 10x10. The picture is then stretched to 100x50, and anchor, scale and rotation work on
        // that size.
        sprite->setContentSize(Size(100, 50));
        sprite->setAnchorPoint(c.anchor);
        sprite->setPosition(c.position);
        sprite->setScale(c.scaleX, c.scaleY);
        sprite->setRotation(c.rotation);
        m_root->addChild(sprite);
        drawScene(m_root);
        // Mostly red: the smoothed corners of a rotated picture count too.
        const auto r = readFrame().find([](const Color4B& p) { return p.r > 100 && p.g < 50 && p.b < 50; });
        // Whole pixels when axis-aligned; the software rotation lands within a few pixels otherwise.
        const int tolerance = c.count ? 3 : 1;
        EXPECT_NEAR(r.minX, c.minX, tolerance) << c.name;
        EXPECT_NEAR(r.minY, c.minY, tolerance) << c.name;
        EXPECT_NEAR(r.maxX, c.maxX, tolerance) << c.name;
        EXPECT_NEAR(r.maxY, c.maxY, tolerance) << c.name;
        // With count 0 the whole box must be red, for example 100 * 50 = 5000 pixels. The slack of
        // 110 forgives one lost row of 100, but not a row and a column together, which would cost
        // 149.
        const int count = c.count ? c.count : (c.maxX - c.minX + 1) * (c.maxY - c.minY + 1);
        // Smoothed edges of a rotated picture are partly red: allow about one pixel of its outline.
        EXPECT_NEAR(r.count, count, c.count ? 300 : 110) << c.name;
        // Without this the next case's search would also find this sprite's red pixels and report
        // bounds around both.
        m_root->removeAllChildren();
    }
}

// The rectangle starts at column 1 and is 2 wide, so it selects green and blue. Scaled by 50 from
// the corner, green covers x 0 to 49 and blue 50 to 99, and the sample points 25 and 75 are the
// middles of the two.
TEST_F(SpriteTest, TextureRectPicksPartOfTheTextureAndSetsTheSize) {
    // 4x1: red, green, blue, white.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2D* strip = rendertest::textureFrom(px, 4, 1);
    Sprite* sprite = Sprite::createWithTexture(strip, Rect(1, 0, 2, 1));
    EXPECT_EQ(sprite->getContentSize(), Size(2, 1));
    // Nearest sampling keeps each enlarged texel one flat colour. Smoothing could mix neighbouring
    // texels, including the red one just outside the rectangle.
    strip->setAliasTexParameters();
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setScale(50);
    m_root->addChild(sprite);
    drawScene(m_root);
    Frame f = readFrame();
    EXPECT_TRUE(near(f.at(25, 25), Color4B(0, 255, 0, 255)));
    EXPECT_TRUE(near(f.at(75, 25), Color4B(0, 0, 255, 255)));
    // Red sits directly left of the chosen part, so a rectangle that is off by one column shows up
    // here.
    EXPECT_EQ(f.find(isRed).count, 0);
    // Flipping mirrors the chosen part inside the same area: the two colours swap places and the
    // sprite does not move.
    sprite->setFlippedX(true);
    drawScene(m_root);
    f = readFrame();
    EXPECT_TRUE(near(f.at(25, 25), Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(near(f.at(75, 25), Color4B(0, 255, 0, 255)));
    strip->release();
}

// The sprite keeps the full size of the rectangle it asked for, and the missing part stays undrawn
// rather than being filled by stretching or repeating the existing part.
TEST_F(SpriteTest, RectangleBeyondTheTextureDrawsOnlyWhatExists) {
    // 10x10 red texture, rectangle (5, 0, 10, 10): only its left half lies on the texture.
    struct Case {
        bool flipX;
        int minX, maxX;
    };
    // At scale 10 the sprite spans x 100 to 199. Texture columns 5 to 9 exist and fill 100 to 149,
    // columns 10 to 14 do not. Flipping moves the existing half to 150 to 199, so the gap has to
    // be mirrored along with the picture.
    for (const Case& c : {Case{false, 100, 149}, Case{true, 150, 199}}) {
        Sprite* sprite = Sprite::createWithTexture(m_red, Rect(5, 0, 10, 10));
        EXPECT_EQ(sprite->getContentSize(), Size(10, 10));
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(100, 100);
        sprite->setScale(10);
        sprite->setFlippedX(c.flipX);
        m_root->addChild(sprite);
        drawScene(m_root);
        const auto r = readFrame().find(isRed);
        EXPECT_EQ(r.minX, c.minX) << "flipX " << c.flipX;
        EXPECT_EQ(r.maxX, c.maxX) << "flipX " << c.flipX;
        EXPECT_EQ(r.minY, 100);
        EXPECT_EQ(r.maxY, 199);
        EXPECT_EQ(r.count, 50 * 100);
        m_root->removeAllChildren();
    }
    // Entirely outside: nothing.
    Sprite* outside = Sprite::createWithTexture(m_red, Rect(20, 0, 10, 10));
    m_root->addChild(outside);
    drawScene(m_root);
    EXPECT_EQ(readFrame().find(isRed).count, 0);
}

TEST_F(SpriteTest, OpacityCascadesAndBlendsOverTheParent) {
    // A white texture takes on exactly the colour set on the sprite, since tinting multiplies the
    // texels.
    Texture2D* white = rendertest::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    struct Case {
        const char* name;
        uint8_t parentOpacity, childOpacity;
        Color3B childColor;
        Color4B expectedChild;   // over the parent
        Color4B expectedParent;  // parent over the black clear
    };
    // Half red over blue gives red 255 * 128 / 255 = 128 and leaves blue 127. In the cascaded case
    // the child's opacity becomes 128 * 128 / 255, about 64, over a parent already darkened to
    // blue 128: red is 64 and blue 128 * 191 / 255, about 96.
    const Case cases[] = {
        {"half-transparent red child over opaque blue", 255, 128, Color3B(255, 0, 0), Color4B(128, 0, 127, 255),
         Color4B(0, 0, 255, 255)},
        {"opaque child", 255, 255, Color3B(0, 255, 0), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255)},
        // Parent at half: the child's displayed opacity is halved too (a quarter over the half-blue).
        {"cascaded", 128, 128, Color3B(255, 0, 0), Color4B(64, 0, 96, 255), Color4B(0, 0, 128, 255)},
    };
    for (const Case& c : cases) {
        Sprite* parent = Sprite::createWithTexture(white);
        parent->setColor(Color3B(0, 0, 255));
        parent->setAnchorPoint(Vec2(0, 0));
        parent->setContentSize(Size(200, 200));
        parent->setOpacity(c.parentOpacity);
        // A red child multiplied by the parent's blue would turn black and hide the blending under
        // test.
        parent->setCascadeColorEnabled(false);  // its blue tint is its own; opacity still cascades
        Sprite* child = Sprite::createWithTexture(white);
        child->setColor(c.childColor);
        child->setAnchorPoint(Vec2(0, 0));
        child->setContentSize(Size(100, 100));
        child->setOpacity(c.childOpacity);
        parent->addChild(child);
        m_root->addChild(parent);
        drawScene(m_root);
        Frame f = readFrame();
        // The child covers 0 to 99 and the parent 0 to 199, so (50, 50) shows the child over the
        // parent and (150, 150) the parent alone. The tolerance of 3 absorbs the rounding of 8-bit
        // blending.
        EXPECT_TRUE(near(f.at(50, 50), c.expectedChild, 3))
            << c.name << ": " << int(f.at(50, 50).r) << "," << int(f.at(50, 50).g) << "," << int(f.at(50, 50).b);
        EXPECT_TRUE(near(f.at(150, 150), c.expectedParent, 3)) << c.name;
        m_root->removeAllChildren();
    }
    white->release();
}

// A subclass whose init() builds its own texture, the way a video view does.
class OwnTextureSprite : public Sprite {
public:
    // The new object starts with one reference. On success autorelease hands that reference to the
    // pool, so a caller that wants to keep the sprite must retain it or add it to a parent. On
    // failure release destroys it at once.
    static OwnTextureSprite* create() {
        auto* sprite = new OwnTextureSprite();
        if (sprite->init()) {
            sprite->autorelease();
            return sprite;
        }
        sprite->release();
        return nullptr;
    }
    // initWithTexture must not call the virtual init() in turn, or this override would enter
    // itself again without end.
    bool init() override {
        Texture2D* texture = rendertest::solidTexture(4, 2, Color4B(255, 0, 0, 255));
        const bool ok = texture && initWithTexture(texture);
        // Drops the reference from solidTexture whether or not the initialisation worked. After
        // success the sprite's own reference keeps the texture alive for drawing.
        if (texture) texture->release();
        return ok;
    }
};

TEST_F(SpriteTest, SubclassInitMayCallInitWithTexture) {
    OwnTextureSprite* sprite = OwnTextureSprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(4, 2));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    sprite->setPosition(100, 100);
    m_root->addChild(sprite);
    drawScene(m_root);
    // Unscaled, the 4x2 texture covers 8 pixels. Centred on (100, 100) its edges lie at 98 and 99,
    // on whole pixels, so the count is exact.
    EXPECT_EQ(readFrame().find(isRed).count, 8);
}

TEST_F(SpriteTest, InvisibleOrTexturelessSpritesDrawNothing) {
    // Creating a sprite without a texture succeeds, and giving it a size must not make it draw
    // anything.
    Sprite* empty = Sprite::create();
    ASSERT_NE(empty, nullptr);
    empty->setContentSize(Size(100, 100));
    Sprite* hidden = Sprite::createWithTexture(m_red);
    hidden->setVisible(false);
    m_root->addChild(empty);
    m_root->addChild(hidden);
    drawScene(m_root);
    EXPECT_EQ(readFrame().find(isRed).count, 0);
    // Asking for a picture that cannot be had yields nullptr rather than an empty sprite, so
    // callers have to check the result.
    EXPECT_EQ(Sprite::create("no/such/file.png"), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
}

TEST_F(SpriteTest, Scale9KeepsCornersAndStretchesTheCentre) {
    // 30x30: a 10-pixel red border around a green centre.
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool border = x < 10 || x >= 20 || y < 10 || y >= 20;
            // Pixels are stored row by row with 4 bytes each: (10, 10), the first green one,
            // starts at byte (10 * 30 + 10) * 4 = 1240.
            uint8_t* p = &px[size_t(y * 30 + x) * 4];
            p[0] = border ? 255 : 0;
            p[1] = border ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    Texture2D* frame = rendertest::textureFrom(px, 30, 30);
    // The 10-pixel centre is stretched to 280, and smoothing would blur red into green along the
    // seams and spoil the exact counts below.
    frame->setAliasTexParameters();
    // The rectangle names the stretchable centre, not the border: whatever lies outside it, 10
    // pixels on each side here, forms the caps.
    Scale9Sprite* nine = Scale9Sprite::createWithTexture(frame, Rect(10, 10, 10, 10));
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getContentSize(), Size(30, 30));
    // The caps keep their 10 pixels, leaving a centre of 300 - 20 = 280 by 100 - 20 = 80. From
    // position 100 it therefore covers x 110 to 389 and y 110 to 189.
    nine->setPreferredSize(Size(300, 100));
    nine->setAnchorPoint(Vec2(0, 0));
    nine->setPosition(100, 100);
    m_root->addChild(nine);
    drawScene(m_root);
    Frame f = readFrame();
    const auto green = f.find([](const Color4B& c) { return c.g > 200 && c.r < 50; });
    EXPECT_EQ(green.minX, 110);
    EXPECT_EQ(green.maxX, 389);
    EXPECT_EQ(green.minY, 110);
    EXPECT_EQ(green.maxY, 189);
    EXPECT_EQ(green.count, 280 * 80);
    EXPECT_EQ(f.find(isRed).count, 300 * 100 - 280 * 80);

    // Smaller than both caps: the caps shrink, the centre disappears.
    nine->setPreferredSize(Size(10, 10));
    // The same node is drawn a second time, so a new preferred size has to take effect after the
    // first drawing too.
    drawScene(m_root);
    f = readFrame();
    EXPECT_EQ(f.find([](const Color4B& c) { return c.g > 200; }).count, 0);
    // The shrunken caps should fill the whole 10 * 10 area, with some slack for rounding at their
    // edges.
    EXPECT_NEAR(f.find(isRed).count, 100, 10);

    // Without insets the middle third is the centre.
    Scale9Sprite* thirds = Scale9Sprite::createWithTexture(frame);
    EXPECT_EQ(thirds->getCapInsets().origin.x, 10);
    EXPECT_EQ(thirds->getCapInsets().size.width, 10);
    frame->release();
}

TEST_F(SpriteTest, LayerColorFillsItsRectangle) {
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 128), 100, 60);
    ASSERT_NE(layer, nullptr);
    layer->setPosition(10, 20);
    m_root->addChild(layer);
    drawScene(m_root);
    Frame f = readFrame();
    // Alpha 128 over the black clear gives green 128, so the threshold must stay below that. The
    // layer's position is its lower-left corner, unlike a sprite's default centre.
    const auto g = f.find([](const Color4B& c) { return c.g > 100; });
    EXPECT_EQ(g.count, 100 * 60);
    EXPECT_EQ(g.minX, 10);
    EXPECT_EQ(g.minY, 20);
    EXPECT_TRUE(near(f.at(50, 50), Color4B(0, 128, 0, 255)));
    // The default size is the visible area.
    LayerColor* full = LayerColor::create(Color4B(1, 2, 3, 255));
    EXPECT_EQ(full->getContentSize(), Size(1280, 720));
}

}  // namespace
