/*
 * Draws shapes with a DrawNode, renders the node and judges the result by reading pixels back: how
 * many have the colour, and where their bounding box lies. drawScene has to come before readFrame,
 * which returns what was drawn. The second test reuses one node for transform, opacity, clearing
 * and degenerate input, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "2d/Node.h"
#include "RenderFixture.h"
#include "render/DrawNode.h"

using namespace engine;
using rendertest::Frame;
using rendertest::isRed;

namespace {

class DrawNodeTest : public rendertest::RenderTest {};

TEST_F(DrawNodeTest, ShapesCoverTheirArea) {
    const Color4F red(1, 0, 0, 1);
    struct Case {
        const char* name;
        std::function<void(DrawNode*)> draw;
        int count, tolerance;
        int minX, minY, maxX, maxY;
    };
    // Bounds are inclusive pixels, so a rectangle ending at x = 110 has maxX 109. The outline
    // grows inwards: 100 x 50 minus the 96 x 46 hole leaves 584 pixels. The line is centred on y =
    // 100 and its 4 px fill rows 98 to 101. Slanted and round edges get a wider count tolerance.
    const Case cases[] = {
        {"solid rect", [&](DrawNode* d) { d->drawSolidRect(Vec2(10, 20), Vec2(110, 70), red); }, 100 * 50, 0, 10, 20,
         109, 69},
        {"outline 2 px", [&](DrawNode* d) { d->drawRect(Vec2(10, 20), Vec2(110, 70), red, 2); },
         100 * 50 - 96 * 46, 8, 10, 20, 109, 69},
        {"circle r=40", [&](DrawNode* d) { d->drawSolidCircle(Vec2(200, 200), 40, 64, red); },
         int(M_PI * 40 * 40), 130, 160, 160, 239, 239},
        {"horizontal line 4 px", [&](DrawNode* d) { d->drawLine(Vec2(300, 100), Vec2(400, 100), red, 4); }, 400, 0,
         300, 98, 399, 101},
        {"triangle", [&](DrawNode* d) { d->drawTriangle(Vec2(0, 0), Vec2(100, 0), Vec2(0, 100), red); }, 5000, 120, 0,
         0, 99, 99},
    };
    for (const Case& c : cases) {
        DrawNode* node = DrawNode::create();
        ASSERT_NE(node, nullptr);
        c.draw(node);
        drawScene(node);
        const auto r = readFrame().find(isRed);
        EXPECT_NEAR(r.count, c.count, c.tolerance) << c.name;
        EXPECT_NEAR(r.minX, c.minX, 1) << c.name;
        EXPECT_NEAR(r.minY, c.minY, 1) << c.name;
        EXPECT_NEAR(r.maxX, c.maxX, 1) << c.name;
        EXPECT_NEAR(r.maxY, c.maxY, 1) << c.name;
    }
}

TEST_F(DrawNodeTest, FollowsTheNodeAndItsOpacityAndClears) {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(10, 10), Color4F(0, 1, 0, 1));
    node->setPosition(500, 300);
    node->setScale(3);
    node->setOpacity(128);
    drawScene(node);
    Frame f = readFrame();
    // Opacity 128 halves the green to about 128, so the threshold has to stay below that.
    const auto green = f.find([](const Color4B& c) { return c.g > 100; });
    EXPECT_EQ(green.count, 30 * 30);
    EXPECT_EQ(green.minX, 500);
    EXPECT_EQ(green.minY, 300);
    EXPECT_TRUE(rendertest::near(f.at(510, 310), Color4B(0, 128, 0, 255)));
    EXPECT_EQ(node->getTriangleCount(), 2u);
    node->clear();
    drawScene(node);
    EXPECT_EQ(readFrame().find([](const Color4B& c) { return c.g > 100; }).count, 0);
    // Degenerate input draws nothing.
    const Vec2 two[2] = {Vec2(0, 0), Vec2(5, 5)};
    // The count is already zero after clear(), so a triangle added by any of these calls would
    // show.
    node->drawSolidPoly(two, 2, Color4F(1, 1, 1, 1));
    node->drawLine(Vec2(1, 1), Vec2(1, 1), Color4F(1, 1, 1, 1));
    node->drawSolidCircle(Vec2(0, 0), -3, 10, Color4F(1, 1, 1, 1));
    EXPECT_EQ(node->getTriangleCount(), 0u);
}

}  // namespace
