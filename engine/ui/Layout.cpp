/*
 * Draws a container's background and clips what lies inside it. The colour fill is produced in
 * draw, while the background picture is a protected child that onSizeChanged keeps stretched and
 * centred. Settings for the picture are stored in members first, so they can be given before a
 * picture exists and are applied when setBackGroundImage loads one. visit puts the clip around the
 * whole subtree, the layout's own background included.
 */
#include "ui/Layout.h"

#include <algorithm>

#include "render/Renderer.h"
#include "render/Scale9Sprite.h"

namespace engine {
namespace ui {

namespace {
// Multiplies two channels as fractions of 255, rounding down. The product is an int, so it does
// not overflow a byte before the division.
uint8_t mul8(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); }
}  // namespace

Layout* Layout::create() {
    Layout* layout = new (std::nothrow) Layout();
    if (layout && layout->init()) {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    // The size is the one given to the layout, not one taken from a picture.
    ignoreContentAdaptWithSize(false);
    return true;
}

void Layout::setBackGroundColorType(BackGroundColorType type) {
    if (type == m_colorType) return;
    m_colorType = type;
    markDirty();
}

void Layout::setBackGroundColor(const Color3B& color) {
    m_color = color;
    // Only NONE is changed: a GRADIENT stays one, with a new bottom colour and its old top colour.
    if (m_colorType == BackGroundColorType::NONE) m_colorType = BackGroundColorType::SOLID;
    markDirty();
}

void Layout::setBackGroundColor(const Color3B& start, const Color3B& end) {
    m_color = start;
    m_gradientEnd = end;
    m_colorType = BackGroundColorType::GRADIENT;
    markDirty();
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    if (opacity == m_colorOpacity) return;
    m_colorOpacity = opacity;
    markDirty();
}

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == m_clipping) return;
    m_clipping = enabled;
    markDirty();
}

bool Layout::setBackGroundImage(const std::string& file, TextureResType) {
    if (file.empty()) {
        removeBackGroundImage();
        return true;
    }
    if (!m_bgImage) {
        Scale9Sprite* sprite = Scale9Sprite::create();
        if (!sprite) return false;
        // The texture is loaded before the sprite is stored or added, so a failure leaves
        // m_bgImage null and the layout unchanged.
        if (!sprite->setTexture(file)) return false;
        m_bgImage = sprite;
        m_bgImage->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The negative order puts the picture behind children added at order 0 or above.
        addProtectedChild(m_bgImage, -1);
    } else if (!m_bgImage->setTexture(file)) {
        return false;
    }
    m_bgFile = file;
    m_bgImage->setScale9Enabled(m_bgScale9);
    if (m_bgCapInsets.size.width > 0 || m_bgCapInsets.size.height > 0) m_bgImage->setCapInsets(m_bgCapInsets);
    // A newly made sprite has missed all earlier size changes, so it is fitted now.
    onSizeChanged();
    return true;
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    m_bgScale9 = enabled;
    if (m_bgImage) m_bgImage->setScale9Enabled(enabled);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
    m_bgCapInsets = capInsets;
    if (m_bgImage) m_bgImage->setCapInsets(capInsets);
}

void Layout::removeBackGroundImage() {
    if (!m_bgImage) return;
    removeProtectedChild(m_bgImage);
    // The other methods use m_bgImage whenever it is not null, so it must not outlive the removal.
    m_bgImage = nullptr;
    m_bgFile.clear();
}

void Layout::onSizeChanged() {
    if (!m_bgImage) return;
    const Size& size = getContentSize();
    m_bgImage->setContentSize(size);
    m_bgImage->setPosition(size.width / 2, size.height / 2);
}

void Layout::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags) {
    if (!isVisible()) return;
    if (!m_clipping) {
        Widget::visit(renderer, parentToWorld, parentFlags);
        return;
    }
    AffineTransform t = parentToWorld.concat(getNodeToParentTransform());
    // The clip is the bounding box in world space: a 100 x 100 layout turned by 45 degrees clips
    // to about 141 x 141.
    renderer->pushClip(t.applyToBounds(getContentSize()));
    // Passes on parentToWorld and not t, which already contains this node's own transform.
    Widget::visit(renderer, parentToWorld, parentFlags);
    // Each pushClip needs its popClip; the early returns above happen before the push.
    renderer->popClip();
}

void Layout::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) {
    const Size& size = getContentSize();
    if (m_colorType != BackGroundColorType::NONE && size.width > 0 && size.height > 0) {
        const Color3B& tint = getDisplayedColor();
        // Applies the displayed colour and opacity to a background colour: a background opacity of
        // 128 under a displayed opacity of 128 gives 64 (16384 / 255, rounded down).
        auto tinted = [&](const Color3B& c) {
            return Color4B(mul8(c.r, tint.r), mul8(c.g, tint.g), mul8(c.b, tint.b),
                           mul8(m_colorOpacity, getDisplayedOpacity()));
        };
        if (m_colorType == BackGroundColorType::SOLID) {
            renderer->drawSolidRect(size, toWorld, tinted(m_color));
        } else {
            Color4B bottom = tinted(m_color), top = tinted(m_gradientEnd);
            Renderer::Vertex v[4];
            // The corners run from the lower left round to the upper left, converted to world
            // space here because drawTriangles is given no transform.
            v[0].position = toWorld.apply(Vec2(0, 0));
            v[1].position = toWorld.apply(Vec2(size.width, 0));
            v[2].position = toWorld.apply(Vec2(size.width, size.height));
            v[3].position = toWorld.apply(Vec2(0, size.height));
            v[0].color = v[1].color = bottom;
            v[2].color = v[3].color = top;
            // Two triangles that share the diagonal from corner 0 to corner 2.
            const int indices[6] = {0, 1, 2, 0, 2, 3};
            renderer->drawTriangles(nullptr, v, 4, indices, 6);
        }
    }
    Widget::draw(renderer, toWorld, flags);
}

}  // namespace ui
}  // namespace engine
