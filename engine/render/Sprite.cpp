/*
 * Shows a rectangle of a reference-counted texture as a single quad. The create functions go
 * through makeSprite(), and the file and texture initialisers end in initWithTexture() with a
 * rectangle, which sets the base node up, then the texture, then the rectangle. That order
 * matters, since each step overwrites what the one before it left: a new texture resets the
 * rectangle and the file name, and a rectangle resets the content size. draw() only passes this
 * state on to the renderer.
 */
#include "render/Sprite.h"

#include <new>

#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {

namespace {
// Takes over a newly made sprite, which may be null. `init` runs before this returns, so the
// callers' lambdas can capture their arguments by reference. On failure the reference from `new`
// is dropped, which also lets the destructor give back a texture.
template <typename Init>
Sprite* makeSprite(Sprite* sprite, Init init) {
    if (sprite && init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    if (sprite) sprite->release();
    return nullptr;
}
}  // namespace

Sprite::Sprite() = default;

Sprite::~Sprite() {
    if (m_texture) m_texture->release();
}

Sprite* Sprite::create() {
    return makeSprite(new (std::nothrow) Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect); });
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture || !initWithTexture(texture)) return false;
    m_fileName = filename;
    return true;
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture || !initWithTexture(texture, rect)) return false;
    m_fileName = filename;
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture || !Sprite::init()) return false;  // not virtual: a subclass init() may call this
    // Resets the rectangle to the whole picture, so the one asked for has to come after it.
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    // The texture already in use keeps its rectangle, size and file name.
    if (texture == m_texture) return;
    if (texture) texture->retain();
    if (m_texture) m_texture->release();
    m_texture = texture;
    m_fileName.clear();
    markDirty();
    if (texture) setTextureRect(Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
}

bool Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return false;
    setTexture(texture);
    // After setTexture(), which clears the name when the texture changes.
    m_fileName = filename;
    return true;
}

// The content size is set even when the rectangle is the same, so calling this again undoes a
// stretch.
void Sprite::setTextureRect(const Rect& rect) {
    if (rect != m_rect) markDirty();
    m_rect = rect;
    setContentSize(rect.size);
}

void Sprite::setFlippedX(bool flipped) {
    if (flipped == m_flippedX) return;
    m_flippedX = flipped;
    markDirty();
}

void Sprite::setFlippedY(bool flipped) {
    if (flipped == m_flippedY) return;
    m_flippedY = flipped;
    markDirty();
}

void Sprite::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t /*flags*/) {
    if (!renderer || !m_texture) return;
    renderer->drawTexture(m_texture, m_rect, getContentSize(), toWorld, Color4B(getDisplayedColor(), getDisplayedOpacity()),
                          m_flippedX, m_flippedY);
}

}  // namespace engine
