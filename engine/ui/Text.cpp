/*
 * Wraps a label in a widget, with the string kept here and the font, colour and alignment settings
 * kept in the label. Setters that can change the text's extent write to the label first and then
 * call updateContentSizeFromRenderer(), so that the widget measures the new state. In the other
 * direction, onSizeChanged() gives the label its area and centres it in the widget.
 */
#include "ui/Text.h"

namespace engine {
namespace ui {

Text* Text::create() {
    Text* text = new (std::nothrow) Text();
    if (text && text->init()) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Text* Text::create(const std::string& string, const std::string& fontName, float fontSize) {
    Text* text = create();
    if (!text) return nullptr;
    text->setFontName(fontName);
    text->setFontSize(fontSize);
    text->setString(string);
    return text;
}

// The label has to exist before adapting is switched on, because the setters and the size code
// work through it.
bool Text::init() {
    if (!Widget::init()) return false;
    m_label = Label::createWithSystemFont("", "DejaVuSans", 20);
    if (!m_label) return false;
    addProtectedChild(m_label);
    ignoreContentAdaptWithSize(true);
    return true;
}

// m_text is stored apart from what the label shows, so a subclass can pass showLabelText()
// something else while getString() still returns the real string.
void Text::setString(const std::string& text) {
    m_text = text;
    showLabelText(text);
}

void Text::showLabelText(const std::string& text) {
    m_label->setString(text);
    updateContentSizeFromRenderer();
}

const std::string& Text::getString() const { return m_text; }

size_t Text::getStringLength() const {
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the bytes 61 C3 A9 count as
    // 2, since A9 & C0 is 80.
    for (unsigned char c : m_text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

void Text::setFontName(const std::string& name) {
    m_label->setSystemFontName(name);
    updateContentSizeFromRenderer();
}
const std::string& Text::getFontName() const { return m_label->getSystemFontName(); }

void Text::setFontSize(float size) {
    m_label->setSystemFontSize(size);
    updateContentSizeFromRenderer();
}
float Text::getFontSize() const { return m_label->getSystemFontSize(); }

void Text::setTextColor(const Color4B& color) { m_label->setTextColor(color); }
const Color4B& Text::getTextColor() const { return m_label->getTextColor(); }

// Adapting goes off first; while it is on, the content's size would stay in force over the one
// given here.
void Text::setTextAreaSize(const Size& size) {
    ignoreContentAdaptWithSize(false);
    setContentSize(size);
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment) { m_label->setHorizontalAlignment(alignment); }
TextHAlignment Text::getTextHorizontalAlignment() const { return m_label->getHorizontalAlignment(); }
void Text::setTextVerticalAlignment(TextVAlignment alignment) { m_label->setVerticalAlignment(alignment); }
TextVAlignment Text::getTextVerticalAlignment() const { return m_label->getVerticalAlignment(); }

void Text::enableOutline(const Color4B& color, int size) {
    m_label->enableOutline(color, size);
    updateContentSizeFromRenderer();
}

void Text::setFitFloor(float floorSize) {
    m_label->setFitFloor(floorSize);
    updateContentSizeFromRenderer();
}
float Text::getFitFloor() const { return m_label->getFitFloor(); }

Size Text::getVirtualRendererSize() const {
    if (!m_label) return Size();
    // The natural size of the text, whatever area the label is given now.
    if (m_label->getDimensions() == Size(0, 0)) return m_label->getContentSize();
    return m_label->getTextSize();
}

void Text::onSizeChanged() {
    if (!m_label) return;
    const Size size = getContentSize();
    if (isIgnoreContentAdaptWithSize()) {
        m_label->setDimensions(0, 0);
        // The Node version is called directly so that the measured text size does not replace the
        // custom size.
        Node::setContentSize(m_label->getContentSize());
    } else {
        m_label->setDimensions(size.width, size.height);
    }
    // Read again because the adapting branch may have just changed the size; a 120 by 30 widget
    // puts the label at (60, 15).
    const Size& placed = getContentSize();
    m_label->setPosition(placed.width / 2, placed.height / 2);
}

}  // namespace ui
}  // namespace engine
