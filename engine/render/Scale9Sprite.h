// A nine-slice sprite: the picture is cut by its cap insets into corners (drawn at their own size),
// edges (stretched along one axis) and a centre (stretched along both), so that a frame or button
// background can take any preferred size without distorting its borders. When the preferred size is
// smaller than the two corners together, the corners shrink in proportion. Anchor point (0.5, 0.5).
// Main-thread only.
#pragma once

#include <string>

#include "2d/Node.h"

namespace engine {

class Texture2D;

class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    // `capInsets`: the centre slice in pixels of the picture (origin top left); an empty rectangle
    // takes the middle third on each axis.
    static Scale9Sprite* create(const std::string& filename, const Rect& capInsets = Rect());
    static Scale9Sprite* createWithTexture(Texture2D* texture, const Rect& capInsets = Rect());

    bool init() override;
    bool initWithFile(const std::string& filename, const Rect& capInsets);
    bool initWithTexture(Texture2D* texture, const Rect& capInsets);

    // Same cap insets, new picture; false (unchanged) when the file cannot be loaded.
    bool setTexture(const std::string& filename);
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return m_texture; }

    void setCapInsets(const Rect& capInsets);
    // The insets in use (the middle third when none were given).
    Rect getCapInsets() const;
    void setInsetLeft(float value);
    void setInsetTop(float value);
    void setInsetRight(float value);
    void setInsetBottom(float value);

    // The preferred size is the content size.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    // Pixel size of the picture.
    Size getOriginalSize() const;

    // Off: the picture is simply stretched to the content size.
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9Enabled; }

    const std::string& getFileName() const { return m_fileName; }

    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "Scale9Sprite"; }

protected:
    Scale9Sprite();
    ~Scale9Sprite() override;

private:
    Texture2D* m_texture = nullptr;  // retained
    Rect m_capInsets;                // as given; empty means the middle third
    bool m_scale9Enabled = true;
    std::string m_fileName;
};

}  // namespace engine
