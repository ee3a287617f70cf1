// A one-line (or area) text input: the string, a placeholder shown while it is empty, a maximum
// length, and the soft keyboard. Attaching the field opens the keyboard (on the desktop: SDL text
// input, through the director's text-input hook) and makes typed text and backspace arrive in this
// field; one field at a time is attached. A touch that ends on the field attaches it (unless that is
// switched off); a newline typed into the field detaches it, as a keyboard's done key would.
// Main-thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/Text.h"

namespace engine {
namespace ui {

class TextField : public Text {
public:
    enum class EventType { ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using ccTextFieldCallback = std::function<void(Ref*, EventType)>;

    // Hard cap on the bytes a field holds, whatever its maximum length says.
    static constexpr size_t kMaxBytes = 4096;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);
    bool init() override;
    const char* getTypeName() const override { return "TextField"; }
    ~TextField() override;

    // Cut to the maximum length (when enabled) and to kMaxBytes, at a character boundary.
    void setString(const std::string& text) override;
    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const { return m_placeholder; }
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getPlaceHolderColor() const { return m_placeholderColor; }
    // The colour of typed text (the placeholder has its own).
    void setTextColor(const Color4B& color);
    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const { return m_maxLengthEnabled; }
    // In characters.
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    // Shows one '*' per character.
    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const { return m_password; }

    void attachWithIME();
    void detachWithIME();
    bool isAttachedWithIME() const;
    static TextField* getAttachedField();
    // Off: touches on the field no longer open the keyboard by themselves.
    void setAttachWithIMEOnTouch(bool enabled) { m_attachOnTouch = enabled; }
    bool isAttachWithIMEOnTouch() const { return m_attachOnTouch; }

    void addEventListener(const ccTextFieldCallback& callback) { m_callback = callback; }

    // What the keyboard delivers (public for tests and automation; normally via the director).
    void insertText(const std::string& text);
    void deleteBackward();

protected:
    TextField() = default;
    void onTouchEnded(Touch* touch) override;

private:
    void refreshShown();
    void fire(EventType type);
    std::string clip(const std::string& text) const;

    std::string m_placeholder;
    Color4B m_placeholderColor{166, 166, 166, 255};
    Color4B m_textColor{255, 255, 255, 255};
    bool m_maxLengthEnabled = false;
    int m_maxLength = 0;
    bool m_password = false;
    bool m_attachOnTouch = true;
    ccTextFieldCallback m_callback;
};

}  // namespace ui
}  // namespace engine
