/*
 * Opens a desktop window or an off-screen surface, puts an SDL renderer on it and keeps the
 * mapping between frame and design coordinates. Both creation paths meet in initRenderer(), which
 * builds the SDLRenderer and makes the view current as its last step. Later resizes, full-screen
 * switches and design changes update the frame or design size, from which the coordinate
 * conversions work out their rectangle on each call. end() undoes everything in reverse order of
 * dependence and also serves as the cleanup for a creation that failed halfway.
 */
#include "render/GLView.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <new>
#include <vector>

#include "base/Director.h"
#include "render/RenderDriver.h"
#include "render/SDLRenderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {

namespace {
GLView* g_currentView = nullptr;  // main thread only

constexpr int kDefaultDesignWidth = 1280;
constexpr int kDefaultDesignHeight = 720;
// Upper bound for each side of the frame and of the design area alike.
constexpr int kMaxFrameSide = 16384;
}  // namespace

GLView* GLView::getCurrent() { return g_currentView; }

GLView::GLView() = default;

// end() nulls or resets what it frees, so destroying a view that was already ended, or only partly
// initialised, frees nothing twice.
GLView::~GLView() { end(); }

GLView* GLView::createWithRect(const std::string& title, int width, int height) {
    GLView* view = new (std::nothrow) GLView();
    if (view && view->initWithRect(title, width, height)) {
        view->autorelease();
        return view;
    }
    // A failed init leaves its partial state in the members; the destructor releases it through
    // end().
    delete view;
    return nullptr;
}

GLView* GLView::createHeadless(int width, int height) {
    GLView* view = new (std::nothrow) GLView();
    if (view && view->initHeadless(width, height)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool GLView::initWithRect(const std::string& title, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
    // Video that is already running is used without taking ownership, so end() shuts the subsystem
    // down only if this view started it.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SDL_Log("GLView: video unavailable (%s)", SDL_GetError());
            return false;
        }
        m_ownsVideo = true;
    }
    // Smooth stretching of the design frame onto a window of another size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // This and the hint above must precede the renderer and its textures: SDL reads the scale
    // quality when a texture is created.
    ChooseRenderDriver();
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        SDL_Log("GLView: no window (%s)", SDL_GetError());
        return false;
    }
    m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!m_sdlRenderer) {
        SDL_Log("GLView: accelerated renderer failed (%s), using software", SDL_GetError());
        m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!m_sdlRenderer) return false;
    // m_renderer does not exist yet, so this only records the size the window really got, which
    // may differ from the one requested.
    updateFrameSizeFromWindow();
    return initRenderer();
}

bool GLView::initHeadless(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
    m_headless = true;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    // Stored before the renderer is created so that end() frees the surface if a later step fails.
    // The software renderer draws straight into this memory, so the surface has to outlive it.
    m_surface = surface;
    m_sdlRenderer = SDL_CreateSoftwareRenderer(surface);
    if (!m_sdlRenderer) return false;
    m_frameSize = Size(float(width), float(height));
    return initRenderer();
}

namespace {
// Whether a locked streaming texture of this renderer shows the pixels it holds (SDL's software
// renderer hands out the texture's own memory): tried on a small texture.
bool LockedTexturesShowTheirPixels(SDL_Renderer* renderer) {
    SDL_Texture* probe = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, 2, 1);
    if (!probe) return false;
    // Two pixels of four bytes fill the single row, hence the pitch of 8. The eight values all
    // differ, so blank or reordered memory does not compare equal.
    const uint8_t written[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    bool same = false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_UpdateTexture(probe, nullptr, written, 8) == 0 && SDL_LockTexture(probe, nullptr, &pixels, &pitch) == 0) {
        same = pixels && std::memcmp(pixels, written, sizeof written) == 0;
        SDL_UnlockTexture(probe);
    }
    SDL_DestroyTexture(probe);
    return same;
}
}  // namespace

bool GLView::initRenderer() {
    m_designSize = Size(kDefaultDesignWidth, kDefaultDesignHeight);
    m_renderer.reset(new (std::nothrow) SDLRenderer());
    if (!m_renderer || !m_renderer->init(m_sdlRenderer, kDefaultDesignWidth, kDefaultDesignHeight, !m_headless,
                                         static_cast<SDL_Surface*>(m_surface)))
        return false;
    m_renderer->setKeepAspect(m_policy == ResolutionPolicy::SHOW_ALL);
    m_texturePixelsReadable = m_headless && LockedTexturesShowTheirPixels(m_sdlRenderer);
    // A window takes video as planes whatever its renderer: a GPU converts them while drawing, SDL's
    // software renderer once per picture into the texture's own pixels (no 3.7 MB slot a frame).
    // Off screen, frames stay B G R A: their pixels are read back as they were decoded.
    m_takesPlanar = !m_headless;
    SDL_RendererInfo info{};
    if (!m_headless && SDL_GetRendererInfo(m_sdlRenderer, &info) == 0) SDL_Log("GLView: renderer %s", info.name);
    // Set only once nothing can fail any more: a view whose init failed never becomes current, and
    // its cleanup leaves the texture cache of the existing view alone.
    g_currentView = this;
    Director::getInstance()->markDirty();
    return true;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide) return;
    m_policy = policy;
    if (m_renderer) m_renderer->setKeepAspect(policy == ResolutionPolicy::SHOW_ALL);
    // Rounds to whole pixels, since the target has integer sides: 1279.6 becomes 1280. An
    // unchanged size keeps the existing target.
    const int w = int(width + 0.5f), h = int(height + 0.5f);
    if (m_renderer && (w != m_renderer->getDesignWidth() || h != m_renderer->getDesignHeight())) {
        if (!m_renderer->setDesignSize(w, h)) return;
        Director::getInstance()->markDirty();  // the new target starts black
    }
    // Reached only when the renderer has accepted the size, so coordinate conversion keeps
    // matching the target in use if the new one is refused.
    m_designSize = Size(float(w), float(h));
}

FitRect GLView::getViewportRect() const {
    return FitDesignInFrame(m_frameSize.width, m_frameSize.height, m_designSize.width, m_designSize.height,
                            m_policy == ResolutionPolicy::SHOW_ALL);
}

// With a 1280x720 design stretched over a 640x360 frame both factors are 2, so window point (160,
// 90) becomes (320, 720 - 180) = (320, 540). With bars, a point above the picture gives a y
// greater than the design height. An empty rectangle returns the point unchanged instead of
// dividing by zero.
Vec2 GLView::convertWindowToDesign(float x, float y) const {
    const FitRect r = getViewportRect();
    if (r.w <= 0 || r.h <= 0) return Vec2(x, y);
    // Window y grows downwards, design y upwards.
    const float sx = m_designSize.width / r.w;
    const float sy = m_designSize.height / r.h;
    return Vec2((x - r.x) * sx, m_designSize.height - (y - r.y) * sy);
}

Vec2 GLView::convertDesignToWindow(float x, float y) const {
    if (m_designSize.width <= 0 || m_designSize.height <= 0) return Vec2(x, y);
    const FitRect r = getViewportRect();
    const float sx = r.w / m_designSize.width;
    const float sy = r.h / m_designSize.height;
    // The flip happens in design units before scaling: in the 640x360 example (320, 540) gives y =
    // (720 - 540) * 0.5 = 90, back at (160, 90).
    return Vec2(r.x + x * sx, r.y + (m_designSize.height - y) * sy);
}

bool GLView::setFullscreen(bool fullscreen) {
    if (!m_window) return false;
    const bool was = isFullscreen();
    int w = 0, h = 0;
    // Measured before the switch, because afterwards the window reports its full-screen size. It
    // is stored only once SDL has agreed, and a repeated request for full screen does not
    // overwrite it.
    if (fullscreen && !was) SDL_GetWindowSize(m_window, &w, &h);
    if (SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        SDL_Log("GLView: full screen %s refused (%s)", fullscreen ? "on" : "off", SDL_GetError());
        return false;
    }
    if (fullscreen && !was && w > 0 && h > 0) m_windowedWidth = w, m_windowedHeight = h;
    // Back to the window it was: not every windowing system restores the size by itself.
    if (!fullscreen && was && m_windowedWidth > 0) SDL_SetWindowSize(m_window, m_windowedWidth, m_windowedHeight);
    updateFrameSizeFromWindow();
    Director::getInstance()->markDirty();
    return true;
}

bool GLView::isFullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit plus one more, so the
    // whole mask is compared; a plain non-zero test would also accept exclusive full screen.
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

Renderer* GLView::getRenderer() const { return m_renderer.get(); }

bool GLView::saveScreenshot(const std::string& path) {
    if (!m_renderer || path.empty()) return false;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (m_renderer->drawsIntoWindow()) {
        // The window's pixels went with the present: what it shows is drawn again and kept.
        m_renderer->keepNextFrame();
        Director* director = Director::getInstance();
        // Redraws only when the director is showing this view; otherwise the redraw would not go
        // through this renderer.
        if (director->getOpenGLView() == this) director->redrawNow();
    }
    if (!m_renderer->readPixels(rgba, w, h)) return false;
    // The surface borrows rgba's memory without copying it, so the vector must stay alive and
    // unresized until SDL_FreeSurface.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

void GLView::updateFrameSizeFromWindow() {
    if (!m_window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    // A zero size is ignored and the last usable one kept, so the viewport calculation still has a
    // real frame to work with.
    if (w > 0 && h > 0) m_frameSize = Size(float(w), float(h));
    if (m_renderer) m_renderer->outputResized();
}

void GLView::pollEvents(const std::function<void(const SDL_Event&)>& handler) {
    if (m_headless || !m_window) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // SIZE_CHANGED is sent for resizes by the user and by program calls such as
        // SDL_SetWindowSize. The frame size is refreshed before the handler runs, so positions it
        // converts use the new size.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            updateFrameSizeFromWindow();
        // The window may have lost its pixels (exposed, resized, restored): show the frame again.
        if (event.type == SDL_WINDOWEVENT) Director::getInstance()->markDirty();
        if (handler) handler(event);
    }
}

void GLView::end() {
    // A view that is no longer current leaves both the pointer and the shared cache to the newer
    // one. After the current view ends there is no current view, even if an older one is still
    // open.
    if (g_currentView == this) {
        g_currentView = nullptr;
        // Cached textures would outlive their renderer.
        TextureCache::getInstance()->removeAllTextures();
    }
    // Textures still held elsewhere keep their objects but lose their pixels with the renderer.
    std::vector<Texture2D*> textures(m_textures.begin(), m_textures.end());
    for (Texture2D* texture : textures) texture->releaseDeviceTexture();
    m_textures.clear();
    if (m_renderer) {
        m_renderer->shutdown();
        m_renderer.reset();
        Director::getInstance()->markDirty();
    }
    // The renderer goes before the surface or window it draws on, and the video subsystem goes
    // last, once no window needs it.
    if (m_sdlRenderer) {
        SDL_DestroyRenderer(m_sdlRenderer);
        m_sdlRenderer = nullptr;
    }
    if (m_surface) {
        SDL_FreeSurface(static_cast<SDL_Surface*>(m_surface));
        m_surface = nullptr;
    }
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_ownsVideo = false;
    }
}

}  // namespace engine
