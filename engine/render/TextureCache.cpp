/*
 * Maps string keys to textures so that a picture is decoded and uploaded once and then shared.
 * File pictures are stored under their resolved full path, others under the key the caller gives,
 * all in one map. Returned pointers carry no reference for the caller: code that keeps one must
 * retain it, or a later removal here may destroy the texture.
 */
#include "render/TextureCache.h"

#include <vector>

#include "app/FileUtils.h"
#include "render/Image.h"
#include "render/Texture2D.h"

namespace engine {

TextureCache* TextureCache::getInstance() {
    static TextureCache* cache = new TextureCache();  // lives for the process
    return cache;
}

TextureCache::~TextureCache() { removeAllTextures(); }

std::string TextureCache::resolvedKey(const std::string& key) const {
    const std::string full = FileUtils::getInstance()->fullPathForFilename(key);
    return full.empty() ? key : full;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    // Tried before the search paths are consulted: it hits for a full path or a key given to the
    // other overload. A name that resolves to a different path is found by the second lookup.
    auto it = m_textures.find(path);
    if (it != m_textures.end()) return it->second;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) return nullptr;
    it = m_textures.find(fullPath);
    if (it != m_textures.end()) return it->second;

    Image image;
    if (!image.initWithImageFile(fullPath)) return nullptr;
    Texture2D* texture = new Texture2D();
    if (!texture->initWithImage(&image)) {
        texture->release();
        return nullptr;
    }
    // The reference from new passes to the map, hence no retain. The failures above cache nothing,
    // so the next call tries again.
    m_textures[fullPath] = texture;
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (key.empty()) return nullptr;
    auto it = m_textures.find(key);
    if (it != m_textures.end()) return it->second;
    if (!image) return nullptr;
    Texture2D* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    m_textures[key] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    auto it = m_textures.find(key);
    if (it != m_textures.end()) return it->second;
    it = m_textures.find(resolvedKey(key));
    return it == m_textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) it = m_textures.find(resolvedKey(key));
    if (it == m_textures.end()) return;
    Texture2D* texture = it->second;
    m_textures.erase(it);
    texture->release();
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second == texture) {
            it = m_textures.erase(it);
            texture->release();
            return;
        }
        ++it;
    }
}

void TextureCache::removeUnusedTextures() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        // One reference is the cache's own, so a count of 1 means that nobody else has retained
        // the texture.
        if (it->second->getReferenceCount() == 1) {
            Texture2D* texture = it->second;
            it = m_textures.erase(it);
            texture->release();
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    // The map is emptied before the first release, so code run by a texture's destruction finds no
    // half-cleared cache.
    std::unordered_map<std::string, Texture2D*> textures;
    textures.swap(m_textures);
    for (auto& entry : textures) entry.second->release();
}

}  // namespace engine
