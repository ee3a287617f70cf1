/*
 * Keeps scaled copies of texture rectangles as render-target textures, so that a repeated stretch
 * becomes a lookup. get() returns a copy whose content is current, redraws one whose content id
 * has changed, or makes a new one while the byte budget lasts; null means that the caller gets no
 * copy. endFrame() ages the entries and drops those idle too long, so it belongs once after each
 * frame's draws.
 */
#include "render/StretchCache.h"

#include <SDL.h>

#include <algorithm>

namespace engine {

StretchCache::~StretchCache() { clear(); }

// Leaves contentId out on purpose: a changed picture finds its old entry and is redrawn into the
// same copy, with no new allocation.
bool StretchCache::samePlace(const Key& a, const Key& b) {
    return a.texture == b.texture && a.srcX == b.srcX && a.srcY == b.srcY && a.srcW == b.srcW && a.srcH == b.srcH &&
           a.w == b.w && a.h == b.h;
}

SDL_Texture* StretchCache::get(SDL_Renderer* renderer, const Key& key, bool* retargeted) {
    *retargeted = false;
    if (!renderer || !key.texture || key.w <= 0 || key.h <= 0 || key.srcW <= 0 || key.srcH <= 0) return nullptr;
    Entry* entry = nullptr;
    for (Entry& e : m_entries) {
        if (samePlace(e.key, key)) {
            entry = &e;
            break;
        }
    }
    if (entry && entry->key.contentId == key.contentId) {
        entry->idleFrames = 0;
        return entry->copy;
    }
    const size_t bytes = size_t(key.w) * size_t(key.h) * 4;
    if (!entry) {
        // m_bytes never exceeds kMaxBytes, so the subtraction can't wrap around.
        if (bytes > kMaxBytes - m_bytes) return nullptr;
        Uint32 format = 0;
        if (SDL_QueryTexture(key.texture, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
        SDL_Texture* copy = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, key.w, key.h);
        if (!copy) return nullptr;
        m_entries.push_back(Entry{key, copy, 0});
        m_bytes += bytes;
        entry = &m_entries.back();
    }
    // The stretch itself, as SDL does it before blending: a plain scaled copy of the rectangle.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    *retargeted = true;
    // The texture's own blend and modulation are saved and put back below; the copy must hold
    // plain pixels, alpha included.
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureBlendMode(key.texture, &blend);
    SDL_GetTextureColorMod(key.texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(key.texture, &a);
    SDL_SetTextureBlendMode(key.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(key.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(key.texture, 255);
    const SDL_Rect src{key.srcX, key.srcY, key.srcW, key.srcH};
    const bool ok = SDL_SetRenderTarget(renderer, entry->copy) == 0 && SDL_RenderCopy(renderer, key.texture, &src, nullptr) == 0;
    SDL_SetTextureBlendMode(key.texture, blend);
    SDL_SetTextureColorMod(key.texture, r, g, b);
    SDL_SetTextureAlphaMod(key.texture, a);
    SDL_SetRenderTarget(renderer, previous);
    if (!ok) {
        SDL_DestroyTexture(entry->copy);
        m_bytes -= bytes;
        m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
        return nullptr;
    }
    // Takes on the new contentId only once the redraw has worked.
    entry->key = key;
    entry->idleFrames = 0;
    return entry->copy;
}

void StretchCache::endFrame() {
    for (Entry& e : m_entries) ++e.idleFrames;
    auto idle = [](const Entry& e) { return e.idleFrames > kMaxIdleFrames; };
    // Destroyed before remove_if, which leaves unspecified values in the tail it cuts off.
    for (const Entry& e : m_entries) {
        if (idle(e)) {
            SDL_DestroyTexture(e.copy);
            m_bytes -= size_t(e.key.w) * size_t(e.key.h) * 4;
        }
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), idle), m_entries.end());
}

// Has to run while the renderer still exists, since SDL frees a renderer's textures along with it.
void StretchCache::clear() {
    for (const Entry& e : m_entries) SDL_DestroyTexture(e.copy);
    m_entries.clear();
    m_bytes = 0;
}

}  // namespace engine
