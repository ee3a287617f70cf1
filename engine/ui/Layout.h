// A container widget (a "panel"): optional background colour (solid or a two-colour gradient) and
// background picture (stretched or nine-slice), optional clipping of its children to its rectangle.
// Children are placed where they say (absolute layout). Touch is off by default. Main-thread only.
#pragma once

#include <string>

#include "ui/Widget.h"

namespace engine {

class Scale9Sprite;

namespace ui {

class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE, SOLID, GRADIENT };
    enum class Type { ABSOLUTE, VERTICAL, HORIZONTAL, RELATIVE };

    static Layout* create();
    bool init() override;
    const char* getTypeName() const override { return "Layout"; }

    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return m_colorType; }
    // Sets the colour and makes the background SOLID if it was NONE.
    void setBackGroundColor(const Color3B& color);
    // A gradient from `start` (bottom) to `end` (top).
    void setBackGroundColor(const Color3B& start, const Color3B& end);
    const Color3B& getBackGroundColor() const { return m_color; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return m_colorOpacity; }

    // A picture stretched to the layout's size (nine-slice when enabled). False when it cannot load.
    bool setBackGroundImage(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return m_bgScale9; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    void removeBackGroundImage();
    const std::string& getBackGroundImageFile() const { return m_bgFile; }

    // Children (and touches on them) are cut to the layout's rectangle (axis-aligned in world space).
    virtual void setClippingEnabled(bool enabled);
    bool isClippingEnabled() const { return m_clipping; }

    // Only ABSOLUTE placement is done; the other kinds are recorded for the layout file.
    void setLayoutType(Type type) { m_layoutType = type; }
    Type getLayoutType() const { return m_layoutType; }

    std::string getShownImage() const override { return m_bgFile; }
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;

protected:
    Layout() = default;
    void onSizeChanged() override;

private:
    BackGroundColorType m_colorType = BackGroundColorType::NONE;
    Color3B m_color{255, 255, 255};
    Color3B m_gradientEnd{255, 255, 255};
    uint8_t m_colorOpacity = 255;
    Scale9Sprite* m_bgImage = nullptr;  // protected child when set
    std::string m_bgFile;
    bool m_bgScale9 = false;
    Rect m_bgCapInsets;
    bool m_clipping = false;
    Type m_layoutType = Type::ABSOLUTE;
};

}  // namespace ui
}  // namespace engine
