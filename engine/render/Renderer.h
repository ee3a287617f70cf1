// The drawing interface nodes use from draw(). World space is the 1280x720 design space, origin
// bottom left; the renderer maps it onto its target (window or off-screen surface) with exact fit.
// Main-thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Types.h"

namespace engine {

class Texture2D;

class Renderer {
public:
    virtual ~Renderer() = default;

    // Draws `src` (texture pixels, origin top left) of the texture onto the rectangle
    // (0,0)-(quadSize) of node space, mapped to world space by `toWorld`, modulated by `color`
    // (its alpha is the cascaded opacity). flipX/flipY mirror the picture inside the rectangle.
    virtual void drawTexture(Texture2D* texture, const Rect& src, const Size& quadSize,
                             const AffineTransform& toWorld, const Color4B& color, bool flipX = false,
                             bool flipY = false) = 0;
    // A filled rectangle (0,0)-(size) of node space.
    virtual void drawSolidRect(const Size& size, const AffineTransform& toWorld, const Color4B& color) = 0;
    // Arbitrary textured triangles (texture may be null for plain colour); positions in world space,
    // uv in 0..1. Used by particles and nine-slice sprites.
    struct Vertex {
        Vec2 position;
        Color4B color;
        Vec2 uv;
    };
    virtual void drawTriangles(Texture2D* texture, const Vertex* vertices, int count,
                               const int* indices, int indexCount) = 0;

    // How the following draws combine with what is below: ALPHA (straight alpha, the default) or
    // ADDITIVE (colour times alpha added, as glowing particles use). beginFrame resets it to ALPHA.
    enum class BlendMode { ALPHA, ADDITIVE };
    virtual void setBlendMode(BlendMode mode) { (void)mode; }
    virtual BlendMode getBlendMode() const { return BlendMode::ALPHA; }

    // Clipping to a world-space rectangle, intersected with the enclosing clip.
    virtual void pushClip(const Rect& worldRect) = 0;
    virtual void popClip() = 0;

    virtual void beginFrame(const Color4B& clear) = 0;
    // The frame is drawn: its pixels can be read until it is presented.
    virtual void finishFrame() = 0;
    // Shows the finished frame (a window's present; nothing off screen).
    virtual void presentFrame() = 0;
    void endFrame() {
        finishFrame();
        presentFrame();
    }

    // The last finished frame at design resolution, RGBA8888 rows top-down (for screenshots/tests).
    // A renderer that draws straight into a window has the pixels only until it presents them
    // (unless it was asked to keep them): false after that.
    virtual bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;
    // One rectangle of it (target pixels, origin top left), rows top-down; false when it is not
    // inside the frame. Cheap enough to run every frame for a small rectangle.
    virtual bool readPixelsRect(int x, int y, int w, int h, std::vector<uint8_t>& rgba) = 0;
};

}  // namespace engine
