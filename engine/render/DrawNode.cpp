/*
 * Turns each shape into triangles at the moment it is requested and keeps them in node space. The
 * shape methods all end in addTriangle, which appends to m_triangles and marks the node dirty.
 * draw leaves that list untouched and writes transformed, faded copies to m_world, so a change of
 * position or opacity needs no rebuilding of shapes.
 */
#include "render/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {
uint8_t channel(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
Color4B toColor4B(const Color4F& c) { return Color4B(channel(c.r), channel(c.g), channel(c.b), channel(c.a)); }

constexpr int kMaxCircleSegments = 360;
}  // namespace

DrawNode* DrawNode::create() {
    DrawNode* node = new (std::nothrow) DrawNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// The only place that adds vertices, always three at once; getTriangleCount's division by three
// relies on it.
void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color) {
    m_triangles.push_back({a, color, Vec2()});
    m_triangles.push_back({b, color, Vec2()});
    m_triangles.push_back({c, color, Vec2()});
    markDirty();
}

void DrawNode::clear() {
    if (m_triangles.empty()) return;
    m_triangles.clear();
    markDirty();
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Color4B c = toColor4B(color);
    const Vec2 p1(destination.x, origin.y), p3(origin.x, destination.y);
    addTriangle(origin, p1, destination, c);
    addTriangle(origin, destination, p3, c);
}

// The corners may come in any order. The width is capped at half the shorter side so opposite
// strips never overlap: a 10 by 4 rectangle with lineWidth 3 gets w = 2, and top and bottom fill
// it. A rectangle without width or height draws nothing.
void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color, float lineWidth) {
    const float minX = std::min(origin.x, destination.x), maxX = std::max(origin.x, destination.x);
    const float minY = std::min(origin.y, destination.y), maxY = std::max(origin.y, destination.y);
    const float w = std::min({std::max(lineWidth, 0.0f), (maxX - minX) / 2, (maxY - minY) / 2});
    if (w <= 0) return;
    drawSolidRect(Vec2(minX, minY), Vec2(maxX, minY + w), color);                // bottom
    drawSolidRect(Vec2(minX, maxY - w), Vec2(maxX, maxY), color);                // top
    // The side strips stop short of the top and bottom ones, so a translucent colour is not
    // blended twice at the corners.
    drawSolidRect(Vec2(minX, minY + w), Vec2(minX + w, maxY - w), color);        // left
    drawSolidRect(Vec2(maxX - w, minY + w), Vec2(maxX, maxY - w), color);        // right
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float lineWidth) {
    const Vec2 d = to - from;
    const float length = std::hypot(d.x, d.y);
    if (length <= 0 || lineWidth <= 0) return;
    // Perpendicular to the line and half its width long. From (0,0) to (10,0) with width 2, n is
    // (0,1) and the corners lie at y = -1 and y = 1. The length check above prevents a division by
    // zero.
    const Vec2 n(-d.y / length * lineWidth / 2, d.x / length * lineWidth / 2);
    const Color4B c = toColor4B(color);
    addTriangle(from - n, to - n, to + n, c);
    addTriangle(from - n, to + n, from + n, c);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    addTriangle(p1, p2, p3, toColor4B(color));
}

void DrawNode::drawSolidPoly(const Vec2* points, int count, const Color4F& color) {
    if (!points || count < 3) return;
    const Color4B c = toColor4B(color);
    // Gives count - 2 triangles: five points produce three.
    for (int i = 1; i + 1 < count; ++i) addTriangle(points[0], points[i], points[i + 1], c);
}

// Segments are clamped to 3..360, so a zero or negative count still draws a triangle. The last
// step reaches a full turn and closes the fan at the starting point.
void DrawNode::drawSolidCircle(const Vec2& centre, float radius, int segments, const Color4F& color) {
    if (radius <= 0) return;
    segments = std::clamp(segments, 3, kMaxCircleSegments);
    const Color4B c = toColor4B(color);
    Vec2 previous(centre.x + radius, centre.y);
    for (int i = 1; i <= segments; ++i) {
        const float angle = 2.0f * float(M_PI) * float(i) / float(segments);
        const Vec2 next(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
        addTriangle(centre, previous, next, c);
        previous = next;
    }
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t /*flags*/) {
    if (!renderer || m_triangles.empty()) return;
    const unsigned opacity = getDisplayedOpacity();
    m_world.resize(m_triangles.size());
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        m_world[i].position = toWorld.apply(m_triangles[i].position);
        m_world[i].color = m_triangles[i].color;
        // Adding 127 rounds to the nearest value instead of down: alpha 200 at opacity 128 gives
        // 25727 / 255 = 100.
        m_world[i].color.a = uint8_t((m_triangles[i].color.a * opacity + 127) / 255);
        m_world[i].uv = Vec2();
    }
    renderer->drawTriangles(nullptr, m_world.data(), int(m_world.size()), nullptr, 0);
}

}  // namespace engine
