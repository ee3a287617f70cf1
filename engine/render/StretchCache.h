// Stretched copies of texture rectangles, kept for the software renderer. SDL's software renderer
// blends a smoothly scaled copy by stretching it into a temporary surface made and freed on every
// draw, then blending that; a nine-slice panel does this for five of its slices every frame. Here
// the stretched picture is made once (exactly as SDL would make it) and only blended afterwards,
// until the texture's pixels, the rectangle or the size change. Entries not drawn for a while are
// dropped; their total size is bounded. Main-thread only, like the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class StretchCache {
public:
    static constexpr size_t kMaxBytes = 32u << 20;  // of all stretched copies together
    static constexpr unsigned kMaxIdleFrames = 120;   // frames an entry stays undrawn before it goes

    struct Key {
        SDL_Texture* texture;
        unsigned long long contentId;  // Texture2D::getContentId of the picture
        int srcX, srcY, srcW, srcH;    // texture pixels
        int w, h;                      // the stretched size, target pixels
    };

    StretchCache() = default;
    StretchCache(const StretchCache&) = delete;
    StretchCache& operator=(const StretchCache&) = delete;
    ~StretchCache();

    // A w x h texture holding the key's rectangle stretched, made now if it is not kept yet; null
    // when it cannot be kept (too large for the bound, or SDL failed): draw the usual way then.
    // Making one switches the renderer's target: `*retargeted` tells the caller to set its own target
    // and clip again.
    SDL_Texture* get(SDL_Renderer* renderer, const Key& key, bool* retargeted);
    // Once per finished frame: ages the entries and drops those idle too long.
    void endFrame();
    // Frees every copy (before the SDL renderer goes).
    void clear();

    size_t bytes() const { return m_bytes; }
    size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Key key;
        SDL_Texture* copy;
        unsigned idleFrames;
    };
    static bool samePlace(const Key& a, const Key& b);  // all but the content

    std::vector<Entry> m_entries;  // few (the stretched slices on screen): a linear search is fastest
    size_t m_bytes = 0;
};

}  // namespace engine
