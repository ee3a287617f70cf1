// Simple shapes in node space: filled rectangles, polygons, circles and dots, lines and rectangle
// outlines of a given width. Shapes accumulate until clear(); they are drawn as one triangle list,
// their alpha times the node's displayed opacity. Main-thread only.
#pragma once

#include <vector>

#include "2d/Node.h"
#include "render/Renderer.h"

namespace engine {

class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Outline `lineWidth` wide, inside the rectangle.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color, float lineWidth = 1);
    // A line `lineWidth` wide centred on the segment.
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float lineWidth = 1);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    // A convex polygon (fan from the first point); fewer than three points draw nothing.
    void drawSolidPoly(const Vec2* points, int count, const Color4F& color);
    void drawSolidCircle(const Vec2& centre, float radius, int segments, const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color) { drawSolidCircle(position, radius, 32, color); }
    void clear();
    // Triangles accumulated so far.
    size_t getTriangleCount() const { return m_triangles.size() / 3; }

    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "DrawNode"; }

protected:
    DrawNode() = default;

private:
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color);

    std::vector<Renderer::Vertex> m_triangles;  // node space, three vertices a triangle
    std::vector<Renderer::Vertex> m_world;      // scratch for drawing
};

}  // namespace engine
