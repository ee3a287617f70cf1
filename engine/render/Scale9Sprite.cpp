/*
 * Draws a picture as up to nine quads, so that its borders keep their size while the middle
 * stretches. Cap insets and content size meet only in draw(), which lets slice() cut each axis on
 * its own and then pairs the three columns with the three rows; the cut is worked out anew on each
 * draw. The inset setters therefore just store a rectangle and mark the node dirty. The texture is
 * reference counted: setTexture() swaps the reference held, and the destructor gives it back.
 */
#include "render/Scale9Sprite.h"

#include <algorithm>
#include <new>

#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {

namespace {
AffineTransform translation(float x, float y) {
    AffineTransform t;
    t.tx = x;
    t.ty = y;
    return t;
}

// Splits a source length into its three slices and the destination length into the matching three.
struct Slices {
    float src[3];
    float dst[3];
};

// For a target of zero or more the three destination lengths add up to it. A length of 90 with a
// centre of 30 starting at 30 has two caps of 30: a target of 200 gives 30, 140, 30, while a
// target of 40 is less than the 60 of the caps, so k = 2/3 gives 20, 0, 20.
Slices slice(float total, float capStart, float capLength, float target) {
    Slices s;
    // The start is clamped first so that the upper bound of the next clamp can't fall below zero;
    // insets reaching outside the picture are cut back to it and no source slice is negative.
    capStart = std::clamp(capStart, 0.0f, total);
    capLength = std::clamp(capLength, 0.0f, total - capStart);
    s.src[0] = capStart;
    s.src[1] = capLength;
    s.src[2] = total - capStart - capLength;
    const float fixed = s.src[0] + s.src[2];
    if (target >= fixed) {
        s.dst[0] = s.src[0];
        s.dst[2] = s.src[2];
        s.dst[1] = target - fixed;
    } else {
        // Too small for both caps: shrink them in proportion and drop the centre.
        const float k = fixed > 0 ? target / fixed : 0;
        s.dst[0] = s.src[0] * k;
        s.dst[2] = s.src[2] * k;
        s.dst[1] = 0;
    }
    return s;
}
}  // namespace

Scale9Sprite::Scale9Sprite() = default;

Scale9Sprite::~Scale9Sprite() {
    if (m_texture) m_texture->release();
}

Scale9Sprite* Scale9Sprite::create() {
    Scale9Sprite* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& filename, const Rect& capInsets) {
    Scale9Sprite* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithFile(filename, capInsets)) {
        sprite->autorelease();
        return sprite;
    }
    // Not handed to autorelease() yet, so it is deleted directly; the destructor gives back a
    // texture already taken.
    delete sprite;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::createWithTexture(Texture2D* texture, const Rect& capInsets) {
    Scale9Sprite* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithTexture(texture, capInsets)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

bool Scale9Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& filename, const Rect& capInsets) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture || !initWithTexture(texture, capInsets)) return false;
    // Stored last, because setTexture() inside initWithTexture() clears the name.
    m_fileName = filename;
    return true;
}

bool Scale9Sprite::initWithTexture(Texture2D* texture, const Rect& capInsets) {
    if (!texture || !Scale9Sprite::init()) return false;  // not virtual: a subclass init() may call this
    m_capInsets = capInsets;
    setTexture(texture);
    return true;
}

bool Scale9Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return false;
    setTexture(texture);
    m_fileName = filename;
    return true;
}

void Scale9Sprite::setTexture(Texture2D* texture) {
    if (texture != m_texture) {
        if (texture) texture->retain();
        if (m_texture) m_texture->release();
        m_texture = texture;
        markDirty();
    }
    // Outside the check above, so setting the same texture again still forgets the name and undoes
    // a preferred size.
    m_fileName.clear();
    // A new picture starts at its own size, like a sprite; setPreferredSize afterwards.
    if (texture) setContentSize(getOriginalSize());
}

Size Scale9Sprite::getOriginalSize() const {
    return m_texture ? Size(float(m_texture->getPixelsWide()), float(m_texture->getPixelsHigh())) : Size();
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    if (capInsets == m_capInsets) return;
    m_capInsets = capInsets;
    markDirty();
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    m_scale9Enabled = enabled;
    markDirty();
}

Rect Scale9Sprite::getCapInsets() const {
    // One positive field makes the whole rectangle count as given: Rect(10, 0, 20, 0) comes back
    // as it is, with no middle third for the height.
    if (m_capInsets.size.width > 0 || m_capInsets.size.height > 0 || m_capInsets.origin.x > 0 ||
        m_capInsets.origin.y > 0)
        return m_capInsets;
    const Size original = getOriginalSize();
    return Rect(original.width / 3, original.height / 3, original.width / 3, original.height / 3);
}

// Moves the left edge of the centre and keeps its right edge: on a picture 90 wide without insets,
// a value of 10 turns 30..60 into 10..60. The default thirds of the other axis are stored along
// with it, and no longer follow a later change of picture.
void Scale9Sprite::setInsetLeft(float value) {
    Rect r = getCapInsets();
    const float right = r.getMaxX();
    r.origin.x = value;
    r.size.width = std::max(0.0f, right - value);
    setCapInsets(r);
}

void Scale9Sprite::setInsetTop(float value) {
    Rect r = getCapInsets();
    const float bottom = r.getMaxY();
    r.origin.y = value;
    r.size.height = std::max(0.0f, bottom - value);
    setCapInsets(r);
}

// `value` counts from the picture's right edge, so the texture has to be set first. With a width
// of 90, a left edge at 30 and a value of 20, the centre becomes 40 wide.
void Scale9Sprite::setInsetRight(float value) {
    Rect r = getCapInsets();
    r.size.width = std::max(0.0f, getOriginalSize().width - value - r.origin.x);
    setCapInsets(r);
}

void Scale9Sprite::setInsetBottom(float value) {
    Rect r = getCapInsets();
    r.size.height = std::max(0.0f, getOriginalSize().height - value - r.origin.y);
    setCapInsets(r);
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t /*flags*/) {
    if (!renderer || !m_texture) return;
    const Size original = getOriginalSize();
    const Size& size = getContentSize();
    const Color4B color(getDisplayedColor(), getDisplayedOpacity());
    if (!m_scale9Enabled) {
        renderer->drawTexture(m_texture, Rect(0, 0, original.width, original.height), size, toWorld, color);
        return;
    }
    const Rect caps = getCapInsets();
    const Slices xs = slice(original.width, caps.origin.x, caps.size.width, size.width);
    // Texture rows run downwards from the top cap; node space runs upwards from the bottom.
    const Slices ys = slice(original.height, caps.origin.y, caps.size.height, size.height);
    // The source walks down from the top while the destination starts at the node's top edge: for
    // a height of 100 cut into 30, 40, 30 the rows land at y = 70, 30 and 0.
    float srcY = 0;
    float dstTop = size.height;
    for (int row = 0; row < 3; ++row) {
        const float dstY = dstTop - ys.dst[row];
        float srcX = 0, dstX = 0;
        for (int col = 0; col < 3; ++col) {
            // Empty slices draw nothing, but the offsets below still advance past them.
            if (xs.src[col] > 0 && ys.src[row] > 0 && xs.dst[col] > 0 && ys.dst[row] > 0) {
                renderer->drawTexture(m_texture, Rect(srcX, srcY, xs.src[col], ys.src[row]),
                                      Size(xs.dst[col], ys.dst[row]), toWorld.concat(translation(dstX, dstY)), color);
            }
            srcX += xs.src[col];
            dstX += xs.dst[col];
        }
        srcY += ys.src[row];
        dstTop = dstY;
    }
}

}  // namespace engine
