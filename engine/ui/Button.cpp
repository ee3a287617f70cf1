/*
 * Keeps three stacked sprites and a title label in step with the button's state. The load methods
 * go through loadSlot, which fills one sprite and then runs two refresh methods: onSizeChanged for
 * the geometry, and onLookChanged for which picture shows, its zoom, mirroring and grey. The names
 * in m_files decide whether a slot counts as filled, so a cleared slot stays hidden although its
 * sprite keeps the old texture. Both refresh methods do nothing until init has created the title,
 * which it does after the pictures.
 */
#include "ui/Button.h"

#include "render/Label.h"
#include "render/Scale9Sprite.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"

namespace engine {
namespace ui {

Button* Button::create() {
    Button* button = new (std::nothrow) Button();
    if (button && button->init()) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* button = create();
    // The result is dropped on purpose of the return value: a picture that fails to load leaves
    // its slot empty, and the caller still gets a button.
    if (button) button->loadTextures(normal, pressed, disabled, type);
    return button;
}

Button::~Button() = default;

bool Button::init() {
    if (!Widget::init()) return false;
    for (auto& picture : m_pictures) {
        picture = Scale9Sprite::create();
        if (!picture) return false;
        picture->setScale9Enabled(false);
        addProtectedChild(picture, 0);
    }
    m_title = Label::createWithSystemFont("", "DejaVuSans", 14, Size(0, 0), TextHAlignment::CENTER,
                                          TextVAlignment::CENTER);
    if (!m_title) return false;
    addProtectedChild(m_title, 1);
    setTouchEnabled(true);
    ignoreContentAdaptWithSize(true);
    // No file is loaded yet, so this hides all three pictures.
    onLookChanged();
    return true;
}

bool Button::loadSlot(int slot, const std::string& file) {
    if (file.empty()) {
        m_files[slot].clear();
        onLookChanged();
        return true;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return false;
    m_pictures[slot]->setTexture(texture);
    // Insets set while this slot was empty were only stored by setCapInsets, so they are applied
    // now. A zero-sized rectangle counts as not set.
    if (m_capInsets.size.width > 0 || m_capInsets.size.height > 0) m_pictures[slot]->setCapInsets(m_capInsets);
    // Must come before the size update: getVirtualRendererSize takes the picture's size only when
    // m_files[0] is filled, and the title's size otherwise.
    m_files[slot] = file;
    if (slot == 0) updateContentSizeFromRenderer();
    onSizeChanged();
    onLookChanged();
    return true;
}

bool Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType) {
    bool ok = loadSlot(0, normal);
    // loadSlot stands left of && so that it runs even after an earlier failure. If only the normal
    // file is missing, the other two are still loaded and the result is false.
    ok = loadSlot(1, pressed) && ok;
    ok = loadSlot(2, disabled) && ok;
    return ok;
}

bool Button::loadTextureNormal(const std::string& file, TextureResType) { return loadSlot(0, file); }
bool Button::loadTexturePressed(const std::string& file, TextureResType) { return loadSlot(1, file); }
bool Button::loadTextureDisabled(const std::string& file, TextureResType) { return loadSlot(2, file); }

// Makes the same choice as onLookChanged, so the two must change together.
std::string Button::getShownImage() const {
    switch (currentLook()) {
        case Look::PRESSED: if (!m_files[1].empty()) return m_files[1]; break;
        case Look::DISABLED: if (!m_files[2].empty()) return m_files[2]; break;
        case Look::NORMAL: break;
    }
    return m_files[0];
}

void Button::setScale9Enabled(bool enabled) {
    m_scale9 = enabled;
    for (auto* picture : m_pictures) picture->setScale9Enabled(enabled);
    // Switching nine-slice off again leaves the size mode as it is.
    if (enabled) ignoreContentAdaptWithSize(false);
}

void Button::setCapInsets(const Rect& capInsets) {
    m_capInsets = capInsets;
    for (int i = 0; i < 3; ++i)
        if (!m_files[i].empty()) m_pictures[i]->setCapInsets(capInsets);
}

void Button::setTitleText(const std::string& text) {
    m_title->setString(text);
    onSizeChanged();
}
const std::string& Button::getTitleText() const { return m_title->getString(); }

void Button::setTitleColor(const Color3B& color) {
    // The title's alpha is carried over, because Color3B has none.
    m_title->setTextColor(Color4B(color, m_title->getTextColor().a));
}
Color3B Button::getTitleColor() const {
    const Color4B& c = m_title->getTextColor();
    return Color3B(c.r, c.g, c.b);
}

void Button::setTitleFontSize(float size) {
    m_title->setSystemFontSize(size);
    onSizeChanged();
}
float Button::getTitleFontSize() const { return m_title->getSystemFontSize(); }

void Button::setTitleFontName(const std::string& name) {
    m_title->setSystemFontName(name);
    onSizeChanged();
}
const std::string& Button::getTitleFontName() const { return m_title->getSystemFontName(); }

void Button::setTitleAlignment(TextHAlignment h, TextVAlignment v) { m_title->setAlignment(h, v); }

Size Button::getVirtualRendererSize() const {
    // Asks for the original size, since onSizeChanged overwrites the sprite's content size with
    // the button's.
    if (!m_files[0].empty() && m_pictures[0]->getTexture()) return m_pictures[0]->getOriginalSize();
    // A button with only a title is as large as the title.
    return m_title ? m_title->getContentSize() : Size();
}

void Button::onSizeChanged() {
    if (!m_title) return;
    // The qualified call skips overrides of setContentSize, which could lead back into this hook.
    if (isIgnoreContentAdaptWithSize()) Node::setContentSize(getVirtualRendererSize());
    const Size& size = getContentSize();
    for (auto* picture : m_pictures) {
        picture->setContentSize(size);
        picture->setPosition(size.width / 2, size.height / 2);
    }
    m_title->setPosition(size.width / 2, size.height / 2);
}

void Button::onLookChanged() {
    if (!m_title) return;
    Look look = currentLook();
    int shown = 0;
    if (look == Look::PRESSED && !m_files[1].empty()) shown = 1;
    if (look == Look::DISABLED && !m_files[2].empty()) shown = 2;
    // At most one picture is visible, and none when the normal slot has to stand in but is empty.
    for (int i = 0; i < 3; ++i) m_pictures[i]->setVisible(i == shown && !m_files[i].empty());
    // With m_zoomScale 0.1, a pressed button without a pressed picture gets zoom 1.1; flipped in
    // x, its scale becomes (-1.1, 1.1).
    float zoom = (look == Look::PRESSED && shown == 0 && m_pressedAction) ? 1.0f + m_zoomScale : 1.0f;
    float sx = isFlippedX() ? -zoom : zoom, sy = isFlippedY() ? -zoom : zoom;
    m_pictures[0]->setScale(sx, sy);
    m_pictures[1]->setScale(isFlippedX() ? -1.0f : 1.0f, isFlippedY() ? -1.0f : 1.0f);
    m_pictures[2]->setScale(isFlippedX() ? -1.0f : 1.0f, isFlippedY() ? -1.0f : 1.0f);
    // Without a disabled picture a disabled button is greyed.
    uint8_t grey = (look == Look::DISABLED && shown == 0) ? 140 : 255;
    // 140 shows the picture at about 55% brightness (140/255); 255 takes the grey away when the
    // button is enabled again.
    m_pictures[0]->setColor(Color3B(grey, grey, grey));
    m_pictures[0]->updateDisplayedColor(colorForChildren());
}

void Button::onFlipChanged() { onLookChanged(); }

}  // namespace ui
}  // namespace engine
