// A push button: a normal, a pressed (also the highlighted style) and a disabled picture, each
// stretched or nine-sliced to the button's size, and an optional title text on top. Without a
// pressed or disabled picture the normal one stands in (pressed: slightly zoomed when the pressed
// action is on). The size follows the normal picture unless a fixed size is given. Main-thread only.
#pragma once

#include <string>

#include "render/Label.h"
#include "ui/Widget.h"

namespace engine {

class Scale9Sprite;

namespace ui {

class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    bool init() override;
    const char* getTypeName() const override { return "Button"; }

    // Each returns false (that picture unchanged) when its file cannot be loaded; "" clears it.
    bool loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const std::string& getNormalFile() const { return m_files[0]; }
    const std::string& getPressedFile() const { return m_files[1]; }
    const std::string& getDisabledFile() const { return m_files[2]; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9; }
    void setCapInsets(const Rect& capInsets);

    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const std::string& name);
    const std::string& getTitleFontName() const;
    void setTitleAlignment(TextHAlignment h, TextVAlignment v);
    Label* getTitleRenderer() const { return m_title; }

    // Zoom the normal picture while pressed when there is no pressed picture.
    void setPressedActionEnabled(bool enabled) { m_pressedAction = enabled; onLookChanged(); }
    void setZoomScale(float scale) { m_zoomScale = scale; onLookChanged(); }

    Size getVirtualRendererSize() const override;
    std::string getShownText() const override { return getTitleText(); }
    std::string getShownImage() const override;

protected:
    Button() = default;
    ~Button() override;
    void onSizeChanged() override;
    void onLookChanged() override;
    void onFlipChanged() override;

private:
    bool loadSlot(int slot, const std::string& file);

    Scale9Sprite* m_pictures[3] = {nullptr, nullptr, nullptr};  // protected children: normal, pressed, disabled
    std::string m_files[3];
    Label* m_title = nullptr;  // protected child, above the pictures
    bool m_scale9 = false;
    Rect m_capInsets;
    bool m_pressedAction = true;
    float m_zoomScale = 0.1f;
};

}  // namespace ui
}  // namespace engine
