// A layer of one colour with opacity (colour and opacity cascade like any node's). Anchor (0, 0);
// by default as large as the visible area, like any layer. Main-thread only.
#pragma once

#include "2d/Layer.h"

namespace engine {

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "LayerColor"; }

protected:
    LayerColor() = default;
};

}  // namespace engine
