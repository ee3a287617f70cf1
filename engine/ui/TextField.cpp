/*
 * Adds editing to the text widget: a length-limited string, a placeholder or password mask in its
 * place on the label, and a single attached field that receives keyboard input. Typed text comes
 * from the director's handlers into insertText or deleteBackward, passes through setString, which
 * clips it and refreshes the label, and is then reported by fire. g_attached and the director's
 * two handlers are set and cleared together, so attaching a field first detaches the previous one.
 */
#include "ui/TextField.h"

#include "base/Director.h"
#include "base/Touch.h"

namespace engine {
namespace ui {

namespace {
TextField* g_attached = nullptr;  // the field the keyboard types into; main-thread only

size_t utf8Length(const std::string& s) {
    size_t count = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// Byte length of the first `chars` characters of `s` (never cutting a character in two).
size_t prefixBytes(const std::string& s, size_t chars, size_t maxBytes) {
    // Steps over one whole character per round and stops before the one that would break either
    // limit. For "aé" (61 C3 A9) with maxBytes 2, "a" moves i to 1, the next character would end
    // at 3, and the result is 1.
    size_t i = 0, seen = 0;
    while (i < s.size()) {
        size_t next = i + 1;
        while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
        if (seen == chars || next > maxBytes) break;
        i = next;
        ++seen;
    }
    return i;
}
}  // namespace

TextField* TextField::create() {
    TextField* field = new (std::nothrow) TextField();
    if (field && field->init()) {
        field->autorelease();
        return field;
    }
    delete field;
    return nullptr;
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    TextField* field = create();
    if (!field) return nullptr;
    field->setFontName(fontName);
    field->setFontSize(fontSize);
    field->setPlaceHolder(placeholder);
    return field;
}

bool TextField::init() {
    if (!Text::init()) return false;
    setTouchEnabled(true);
    // Applies the placeholder's colour to the new label, as the string is still empty.
    refreshShown();
    return true;
}

TextField::~TextField() {
    // The director's handlers hold a raw pointer to this field, so they must go before it does. No
    // DETACH_WITH_IME event is sent here.
    if (g_attached == this) {
        Director* director = Director::getInstance();
        director->setTextInputHandler(nullptr);
        director->setTextDeleteBackwardHandler(nullptr);
        director->stopTextInput();
        g_attached = nullptr;
    }
}

std::string TextField::clip(const std::string& text) const {
    // Without a maximum length the byte count serves as the character limit. It can't be exceeded,
    // so only kMaxBytes cuts the text.
    size_t chars = m_maxLengthEnabled && m_maxLength >= 0 ? size_t(m_maxLength) : text.size();
    return text.substr(0, prefixBytes(text, chars, kMaxBytes));
}

void TextField::setString(const std::string& text) {
    // The base class stores the clipped string and puts it on the label as it is; refreshShown
    // then sets the placeholder, mask and colour that apply.
    Text::setString(clip(text));
    refreshShown();
}

void TextField::setPlaceHolder(const std::string& placeholder) {
    m_placeholder = placeholder.substr(0, prefixBytes(placeholder, placeholder.size(), kMaxBytes));
    refreshShown();
}

void TextField::setPlaceHolderColor(const Color4B& color) {
    m_placeholderColor = color;
    refreshShown();
}

void TextField::setTextColor(const Color4B& color) {
    m_textColor = color;
    refreshShown();
}

void TextField::setMaxLengthEnabled(bool enabled) {
    m_maxLengthEnabled = enabled;
    // Clips the present string under the new rule. Characters cut here don't come back when the
    // limit is lifted.
    setString(getString());
}

void TextField::setMaxLength(int length) {
    // A negative length counts as 0, which empties the field while the limit is enabled.
    m_maxLength = length < 0 ? 0 : length;
    setString(getString());
}

void TextField::setPasswordEnabled(bool enabled) {
    m_password = enabled;
    refreshShown();
}

void TextField::refreshShown() {
    if (!m_label) return;
    const std::string& text = getString();
    if (text.empty()) {
        m_label->setTextColor(m_placeholderColor);
        showLabelText(m_placeholder);
    } else {
        m_label->setTextColor(m_textColor);
        // The mask counts characters, not bytes: "né" takes three bytes and shows two stars.
        showLabelText(m_password ? std::string(utf8Length(text), '*') : text);
    }
}

void TextField::fire(EventType type) {
    if (!m_callback) return;
    // The callback may drop the last other reference to the field or install a new listener. The
    // reference and the copied function keep both alive until the call returns.
    retain();
    auto callback = m_callback;
    callback(this, type);
    release();
}

void TextField::attachWithIME() {
    if (g_attached == this) return;
    if (g_attached) g_attached->detachWithIME();
    g_attached = this;
    Director* director = Director::getInstance();
    director->setTextInputHandler([this](const std::string& text) { insertText(text); });
    director->setTextDeleteBackwardHandler([this] { deleteBackward(); });
    director->startTextInput();
    fire(EventType::ATTACH_WITH_IME);
}

void TextField::detachWithIME() {
    if (g_attached != this) return;
    // Cleared before the event is fired, so the callback already sees the field as detached.
    g_attached = nullptr;
    Director* director = Director::getInstance();
    director->setTextInputHandler(nullptr);
    director->setTextDeleteBackwardHandler(nullptr);
    director->stopTextInput();
    fire(EventType::DETACH_WITH_IME);
}

bool TextField::isAttachedWithIME() const { return g_attached == this; }

TextField* TextField::getAttachedField() { return g_attached; }

void TextField::insertText(const std::string& text) {
    size_t newline = text.find_first_of("\r\n");
    // With no newline the position is npos and the whole text is taken. "ab\ncd" inserts "ab",
    // drops "cd" and detaches the field.
    std::string typed = text.substr(0, newline);
    if (!typed.empty()) {
        std::string before = getString();
        setString(before + typed);
        // A full field clips the new text away again, and then no event is sent.
        if (getString() != before) fire(EventType::INSERT_TEXT);
    }
    if (newline != std::string::npos) detachWithIME();
}

void TextField::deleteBackward() {
    std::string text = getString();
    if (text.empty()) return;
    // Walks back from the last byte to the start of its character. In "aé" cut goes from 2 to 1,
    // and erasing from there leaves "a".
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
    setString(text);
    fire(EventType::DELETE_BACKWARD);
}

void TextField::onTouchEnded(Touch* touch) {
    // Tested before the base class runs the callbacks, which may move or resize the field.
    bool inside = hitTest(touch->getLocation());
    retain();
    Text::onTouchEnded(touch);
    // The state is checked after the callbacks, so a field they disabled or took off the running
    // scene doesn't open the keyboard.
    if (inside && m_attachOnTouch && isEnabled() && isRunning()) attachWithIME();
    release();
}

}  // namespace ui
}  // namespace engine
