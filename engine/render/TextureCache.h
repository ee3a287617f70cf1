// Textures shared by key: a picture file (keyed by the name it was asked for and by its full path)
// or any key, such as the URL a picture was downloaded from. The cache holds one reference to each
// texture. Main-thread only; textures need a GLView (see Texture2D).
#pragma once

#include <string>
#include <unordered_map>

namespace engine {

class Image;
class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();

    // The texture of a picture file found through the search paths; loads and caches it on first
    // use. Null when the file is missing or cannot be decoded.
    Texture2D* addImage(const std::string& path);
    // A texture made from `image` and cached under `key`; an existing texture under `key` is
    // returned as it is.
    Texture2D* addImage(Image* image, const std::string& key);

    // Null when nothing is cached under the key (a file name is also tried as its full path).
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    // Drops every texture that nothing but the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    size_t getTextureCount() const { return m_textures.size(); }

    ~TextureCache();

private:
    TextureCache() = default;
    std::string resolvedKey(const std::string& key) const;

    std::unordered_map<std::string, Texture2D*> m_textures;  // one reference each
};

}  // namespace engine
