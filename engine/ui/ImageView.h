// A picture widget: a local picture file, stretched to the widget's size or cut into nine slices by
// its cap insets; it adapts its size to the picture unless given a fixed size. Main-thread only.
#pragma once

#include <string>

#include "ui/Widget.h"

namespace engine {

class Scale9Sprite;
class Sprite;

namespace ui {

class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    const char* getTypeName() const override { return "ImageView"; }

    // False (picture unchanged) when the file cannot be loaded.
    bool loadTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    // A rectangle of the picture (pixels, origin top left) instead of all of it.
    void setTextureRect(const Rect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9; }
    void setCapInsets(const Rect& capInsets);
    Rect getCapInsets() const;
    // The file shown (empty before the first successful load).
    const std::string& getRenderFile() const { return m_file; }

    Size getVirtualRendererSize() const override;
    std::string getShownImage() const override { return m_file; }

protected:
    ImageView() = default;
    void onSizeChanged() override;
    void onFlipChanged() override;

private:
    void showRenderer();

    Sprite* m_sprite = nullptr;         // protected child: plain picture
    Scale9Sprite* m_scale9Sprite = nullptr;  // protected child: nine-slice picture
    bool m_scale9 = false;
    Rect m_capInsets;
    std::string m_file;
    Size m_textureSize;
};

}  // namespace ui
}  // namespace engine
