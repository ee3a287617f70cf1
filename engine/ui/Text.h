// A text widget over a system-font label: string, font name and size, colour, text area, horizontal
// and vertical alignment. It adapts its size to the text unless given a fixed size (then the text is
// laid out in that area: wrapped to its width, placed by the alignments, cut at its height).
// Main-thread only.
#pragma once

#include <string>

#include "render/Label.h"
#include "ui/Widget.h"

namespace engine {
namespace ui {

class Text : public Widget {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;
    const char* getTypeName() const override { return "Text"; }

    virtual void setString(const std::string& text);
    virtual const std::string& getString() const;
    // Characters (UTF-8 code points), not bytes.
    size_t getStringLength() const;
    void setFontName(const std::string& name);
    const std::string& getFontName() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    // A fixed area for the text (also switches adapting off, like setContentSize).
    void setTextAreaSize(const Size& size);
    Size getTextAreaSize() const { return getContentSize(); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    void enableOutline(const Color4B& color, int size);
    // One line that fits the text area: shrink down to `floorSize`, then cut with an ellipsis
    // (Label::setFitFloor); 0 turns it off. The string itself stays whole (getString).
    void setFitFloor(float floorSize);
    float getFitFloor() const;

    Label* getVirtualRenderer() const { return m_label; }
    Size getVirtualRendererSize() const override;
    std::string getShownText() const override { return getString(); }

protected:
    Text() = default;
    void onSizeChanged() override;
    // The label shows this (text fields show their placeholder when empty).
    void showLabelText(const std::string& text);
    Label* m_label = nullptr;  // protected child

private:
    std::string m_text;
};

}  // namespace ui
}  // namespace engine
