// The Renderer on top of SDL_Renderer: world space maps 1:1 onto the frame, y flipped. A window of
// the design size is drawn into straight; any other window gets a target texture at design
// resolution that is then stretched onto it; off screen the frame is the memory surface itself (or
// a target texture when sizes or formats differ). Straight-alpha blending throughout. Textured quads whose transform has no skew (rotation,
// scale, mirroring) are single rotated copies, exact on whole pixels when axis-aligned; skewed quads
// and triangle lists go through SDL_RenderGeometry. The software renderer of a headless view draws
// the same pixels as a window. Main-thread only.
//
// Shortcuts that leave the pixels as they would be: an opaque picture at full opacity is copied, not
// blended; the clear of a frame is skipped when its first draw covers the whole target with such a
// copy; on the software renderer, smoothly stretched copies that are blended keep their stretched
// picture (StretchCache) instead of stretching it again on every draw; off screen, 1:1 blends of
// unmodulated pictures are done here four pixels at a time (SDL blends one by one), to the byte as
// SDL does them.
#pragma once

#include <vector>

#include "render/Renderer.h"
#include "render/StretchCache.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;

namespace engine {

class SDLRenderer : public Renderer {
public:
    // `presentToWindow`: endFrame stretches the frame onto the renderer's own output and presents it.
    // `surface`: the memory surface a software renderer draws on off screen (headless); at design
    // size the frame is drawn straight into it.
    bool init(SDL_Renderer* renderer, int designWidth, int designHeight, bool presentToWindow,
              SDL_Surface* surface = nullptr);
    // Recreates the design target (contents are lost).
    bool setDesignSize(int width, int height);
    int getDesignWidth() const { return m_width; }
    int getDesignHeight() const { return m_height; }
    // Presenting to a window: keep the design area's shape (centred, black bars over the rest)
    // instead of stretching it over the whole output. Off by default.
    void setKeepAspect(bool keep) { m_keepAspect = keep; }
    bool getKeepAspect() const { return m_keepAspect; }
    // Frees the target; the renderer draws nothing afterwards.
    void shutdown();

    void drawTexture(Texture2D* texture, const Rect& src, const Size& quadSize, const AffineTransform& toWorld,
                     const Color4B& color, bool flipX = false, bool flipY = false) override;
    void drawSolidRect(const Size& size, const AffineTransform& toWorld, const Color4B& color) override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, int count, const int* indices,
                       int indexCount) override;
    void setBlendMode(BlendMode mode) override { m_blendMode = mode; }
    BlendMode getBlendMode() const override { return m_blendMode; }
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    void beginFrame(const Color4B& clear) override;
    void finishFrame() override;
    void presentFrame() override;
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;
    bool readPixelsRect(int x, int y, int w, int h, std::vector<uint8_t>& rgba) override;

    // Draw calls submitted since the last beginFrame (for benchmarks and tests).
    unsigned getDrawCallCount() const { return m_drawCalls; }
    // Frames finished since init.
    unsigned getFrameCount() const { return m_frames; }
    // The shortcuts above, on by default; off draws every picture the plain way (for tests that
    // compare the two, and benchmarks).
    void setShortcutsEnabled(bool enabled);
    bool getShortcutsEnabled() const { return m_shortcuts; }
    // The frame is the window's own back buffer (the window has the design size): its pixels are
    // readable between finishFrame and presentFrame only, unless keepNextFrame asked for a copy.
    bool drawsIntoWindow() const { return m_intoWindow; }
    // The next finished frame is copied before it is presented, so that readPixels gives it
    // afterwards (until a later frame is finished). For screenshots of a window drawn into.
    void keepNextFrame() { m_keepNext = true; }
    // The window's size in pixels changed: draws straight into it or through a target again.
    bool outputResized();

    // Stretched copies kept (for tests and benchmarks).
    const StretchCache& getStretchCache() const { return m_stretchCache; }

    ~SDLRenderer() override;

private:
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    void applyClip();
    // The frame's clear, done at the first draw that does not cover it (see beginFrame).
    void flushClear();
    // True when the target-pixel rectangle lies inside the target and the current clip.
    bool fullyVisible(int x, int y, int w, int h) const;
    // A smoothly stretched, blended copy drawn from the stretch cache; false when it cannot be.
    bool drawStretchedFromCache(SDL_Texture* texture, unsigned long long contentId, const SDL_Rect& src,
                                const SDL_Rect& out, const Color4B& color);
    // World (origin bottom left) to target pixels (origin top left); 1:1 at design resolution.
    Vec2 toTarget(const Vec2& world) const { return Vec2(world.x, float(m_height) - world.y); }
    bool ready() const { return m_target || m_direct || m_intoWindow; }
    // Chooses where frames are drawn for the current output and design sizes; false when a
    // target is needed and cannot be made.
    bool chooseTarget();
    // A 1:1 blend of an unmodulated picture done here, straight on the surface; false when the
    // texture's pixels are not at hand.
    bool blendDirect(Texture2D* texture, const SDL_Rect& src, const SDL_Rect& out);
    bool clippedOut() const { return !m_clips.empty() && (m_clips.back().w <= 0 || m_clips.back().h <= 0); }

    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_target = nullptr;  // null when drawing straight into m_surface
    SDL_Surface* m_surface = nullptr;
    bool m_direct = false;            // the frame is m_surface itself
    bool m_intoWindow = false;        // the frame is the window's back buffer (m_target null)
    bool m_unpresented = false;       // finished, not yet presented: the window still holds it
    bool m_keepNext = false;          // keepNextFrame asked
    bool m_keptValid = false;         // m_kept is the last finished frame
    std::vector<uint8_t> m_kept;      // RGBA rows of a kept frame
    int m_width = 0, m_height = 0;
    bool m_presentToWindow = false;
    bool m_keepAspect = false;
    bool m_software = false;      // SDL's software renderer (the headless target, or a window without GPU)
    bool m_shortcuts = true;
    bool m_clearPending = false;  // beginFrame's clear not done yet
    Color4B m_clearColor;
    StretchCache m_stretchCache;
    BlendMode m_blendMode = BlendMode::ALPHA;
    int sdlBlendMode() const;  // SDL_BlendMode of m_blendMode
    std::vector<PixelRect> m_clips;  // target pixels, each already intersected with the one below
    unsigned m_drawCalls = 0;
    unsigned m_frames = 0;
};

}  // namespace engine
