// The view: a desktop window with an SDL renderer, or a headless off-screen target that needs no
// display and no video driver. Every frame is drawn into a target at design resolution, which is
// then stretched onto the window (exact fit), so screenshots and pixel reads are always at design
// resolution whatever the window's size. Main-thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/Ref.h"
#include "base/Types.h"
#include "render/Letterbox.h"

struct SDL_Renderer;
struct SDL_Window;
union SDL_Event;

namespace engine {

class Renderer;
class SDLRenderer;
class Texture2D;

enum class ResolutionPolicy {
    // The design area is stretched to the whole frame, each axis on its own: no borders, no crop.
    EXACT_FIT,
    // Both axes scaled alike, as large as the frame allows; bars over the rest (letterbox).
    SHOW_ALL,
};

class GLView : public Ref {
public:
    // A window of w x h (window coordinates). Null when SDL's video or the renderer cannot start.
    static GLView* createWithRect(const std::string& title, int width, int height);
    // An off-screen frame of w x h pixels: software rendering onto a memory surface.
    static GLView* createHeadless(int width, int height);

    // The view textures are created for: the one most recently created and not yet ended.
    static GLView* getCurrent();

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return m_designSize; }
    ResolutionPolicy getResolutionPolicy() const { return m_policy; }
    // Window size (window coordinates) or the headless frame size.
    Size getFrameSize() const { return m_frameSize; }
    // Where the design area is shown, in window coordinates: the whole frame with exact fit, the
    // centred picture between its bars with show-all.
    FitRect getViewportRect() const;
    // The whole design area is visible with either policy.
    Size getVisibleSize() const { return m_designSize; }
    Vec2 getVisibleOrigin() const { return Vec2(0, 0); }

    // Window point (pixels from the top-left corner) to design space (origin bottom left). A point on
    // a bar lies outside the design area, so it reaches nothing drawn.
    Vec2 convertWindowToDesign(float x, float y) const;
    // Design point to window pixels (the inverse), e.g. to inject a touch at a widget's centre.
    Vec2 convertDesignToWindow(float x, float y) const;

    Renderer* getRenderer() const;
    // The SDL renderer textures are made with (null after end()).
    SDL_Renderer* getSDLRenderer() const { return m_sdlRenderer; }
    bool isHeadless() const { return m_headless; }
    // Textures made on this view keep their pixels where the renderer can read them (off screen,
    // SDL's software renderer: a locked streaming texture is its own memory). Checked once at init.
    bool texturePixelsReadable() const { return m_texturePixelsReadable; }
    // Video is cheaper as planar (Y U V) textures here (Texture2D::initPlanar): in a window, where a
    // GPU converts them in its shader and SDL's software renderer once per upload. Not off screen.
    bool takesPlanarTextures() const { return m_takesPlanar; }
    bool isOpen() const { return m_sdlRenderer != nullptr; }

    // A window only: full screen at the desktop's resolution, or back to the window it was. False
    // when there is no window or SDL refused.
    bool setFullscreen(bool fullscreen);
    bool isFullscreen() const;

    // Writes the last finished frame, at design resolution, as PNG.
    bool saveScreenshot(const std::string& path);

    // Hands every pending SDL event to `handler`; a resize updates the frame size first. Headless: none.
    void pollEvents(const std::function<void(const SDL_Event&)>& handler);

    // Closes the window and frees the renderer. Textures made for this view lose their pixels and
    // draw nothing afterwards; the texture cache is emptied.
    void end();

    ~GLView() override;

protected:
    GLView();
    bool initWithRect(const std::string& title, int width, int height);
    bool initHeadless(int width, int height);

private:
    friend class Texture2D;
    bool initRenderer();
    void updateFrameSizeFromWindow();

    bool m_headless = false;
    bool m_texturePixelsReadable = false;
    bool m_takesPlanar = false;
    SDL_Window* m_window = nullptr;
    void* m_surface = nullptr;  // SDL_Surface* of the headless frame
    SDL_Renderer* m_sdlRenderer = nullptr;
    std::unique_ptr<SDLRenderer> m_renderer;
    Size m_frameSize;
    int m_windowedWidth = 0, m_windowedHeight = 0;  // the window's size before full screen
    Size m_designSize;
    ResolutionPolicy m_policy = ResolutionPolicy::EXACT_FIT;
    bool m_ownsVideo = false;  // this view called SDL_InitSubSystem(SDL_INIT_VIDEO)
    std::unordered_set<Texture2D*> m_textures;  // live textures made on m_sdlRenderer
};

}  // namespace engine
