#include "render/SDLRenderer.h"

#include "render/Letterbox.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/PixelRows.h"
#include "render/Texture2D.h"

namespace engine {

namespace {
SDL_Color toSDL(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Indices of the two triangles of a quad given as bottom-left, bottom-right, top-right, top-left.
const int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Vertex scratch reused between calls so that drawing allocates nothing in the steady state.
std::vector<SDL_Vertex>& scratchVertices() {
    static std::vector<SDL_Vertex> vertices;  // main thread only
    return vertices;
}
}  // namespace

SDLRenderer::~SDLRenderer() { shutdown(); }

bool SDLRenderer::init(SDL_Renderer* renderer, int designWidth, int designHeight, bool presentToWindow,
                       SDL_Surface* surface) {
    if (!renderer) return false;
    m_renderer = renderer;
    m_presentToWindow = presentToWindow;
    m_surface = presentToWindow ? nullptr : surface;
    SDL_RendererInfo info{};
    m_software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    return setDesignSize(designWidth, designHeight);
}

bool SDLRenderer::setDesignSize(int width, int height) {
    if (!m_renderer || width <= 0 || height <= 0) return false;
    const int oldWidth = m_width, oldHeight = m_height;
    m_width = width;
    m_height = height;
    if (!chooseTarget()) {
        m_width = oldWidth;
        m_height = oldHeight;
        return false;
    }
    return true;
}

bool SDLRenderer::outputResized() { return m_renderer && m_width > 0 && chooseTarget(); }

bool SDLRenderer::chooseTarget() {
    const int width = m_width, height = m_height;
    // Off screen at the surface's own size and in the textures' order, the frame is drawn straight
    // into the surface: its pixels are then at hand for the blends done here.
    const bool direct = m_software && m_surface && m_surface->w == width && m_surface->h == height &&
                        m_surface->format->format == SDL_PIXELFORMAT_BGRA32;
    // A window of the design size is drawn into as it is: no frame-sized copy and clear a frame.
    int outW = 0, outH = 0;
    SDL_SetRenderTarget(m_renderer, nullptr);  // with a target set, the output size is the target's
    const bool intoWindow = m_presentToWindow && SDL_GetRendererOutputSize(m_renderer, &outW, &outH) == 0 &&
                            outW == width && outH == height;
    SDL_Texture* target = m_target;
    const bool needTarget = !direct && !intoWindow;
    int targetW = 0, targetH = 0;
    if (target) SDL_QueryTexture(target, nullptr, nullptr, &targetW, &targetH);
    if (needTarget && (!target || targetW != width || targetH != height)) {
        // In the textures' byte order (Texture2D): copies and blends onto it need no conversion.
        target = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!target) {
            SDL_Log("SDLRenderer: no %dx%d target (%s)", width, height, SDL_GetError());
            return false;
        }
        // The finished frame replaces the window's pixels; it is not blended onto them.
        SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    }
    if (!needTarget) target = nullptr;
    if (m_target && m_target != target) {
        SDL_SetRenderTarget(m_renderer, nullptr);
        SDL_DestroyTexture(m_target);
    }
    m_target = target;  // null: the surface or the window itself
    m_direct = direct;
    m_intoWindow = intoWindow;
    m_unpresented = false;
    m_keptValid = false;
    m_kept.clear();
    m_kept.shrink_to_fit();
    // Start from an opaque black frame so that a read before the first frame is defined.
    SDL_SetRenderTarget(m_renderer, m_target);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    if (m_intoWindow) m_unpresented = true;  // the black frame is the window's until presented
    return true;
}

void SDLRenderer::shutdown() {
    m_stretchCache.clear();
    if (m_target) SDL_DestroyTexture(m_target);
    m_target = nullptr;
    m_direct = false;
    m_intoWindow = false;
    m_unpresented = false;
    m_keptValid = false;
    m_kept.clear();
    m_surface = nullptr;
    m_renderer = nullptr;
    m_clips.clear();
}

void SDLRenderer::beginFrame(const Color4B& clear) {
    if (!ready()) return;
    SDL_SetRenderTarget(m_renderer, m_target);
    m_clips.clear();
    SDL_RenderSetClipRect(m_renderer, nullptr);
    // Cleared at the first draw: a full-screen opaque picture drawn first makes the clear useless.
    m_clearColor = clear;
    m_clearPending = true;
    if (!m_shortcuts) flushClear();
    m_drawCalls = 0;
    m_blendMode = BlendMode::ALPHA;
}

void SDLRenderer::flushClear() {
    if (!m_clearPending) return;
    m_clearPending = false;
    SDL_SetRenderDrawColor(m_renderer, m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    SDL_RenderClear(m_renderer);  // the whole target, whatever the clip
}

void SDLRenderer::setShortcutsEnabled(bool enabled) {
    m_shortcuts = enabled;
    if (!enabled) m_stretchCache.clear();
}

bool SDLRenderer::fullyVisible(int x, int y, int w, int h) const {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > m_width - w || y > m_height - h) return false;
    if (m_clips.empty()) return true;
    const PixelRect& c = m_clips.back();
    return x >= c.x && y >= c.y && x + w <= c.x + c.w && y + h <= c.y + c.h;
}

bool SDLRenderer::drawStretchedFromCache(SDL_Texture* texture, unsigned long long contentId, const SDL_Rect& src,
                                         const SDL_Rect& out, const Color4B& color) {
    bool retargeted = false;
    SDL_Texture* copy =
        m_stretchCache.get(m_renderer, StretchCache::Key{texture, contentId, src.x, src.y, src.w, src.h, out.w, out.h},
                           &retargeted);
    if (retargeted) {
        SDL_SetRenderTarget(m_renderer, m_target);
        applyClip();  // a new target drops the clip
    }
    if (!copy) return false;
    SDL_SetTextureColorMod(copy, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(copy, color.a);
    SDL_SetTextureBlendMode(copy, SDL_BlendMode(sdlBlendMode()));
    SDL_RenderCopy(m_renderer, copy, nullptr, &out);
    return true;
}

bool SDLRenderer::blendDirect(Texture2D* texture, const SDL_Rect& src, const SDL_Rect& out) {
    int srcPitch = 0;
    const unsigned char* pixels = texture->peekPixels(&srcPitch);
    if (!pixels || !m_surface || SDL_MUSTLOCK(m_surface)) return false;
    // What SDL's blit does with the rectangle: cut to the clip (within the target), the source
    // moved along.
    int x0 = out.x, y0 = out.y, x1 = out.x + out.w, y1 = out.y + out.h;
    const PixelRect clip = m_clips.empty() ? PixelRect{0, 0, m_width, m_height} : m_clips.back();
    x0 = std::max(x0, std::max(clip.x, 0));
    y0 = std::max(y0, std::max(clip.y, 0));
    x1 = std::min(x1, std::min(clip.x + clip.w, m_width));
    y1 = std::min(y1, std::min(clip.y + clip.h, m_height));
    if (x1 <= x0 || y1 <= y0) return true;  // nothing of it shows
    SDL_RenderFlush(m_renderer);  // what SDL still holds goes below this
    const unsigned char* from = pixels + size_t(src.y + (y0 - out.y)) * size_t(srcPitch) + size_t(src.x + (x0 - out.x)) * 4;
    unsigned char* to = static_cast<unsigned char*>(m_surface->pixels) + size_t(y0) * size_t(m_surface->pitch) + size_t(x0) * 4;
    for (int y = y0; y < y1; ++y, from += srcPitch, to += m_surface->pitch) pixels::BlendOver(from, to, size_t(x1 - x0));
    return true;
}

void SDLRenderer::finishFrame() {
    if (!ready()) return;
    flushClear();
    m_stretchCache.endFrame();
    if (!m_clips.empty()) {
        // Unbalanced pushClip: drop the rest so the next frame starts unclipped.
        m_clips.clear();
        SDL_RenderSetClipRect(m_renderer, nullptr);
    }
    ++m_frames;
    m_unpresented = m_intoWindow;
    m_keptValid = false;
    if (m_intoWindow && m_keepNext) {
        m_keepNext = false;
        int w = 0, h = 0;
        m_keptValid = readPixels(m_kept, w, h);
    } else if (!m_kept.empty()) {
        m_kept.clear();  // a screenshot's copy is not kept beyond its frame
        m_kept.shrink_to_fit();
    }
}

void SDLRenderer::presentFrame() {
    if (!ready() || !m_presentToWindow) return;
    if (m_intoWindow) {
        // The back buffer's pixels are undefined once presented: the next frame draws all of them.
        SDL_RenderPresent(m_renderer);
        m_unpresented = false;
        return;
    }
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    // The whole design frame onto the output: stretched over all of it, or kept in shape between
    // the bars the clear above left black (the view maps input through the same rectangle).
    int outW = 0, outH = 0;
    if (m_keepAspect && SDL_GetRendererOutputSize(m_renderer, &outW, &outH) == 0) {
        const FitRect fit = FitDesignInFrame(float(outW), float(outH), float(m_width), float(m_height), true);
        const SDL_Rect dst{int(fit.x), int(fit.y), int(fit.w), int(fit.h)};
        SDL_RenderCopy(m_renderer, m_target, nullptr, &dst);
    } else {
        SDL_RenderCopy(m_renderer, m_target, nullptr, nullptr);
    }
    SDL_RenderPresent(m_renderer);
    SDL_SetRenderTarget(m_renderer, m_target);
}

bool SDLRenderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!readPixelsRect(0, 0, m_width, m_height, rgba)) return false;
    width = m_width;
    height = m_height;
    return true;
}

bool SDLRenderer::readPixelsRect(int x, int y, int w, int h, std::vector<uint8_t>& rgba) {
    if (!ready() || w <= 0 || h <= 0 || x < 0 || y < 0 || x > m_width - w || y > m_height - h) return false;
    if (m_intoWindow && !m_unpresented) {
        // Presented: only a kept copy still has the pixels.
        if (!m_keptValid || m_kept.size() != size_t(m_width) * size_t(m_height) * 4) return false;
        rgba.resize(size_t(w) * size_t(h) * 4);
        for (int row = 0; row < h; ++row)
            std::memcpy(rgba.data() + size_t(row) * size_t(w) * 4,
                        m_kept.data() + (size_t(y + row) * size_t(m_width) + size_t(x)) * 4, size_t(w) * 4);
        return true;
    }
    SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
    if (previous != m_target) SDL_SetRenderTarget(m_renderer, m_target);
    flushClear();
    // Reading honours the clip rectangle, so lift it for the read.
    SDL_Rect clip{};
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer);
    if (clipped) SDL_RenderGetClipRect(m_renderer, &clip);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    rgba.resize(size_t(w) * size_t(h) * 4);
    const SDL_Rect area{x, y, w, h};
    const bool ok = SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
    if (clipped) SDL_RenderSetClipRect(m_renderer, &clip);
    if (previous != m_target) SDL_SetRenderTarget(m_renderer, previous);
    return ok;
}

void SDLRenderer::drawTexture(Texture2D* texture, const Rect& src, const Size& quadSize,
                              const AffineTransform& toWorld, const Color4B& color, bool flipX, bool flipY) {
    if (!ready() || !texture || !texture->getSDLTexture() || color.a == 0 || clippedOut()) return;
    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    if (tw <= 0 || th <= 0 || quadSize.width == 0 || quadSize.height == 0) return;
    SDL_Texture* sdlTexture = texture->getSDLTexture();
    if (src.size.width <= 0 || src.size.height <= 0) return;
    // Only the part of `src` inside the texture is drawn, at the scale the whole would have had:
    // a rectangle reaching past the edge shows nothing there rather than stretching what is left.
    const float ix0 = std::max(src.getMinX(), 0.0f), ix1 = std::min(src.getMaxX(), tw);
    const float iy0 = std::max(src.getMinY(), 0.0f), iy1 = std::min(src.getMaxY(), th);
    if (ix1 <= ix0 || iy1 <= iy0) return;
    if (ix0 != src.getMinX() || ix1 != src.getMaxX() || iy0 != src.getMinY() || iy1 != src.getMaxY()) {
        const float fl = (ix0 - src.getMinX()) / src.size.width, fr = (ix1 - src.getMinX()) / src.size.width;
        const float ft = (iy0 - src.getMinY()) / src.size.height, fb = (iy1 - src.getMinY()) / src.size.height;
        const float W = quadSize.width, H = quadSize.height;
        // Picture u runs right (left when flipped), picture v runs down (up when flipped).
        const float x0 = flipX ? (1 - fr) * W : fl * W, x1 = flipX ? (1 - fl) * W : fr * W;
        const float y0 = flipY ? ft * H : (1 - fb) * H, y1 = flipY ? fb * H : (1 - ft) * H;
        AffineTransform offset;
        offset.tx = x0;
        offset.ty = y0;
        drawTexture(texture, Rect(ix0, iy0, ix1 - ix0, iy1 - iy0), Size(x1 - x0, y1 - y0), toWorld.concat(offset),
                    color, flipX, flipY);
        return;
    }
    const float w = quadSize.width, h = quadSize.height;
    // Corners of the picture in target pixels: its top-left is node (0, h).
    const Vec2 topLeft = toTarget(toWorld.apply(Vec2(0, h)));
    const Vec2 topRight = toTarget(toWorld.apply(Vec2(w, h)));
    const Vec2 bottomLeft = toTarget(toWorld.apply(Vec2(0, 0)));
    Vec2 origin = topLeft;
    Vec2 across = topRight - topLeft;  // along the picture's rows
    const Vec2 down = bottomLeft - topLeft;
    const float acrossLen = std::hypot(across.x, across.y), downLen = std::hypot(down.x, down.y);
    if (acrossLen < 1e-4f || downLen < 1e-4f) return;
    const float dot = across.x * down.x + across.y * down.y;
    if (std::fabs(dot) <= 1e-3f * acrossLen * downLen) {
        // Rotation, scale and mirroring only: one copy, exact on whole pixels for axis-aligned quads.
        // (SDL's software triangle filler samples small textures coarsely: a 2x2 picture comes out
        // as one texel, so quads avoid it.)
        const float cross = across.x * down.y - across.y * down.x;
        if (cross < 0) {
            // A mirroring transform: flip the picture and walk its rows from the other end.
            flipX = !flipX;
            origin = topRight;
            across = across * -1.0f;
        }
        const double angle = std::atan2(double(across.y), double(across.x)) * 180.0 / M_PI;
        const Vec2 centre = origin + (across + down) * 0.5f;
        const SDL_FRect dst{centre.x - acrossLen / 2, centre.y - downLen / 2, acrossLen, downLen};
        const SDL_Rect srcRect{int(std::lround(src.getMinX())), int(std::lround(src.getMinY())),
                               int(std::lround(src.size.width)), int(std::lround(src.size.height))};
        if (srcRect.w <= 0 || srcRect.h <= 0) return;
        // Target pixels the software renderer fills: it truncates the rectangle.
        const SDL_Rect out{int(dst.x), int(dst.y), int(dst.w), int(dst.h)};
        int flip = SDL_FLIP_NONE;
        if (flipX) flip |= SDL_FLIP_HORIZONTAL;
        if (flipY) flip |= SDL_FLIP_VERTICAL;
        SDL_SetTextureColorMod(sdlTexture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(sdlTexture, color.a);
        const double turns = angle / 360.0;
        if (flip == SDL_FLIP_NONE && turns == std::floor(turns)) {
            // An opaque picture at full opacity blended over anything is the picture itself: copy it
            // (row by row on the software renderer) instead of blending every pixel. Not for rotated
            // copies, whose corners outside the picture must stay transparent.
            const bool replace =
                m_shortcuts && texture->isOpaque() && color.a == 255 && m_blendMode == BlendMode::ALPHA;
            if (replace && m_clearPending && out.x == 0 && out.y == 0 && out.w == m_width && out.h == m_height &&
                fullyVisible(out.x, out.y, out.w, out.h)) {
                m_clearPending = false;  // every pixel of the target is about to be replaced
            }
            flushClear();
            SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
            SDL_GetTextureScaleMode(sdlTexture, &scaleMode);
            const bool stretched = out.w != srcRect.w || out.h != srcRect.h;
            const bool unmodulated = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
            if (!replace && m_shortcuts && m_direct && !stretched && unmodulated && m_blendMode == BlendMode::ALPHA &&
                blendDirect(texture, srcRect, out)) {
                ++m_drawCalls;
                SDL_SetTextureColorMod(sdlTexture, 255, 255, 255);
                SDL_SetTextureAlphaMod(sdlTexture, 255);
                return;
            }
            const bool cached = !replace && m_shortcuts && m_software && stretched &&
                                scaleMode != SDL_ScaleModeNearest && fullyVisible(out.x, out.y, out.w, out.h) &&
                                drawStretchedFromCache(sdlTexture, texture->getContentId(), srcRect, out, color);
            if (!cached) {
                SDL_SetTextureBlendMode(sdlTexture, replace ? SDL_BLENDMODE_NONE : SDL_BlendMode(sdlBlendMode()));
                SDL_RenderCopyF(m_renderer, sdlTexture, &srcRect, &dst);
            }
        } else {
            flushClear();
            SDL_SetTextureBlendMode(sdlTexture, SDL_BlendMode(sdlBlendMode()));
            SDL_RenderCopyExF(m_renderer, sdlTexture, &srcRect, &dst, angle, nullptr, SDL_RendererFlip(flip));
        }
        SDL_SetTextureColorMod(sdlTexture, 255, 255, 255);
        SDL_SetTextureAlphaMod(sdlTexture, 255);
        ++m_drawCalls;
        return;
    }
    // Skewed (a rotated child of a node scaled unevenly): textured triangles.
    float u0 = src.getMinX() / tw, u1 = src.getMaxX() / tw;
    // Node space grows upwards, texture rows downwards: the bottom edge samples src's max y.
    float vBottom = src.getMaxY() / th, vTop = src.getMinY() / th;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(vBottom, vTop);
    Vertex v[4];
    v[0].position = toWorld.apply(Vec2(0, 0));
    v[1].position = toWorld.apply(Vec2(w, 0));
    v[2].position = toWorld.apply(Vec2(w, h));
    v[3].position = toWorld.apply(Vec2(0, h));
    v[0].uv = Vec2(u0, vBottom);
    v[1].uv = Vec2(u1, vBottom);
    v[2].uv = Vec2(u1, vTop);
    v[3].uv = Vec2(u0, vTop);
    for (Vertex& vertex : v) vertex.color = color;
    drawTriangles(texture, v, 4, kQuadIndices, 6);
}

void SDLRenderer::drawSolidRect(const Size& size, const AffineTransform& toWorld, const Color4B& color) {
    if (!ready() || color.a == 0 || size.width == 0 || size.height == 0 || clippedOut()) return;
    flushClear();
    Vertex v[4];
    v[0].position = toWorld.apply(Vec2(0, 0));
    v[1].position = toWorld.apply(Vec2(size.width, 0));
    v[2].position = toWorld.apply(Vec2(size.width, size.height));
    v[3].position = toWorld.apply(Vec2(0, size.height));
    const bool axisAligned = (v[0].position.x == v[3].position.x && v[0].position.y == v[1].position.y) ||
                             (v[0].position.y == v[3].position.y && v[0].position.x == v[1].position.x);
    if (axisAligned) {
        const float minX = std::min(v[0].position.x, v[2].position.x), maxX = std::max(v[0].position.x, v[2].position.x);
        const float minY = std::min(v[0].position.y, v[2].position.y), maxY = std::max(v[0].position.y, v[2].position.y);
        const SDL_FRect rect{minX, float(m_height) - maxY, maxX - minX, maxY - minY};
        // An opaque fill blended over anything is the fill itself, and the software renderer fills
        // without blending many times faster than it blends pixel by pixel.
        const bool opaque = color.a == 255 && m_blendMode == BlendMode::ALPHA;
        SDL_SetRenderDrawBlendMode(m_renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BlendMode(sdlBlendMode()));
        SDL_SetRenderDrawColor(m_renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(m_renderer, &rect);
        ++m_drawCalls;
        return;
    }
    for (Vertex& vertex : v) vertex.color = color;
    drawTriangles(nullptr, v, 4, kQuadIndices, 6);
}

void SDLRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, int count, const int* indices,
                                int indexCount) {
    if (!ready() || !vertices || count <= 0 || clippedOut()) return;
    flushClear();
    SDL_Texture* sdlTexture = nullptr;
    if (texture) {
        sdlTexture = texture->getSDLTexture();
        if (!sdlTexture) return;  // its view has ended
    }
    if (indices) {
        if (indexCount <= 0 || indexCount % 3 != 0) return;
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] < 0 || indices[i] >= count) return;
    } else if (count % 3 != 0) {
        return;
    }
    std::vector<SDL_Vertex>& out = scratchVertices();
    const int emitted = indices ? indexCount : count;
    out.resize(size_t(emitted));
    for (int i = 0; i < emitted; ++i) {
        const Vertex& in = vertices[indices ? indices[i] : i];
        const Vec2 p = toTarget(in.position);
        out[size_t(i)].position = SDL_FPoint{p.x, p.y};
        out[size_t(i)].color = toSDL(in.color);
        out[size_t(i)].tex_coord = SDL_FPoint{in.uv.x, in.uv.y};
    }
    // Untextured geometry blends with the draw blend mode.
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BlendMode(sdlBlendMode()));
    if (sdlTexture) {
        SDL_SetTextureBlendMode(sdlTexture, SDL_BlendMode(sdlBlendMode()));
        SDL_SetTextureColorMod(sdlTexture, 255, 255, 255);
        SDL_SetTextureAlphaMod(sdlTexture, 255);
    }
    SDL_RenderGeometry(m_renderer, sdlTexture, out.data(), emitted, nullptr, 0);
    ++m_drawCalls;
}

int SDLRenderer::sdlBlendMode() const {
    return m_blendMode == BlendMode::ADDITIVE ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

void SDLRenderer::pushClip(const Rect& worldRect) {
    if (!ready()) return;
    PixelRect r;
    // World rectangle to target pixels; edges rounded so integral rectangles clip exactly.
    const int x0 = int(std::lround(worldRect.getMinX()));
    const int x1 = int(std::lround(worldRect.getMaxX()));
    const int y0 = int(std::lround(float(m_height) - worldRect.getMaxY()));
    const int y1 = int(std::lround(float(m_height) - worldRect.getMinY()));
    int left = std::min(x0, x1), right = std::max(x0, x1);
    int top = std::min(y0, y1), bottom = std::max(y0, y1);
    const PixelRect outer = m_clips.empty() ? PixelRect{0, 0, m_width, m_height} : m_clips.back();
    left = std::max(left, outer.x);
    top = std::max(top, outer.y);
    right = std::min(right, outer.x + outer.w);
    bottom = std::min(bottom, outer.y + outer.h);
    r.x = left;
    r.y = top;
    r.w = std::max(0, right - left);
    r.h = std::max(0, bottom - top);
    m_clips.push_back(r);
    applyClip();
}

void SDLRenderer::popClip() {
    if (m_clips.empty()) return;
    m_clips.pop_back();
    applyClip();
}

void SDLRenderer::applyClip() {
    if (m_clips.empty() || clippedOut()) {
        // An empty clip is handled by skipping draws; SDL treats an empty rectangle as "no clip".
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    const PixelRect& c = m_clips.back();
    SDL_Rect rect{c.x, c.y, c.w, c.h};
    SDL_RenderSetClipRect(m_renderer, &rect);
}

}  // namespace engine
