// A text node drawn with a TrueType font (SDL2_ttf). The text is rendered once into a texture and
// drawn from it every frame; it is rendered again only when something that changes its pixels
// changes (string, font, size, dimensions, alignment, outline). The text colour is applied when
// drawing, so changing it costs no render (except with an outline, whose colours are baked in).
//
// Without dimensions the label is as large as its text and breaks lines only at '\n'. With a width,
// lines are also broken at spaces to fit it; with a height, the text is placed vertically in it and
// cut where it does not fit. Anchor point (0.5, 0.5). Main-thread only.
//
// The rendered picture is at most 8192 pixels on a side: a longer line is cut at the last character
// that fits, and lines below that height are dropped (texts may come from the network).
//
// The texture is made on the current GLView: a label made before any view exists measures its text
// (content size) and makes its texture when it is first drawn with a view.
#pragma once

#include <string>

#include "2d/Node.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    static Label* create();
    // `fontName`: a family ("DejaVuSans", "Arial": unknown families fall back to the default font) or
    // a font file. `dimensions` (0, 0): as large as the text.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size(0, 0),
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // `fontFile`: a TrueType file found through the search paths or the font folders.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(0, 0),
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    bool init() override;
    bool initWithFont(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                      TextHAlignment hAlignment, TextVAlignment vAlignment);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    // Characters (Unicode code points) in the string.
    size_t getStringLength() const;
    void setSystemFontName(const std::string& fontName);
    const std::string& getSystemFontName() const { return m_fontName; }
    void setSystemFontSize(float fontSize);
    float getSystemFontSize() const { return m_fontSize; }

    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return m_textColor; }

    // Text area; 0 on an axis means "as large as the text" on that axis.
    void setDimensions(float width, float height);
    Size getDimensions() const { return Size(m_dimensions.width, m_dimensions.height); }
    void setWidth(float width) { setDimensions(width, m_dimensions.height); }
    void setHeight(float height) { setDimensions(m_dimensions.width, height); }

    void setHorizontalAlignment(TextHAlignment alignment);
    void setVerticalAlignment(TextVAlignment alignment);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return m_hAlignment; }
    TextVAlignment getVerticalAlignment() const { return m_vAlignment; }

    // Fitting a text that can be long (a nickname) into its area: with a floor above 0 the text is
    // one line (line breaks become spaces); when it is wider than the area's width (or taller than
    // its height) it is drawn at the largest whole font size down to `floorSize` that fits, and
    // below that it is cut at a character boundary and ends with an ellipsis. 0 turns fitting off.
    void setFitFloor(float floorSize);
    float getFitFloor() const { return m_fitFloor; }
    // What is drawn: the string after fitting, and its font size (the set ones when not fitting).
    const std::string& getShownString() const { return m_shownText; }
    float getShownFontSize() const { return m_shownFontSize; }

    // An outline of `size` pixels (1..16) around each glyph.
    void enableOutline(const Color4B& color, int size);
    void disableEffect();

    // The distance from one line of the text to the next, at the font size drawn (0 without a font).
    float getLineHeight() const;
    // Size of the rendered text block in pixels (0 x 0 for an empty string).
    Size getTextSize() const { return m_textSize; }
    // How many times the text was rendered into a texture (for tests and benchmarks).
    unsigned getRenderCount() const { return m_renderCount; }
    Texture2D* getTexture() const { return m_texture; }

    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;
    const char* getTypeName() const override { return "Label"; }

protected:
    Label();
    ~Label() override;

private:
    // Renders the text again and updates the content size.
    void updateContent();
    void updateContentSize();

    // The font and text to render once fitting has been applied.
    TTF_Font* fittedFont(std::string& text);

    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12;
    float m_fitFloor = 0;
    std::string m_shownText;
    float m_shownFontSize = 12;
    Color4B m_textColor{255, 255, 255, 255};
    Size m_dimensions;
    TextHAlignment m_hAlignment = TextHAlignment::LEFT;
    TextVAlignment m_vAlignment = TextVAlignment::TOP;
    bool m_outline = false;
    Color4B m_outlineColor{0, 0, 0, 255};
    int m_outlineSize = 0;

    Texture2D* m_texture = nullptr;  // retained; null for an empty string
    Size m_textSize;
    unsigned m_renderCount = 0;
    bool m_waitingForView = false;  // rendered while no GLView existed: render again once one does
};

}  // namespace engine
