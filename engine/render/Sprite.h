// A node that draws a rectangle of a texture, stretched to its content size. Setting the texture
// rectangle also sets the content size to the rectangle's size; setContentSize afterwards stretches
// the picture. Anchor point (0.5, 0.5). Main-thread only.
#pragma once

#include <string>

#include "2d/Node.h"

namespace engine {

class Texture2D;

class Sprite : public Node {
public:
    static Sprite* create();
    // A picture file through the texture cache; null when it cannot be loaded.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);

    bool init() override;
    bool initWithFile(const std::string& filename);
    bool initWithFile(const std::string& filename, const Rect& rect);
    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rect);

    // The whole of the new texture becomes the texture rectangle.
    void setTexture(Texture2D* texture);
    // Loads through the texture cache; false (sprite unchanged) when the file cannot be loaded.
    bool setTexture(const std::string& filename);
    Texture2D* getTexture() const { return m_texture; }
    // Texture pixels, origin top left.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_rect; }

    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return m_flippedX; }
    bool isFlippedY() const { return m_flippedY; }

    // The file or cache key the picture came from (empty when made from a bare texture).
    const std::string& getFileName() const { return m_fileName; }
    void setFileName(const std::string& name) { m_fileName = name; }

    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "Sprite"; }

protected:
    Sprite();
    ~Sprite() override;

private:
    Texture2D* m_texture = nullptr;  // retained
    Rect m_rect;
    bool m_flippedX = false;
    bool m_flippedY = false;
    std::string m_fileName;
};

}  // namespace engine
