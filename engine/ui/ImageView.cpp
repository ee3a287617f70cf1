/*
 * Holds the same picture in two sprites, one plain and one nine-slice, and shows one of them
 * according to m_scale9. Loading and sizing go to both, so switching needs no reload. The natural
 * size lives in m_textureSize, which is set before updateContentSizeFromRenderer is called.
 */
#include "ui/ImageView.h"

#include "render/Scale9Sprite.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {
namespace ui {

ImageView* ImageView::create() {
    ImageView* view = new (std::nothrow) ImageView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ImageView* ImageView::create(const std::string& file, TextureResType type) {
    ImageView* view = create();
    // A failed load does not fail the creation; the view is returned without a picture.
    if (view) view->loadTexture(file, type);
    return view;
}

bool ImageView::init() {
    if (!Widget::init()) return false;
    m_sprite = Sprite::create();
    m_scale9Sprite = Scale9Sprite::create();
    if (!m_sprite || !m_scale9Sprite) return false;
    addProtectedChild(m_sprite);
    addProtectedChild(m_scale9Sprite);
    showRenderer();
    ignoreContentAdaptWithSize(true);
    return true;
}

bool ImageView::loadTexture(const std::string& file, TextureResType) {
    if (file.empty()) return false;
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return false;
    m_sprite->setTexture(texture);
    m_sprite->setFileName(file);
    m_scale9Sprite->setTexture(texture);
    // Insets given earlier are applied again to the new texture; a zero-sized rectangle counts as
    // not set.
    if (m_capInsets.size.width > 0 || m_capInsets.size.height > 0) m_scale9Sprite->setCapInsets(m_capInsets);
    m_file = file;
    m_textureSize = texture->getContentSize();
    updateContentSizeFromRenderer();
    return true;
}

void ImageView::setTextureRect(const Rect& rect) {
    m_sprite->setTextureRect(rect);
    // The cut also sets the natural size: a 32 x 16 rectangle of a larger picture makes an
    // adapting view 32 x 16.
    m_textureSize = rect.size;
    updateContentSizeFromRenderer();
}

void ImageView::setScale9Enabled(bool enabled) {
    m_scale9 = enabled;
    showRenderer();
    // A nine-slice picture is made to be sized.
    if (enabled) ignoreContentAdaptWithSize(false);
    onSizeChanged();
}

void ImageView::setCapInsets(const Rect& capInsets) {
    // Kept here as well as in the sprite, so that loadTexture can apply it to later pictures.
    m_capInsets = capInsets;
    m_scale9Sprite->setCapInsets(capInsets);
}

Rect ImageView::getCapInsets() const { return m_scale9Sprite->getCapInsets(); }

Size ImageView::getVirtualRendererSize() const { return m_textureSize; }

void ImageView::showRenderer() {
    m_sprite->setVisible(!m_scale9);
    m_scale9Sprite->setVisible(m_scale9);
}

void ImageView::onSizeChanged() {
    // The sprites do not exist until init creates them. It fails unless both are there, so testing
    // one is enough.
    if (!m_sprite) return;
    const Size& size = getContentSize();
    m_sprite->setContentSize(size);
    m_sprite->setPosition(size.width / 2, size.height / 2);
    m_scale9Sprite->setContentSize(size);
    m_scale9Sprite->setPosition(size.width / 2, size.height / 2);
}

void ImageView::onFlipChanged() {
    m_sprite->setFlippedX(isFlippedX());
    m_sprite->setFlippedY(isFlippedY());
    // Nine-slice pictures do not mirror: mirror the node instead.
    m_scale9Sprite->setScale(isFlippedX() ? -1.0f : 1.0f, isFlippedY() ? -1.0f : 1.0f);
}

}  // namespace ui
}  // namespace engine
