/*
 * Fills a rectangle with one colour that is stored as the node's own colour and opacity, so the
 * values cascaded to the node decide what is drawn. Both initWithColor() forms end up in the plain
 * one, which create() and init() also rely on.
 */
#include "render/LayerColor.h"

#include <new>

#include "render/Renderer.h"

namespace engine {

LayerColor* LayerColor::create() {
    LayerColor* layer = new (std::nothrow) LayerColor();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color) {
    LayerColor* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    LayerColor* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// Alpha 0 makes a default layer invisible until its opacity is raised; the colour underneath is
// black.
bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    if (!Layer::init()) return false;  // as large as the visible area
    setAnchorPoint(Vec2(0, 0));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

// The size is set last because the plain form first makes the layer as large as the visible area,
// which would replace it.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!initWithColor(color)) return false;
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t /*flags*/) {
    if (!renderer) return;
    renderer->drawSolidRect(getContentSize(), toWorld, Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace engine
