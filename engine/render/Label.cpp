/*
 * Turns a string into a texture and draws that texture with the node's transform and tint. Setters
 * store a value and, when it affects the pixels, call updateContent(), which picks a font through
 * fittedFont(), trims the text with fitToPictureLimit(), renders it with SDL_ttf and ends in
 * updateContentSize(). draw() only places, clips and colours the finished picture, except that it
 * first renders again if the texture could not be made for want of a view. Font handles come from
 * FontCache and are shared between labels, so alignment is set before each render and the outline
 * is put back to 0 after use.
 */
#include "render/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "render/FontCache.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace engine {

namespace {
constexpr int kMaxOutline = 16;
// Longest text rendered; longer strings are cut (on a UTF-8 boundary) rather than rendered into a
// texture larger than any renderer accepts.
constexpr size_t kMaxTextBytes = 16 * 1024;

// Only matters between lines of one block; draw() places the block itself. LEFT falls into the
// default case.
int wrappedAlign(TextHAlignment alignment) {
    switch (alignment) {
        case TextHAlignment::CENTER: return TTF_WRAPPED_ALIGN_CENTER;
        case TextHAlignment::RIGHT: return TTF_WRAPPED_ALIGN_RIGHT;
        default: return TTF_WRAPPED_ALIGN_LEFT;
    }
}

// text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut would
// split a character, so end moves back to that character's lead byte and the whole character goes.
std::string clampUtf8(const std::string& text) {
    if (text.size() <= kMaxTextBytes) return text;
    size_t end = kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end);
}

// Longest side of a label's picture. Text that would make a larger one (it may come from the
// network) is cut: a too long line at the last character that fits, lines past the height dropped.
constexpr int kMaxPictureSide = 8192;

// Stops at the lead byte of the character after the last one wanted, so the continuation bytes of
// the last kept character stay. With "aéb" and count 2 it returns 3 bytes.
std::string firstCodePoints(const std::string& text, int count) {
    size_t i = 0;
    for (int seen = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
    }
    return text.substr(0, i);
}

// Walks the text line by line, keeping a running count of the rows it will take, and stops once
// the picture's height is used up. `wrap` is the wrapping width in pixels, or 0 when only '\n'
// breaks lines.
std::string fitToPictureLimit(TTF_Font* font, const std::string& text, Uint32 wrap) {
    const int lineSkip = std::max(1, TTF_FontLineSkip(font));
    // The line skip is held to at least 1 above, so this cannot divide by zero. A skip of 20
    // pixels allows 8192 / 20 = 409 rows.
    const long maxRows = kMaxPictureSide / lineSkip;
    std::string out;
    long rows = 0;
    size_t start = 0;
    while (rows < maxRows) {
        const size_t newline = text.find('\n', start);
        std::string line = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        int width = 0, height = 0;
        if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &width, &height) == 0 && wrap == 0 &&
            width > kMaxPictureSide) {
            int extent = 0, count = 0;
            // count receives how many characters fit in the limit, not bytes, hence the conversion
            // through firstCodePoints().
            TTF_MeasureUTF8(font, line.c_str(), kMaxPictureSide, &extent, &count);
            line = firstCodePoints(line, count);
        }
        // A wrapped line takes about width / wrap rows; words breaking early can take up to twice that.
        long lineRows = wrap ? std::max(1L, (2L * width + long(wrap) - 1) / long(wrap)) : 1;
        bool last = newline == std::string::npos;
        if (rows + lineRows > maxRows) {
            if (wrap == 0 || rows + 1 > maxRows) break;
            // Keep the part of this line that fills the remaining rows, and stop there.
            const long room = (maxRows - rows) * long(wrap) / 2;
            // room uses the same factor of two as the row estimate: with 3 rows left and a wrap of
            // 200, 300 pixels of text are kept. The long is capped before it is narrowed to int.
            int extent = 0, count = 0;
            TTF_MeasureUTF8(font, line.c_str(), int(std::min(room, long(INT32_MAX))), &extent, &count);
            line = firstCodePoints(line, count);
            lineRows = maxRows - rows;
            last = true;
        }
        // Every line counts for at least one row, so rows is 0 only before the first one. An empty
        // first line therefore still keeps its line break.
        if (rows > 0) out += '\n';
        out += line;
        rows += lineRows;
        if (last) break;
        start = newline + 1;
    }
    return out;
}

// Width of one line as rendered, outline included; -1 when it cannot be measured.
int lineWidth(TTF_Font* font, const std::string& line, int outline) {
    int width = 0, height = 0;
    // Empty text has no glyphs to outline, so it is 0 wide even when an outline is set.
    if (line.empty()) return 0;
    if (TTF_SizeUTF8(font, line.c_str(), &width, &height) != 0) return -1;
    return width + 2 * outline;
}

const char* const kEllipsis = "\u2026";

// The longest start of `line` that, followed by an ellipsis, is at most `width` wide.
std::string cutWithEllipsis(TTF_Font* font, const std::string& line, float width, int outline) {
    // Cutting only at these offsets keeps the search from splitting a multi-byte character.
    std::vector<size_t> starts;  // byte offset of each code point
    for (size_t i = 0; i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xc0) != 0x80) starts.push_back(i);
    // Binary search on the number of code points kept.
    size_t lo = 0, hi = starts.size();
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; with lo 3 and hi 4, rounding down would
        // pick 3 again and loop forever.
        const size_t mid = (lo + hi + 1) / 2;
        const std::string candidate = line.substr(0, mid < starts.size() ? starts[mid] : line.size()) + kEllipsis;
        // The ellipsis is measured together with the text. A candidate that cannot be measured
        // counts as too wide.
        const int w = lineWidth(font, candidate, outline);
        if (w >= 0 && float(w) <= width) lo = mid;
        else hi = mid - 1;
    }
    std::string kept = line.substr(0, lo < starts.size() ? starts[lo] : line.size());
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    // Spaces before the cut were removed, so "ab cd" cut after the space gives "ab…" and not "ab
    // …".
    return kept + kEllipsis;
}

AffineTransform translation(float x, float y) {
    AffineTransform t;
    t.tx = x;
    t.ty = y;
    return t;
}

// Multiplies two channels as fractions of 255, rounding to nearest. 255 leaves the other value
// unchanged, and 128 with 128 gives (16384 + 127) / 255 = 64.
uint8_t mul8(uint8_t a, uint8_t b) { return uint8_t((unsigned(a) * unsigned(b) + 127) / 255); }
}  // namespace

Label::Label() = default;

Label::~Label() {
    // The label holds the reference the texture was created with; updateContent() takes no extra
    // one.
    if (m_texture) m_texture->release();
}

Label* Label::create() {
    Label* label = new (std::nothrow) Label();
    if (label && label->init()) {
        label->autorelease();
        return label;
    }
    // The label has not been handed to the autorelease pool on this path, so it is deleted
    // directly. A null pointer from a failed allocation is fine here.
    delete label;
    return nullptr;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    Label* label = new (std::nothrow) Label();
    if (label && label->initWithFont(text, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // A TTF label fails when its file is missing instead of falling back to the default font.
    const std::string path = FontCache::getInstance()->resolveFontFile(fontFile, false);
    if (path.empty()) return nullptr;
    // The resolved path becomes the font name, so getSystemFontName() returns that path rather
    // than the name passed in.
    return createWithSystemFont(text, path, fontSize, dimensions, hAlignment, vAlignment);
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Label::initWithFont(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (!Label::init()) return false;  // not virtual: a subclass init() may call this
    // All fields are set directly, not through the setters, so that the text is rendered once at
    // the end instead of after each value.
    m_text = clampUtf8(text);
    m_fontName = fontName;
    m_fontSize = std::clamp(fontSize, 1.0f, float(FontCache::kMaxFontSize));
    m_dimensions = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    // Fails before rendering when no font file at all can be found for the name.
    if (FontCache::getInstance()->resolveFontFile(m_fontName).empty()) return false;
    updateContent();
    return true;
}

void Label::setString(const std::string& text) {
    const std::string clamped = clampUtf8(text);
    // Compared after clamping, so a string that differs only beyond the length limit costs no
    // render.
    if (clamped == m_text) return;
    m_text = clamped;
    updateContent();
}

size_t Label::getStringLength() const {
    size_t count = 0;
    for (unsigned char c : m_text)
        if ((c & 0xc0) != 0x80) ++count;
    return count;
}

void Label::setSystemFontName(const std::string& fontName) {
    if (fontName == m_fontName) return;
    m_fontName = fontName;
    updateContent();
}

void Label::setSystemFontSize(float fontSize) {
    fontSize = std::clamp(fontSize, 1.0f, float(FontCache::kMaxFontSize));
    if (fontSize == m_fontSize) return;
    m_fontSize = fontSize;
    updateContent();
}

void Label::setFitFloor(float floorSize) {
    // Zero, negative and NaN values all turn fitting off; a value between 0 and 1 is raised to 1.
    floorSize = floorSize > 0 ? std::clamp(floorSize, 1.0f, float(FontCache::kMaxFontSize)) : 0.0f;
    if (floorSize == m_fitFloor) return;
    m_fitFloor = floorSize;
    updateContent();
}

// Fills `text` with what should be rendered and sets m_shownFontSize to the size chosen. Sizes are
// tried one by one from the set size downwards and the first that fits wins. Returns null when the
// cache has no font to give.
TTF_Font* Label::fittedFont(std::string& text) {
    FontCache* fonts = FontCache::getInstance();
    const std::string file = fonts->resolveFontFile(m_fontName);
    const int setSize = int(std::lround(m_fontSize));
    m_shownFontSize = float(setSize);
    text = m_text;
    if (m_fitFloor <= 0) return fonts->getFont(file, setSize);
    std::replace(text.begin(), text.end(), '\n', ' ');
    const int outline = m_outline ? m_outlineSize : 0;
    const float maxWidth = m_dimensions.width, maxHeight = m_dimensions.height;
    // Rounded up so no size below the floor is used: 9.2 stops at 10. The minimum with setSize
    // lets the loop run at least once when the floor is above the set size.
    const int floorSize = std::min(setSize, int(std::ceil(m_fitFloor)));
    TTF_Font* font = nullptr;
    for (int size = setSize; size >= floorSize; --size) {
        font = fonts->getFont(file, size);
        if (!font) return nullptr;
        m_shownFontSize = float(size);
        const int width = lineWidth(font, text, outline);
        // An axis without a dimension sets no limit. Text that cannot be measured counts as too
        // wide, so smaller sizes are tried.
        const bool wide = maxWidth > 0 && (width < 0 || float(width) > maxWidth);
        const bool tall = maxHeight > 0 && float(TTF_FontHeight(font) + 2 * outline) > maxHeight;
        if (!wide && !tall) return font;
    }
    // Here font is the one at the floor size. Only excess width is cut; a line still too tall is
    // clipped in draw().
    if (maxWidth > 0 && float(lineWidth(font, text, outline)) > maxWidth)
        text = cutWithEllipsis(font, text, maxWidth, outline);
    return font;
}

float Label::getLineHeight() const {
    FontCache* fonts = FontCache::getInstance();
    // Uses the size actually drawn, which fitting may have lowered. It is rounded because
    // updateContent() leaves the unrounded set size there for an empty string.
    TTF_Font* font = fonts->getFont(fonts->resolveFontFile(m_fontName), int(std::lround(m_shownFontSize)));
    return font ? float(TTF_FontLineSkip(font)) : 0.0f;
}

void Label::setTextColor(const Color4B& color) {
    if (color == m_textColor) return;
    m_textColor = color;
    markDirty();
    if (m_outline) updateContent();  // outline colours are baked into the texture
}

void Label::setDimensions(float width, float height) {
    const Size dimensions(std::max(0.0f, width), std::max(0.0f, height));
    if (dimensions == m_dimensions) return;
    // The width decides where lines break, while the height only matters to the pixels when
    // fitting. Otherwise a new height just changes the content size and the existing texture is
    // kept.
    const bool rewrap = dimensions.width != m_dimensions.width;
    m_dimensions = dimensions;
    if (rewrap || m_fitFloor > 0)
        updateContent();
    else
        updateContentSize();
}

void Label::setHorizontalAlignment(TextHAlignment alignment) { setAlignment(alignment, m_vAlignment); }

void Label::setVerticalAlignment(TextVAlignment alignment) { setAlignment(m_hAlignment, alignment); }

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    // Must be worked out before m_hAlignment is overwritten below.
    const bool relayoutLines = h != m_hAlignment;
    if (h != m_hAlignment || v != m_vAlignment) markDirty();
    m_hAlignment = h;
    m_vAlignment = v;
    // Vertical placement is applied when drawing; horizontal alignment moves lines within the block.
    if (relayoutLines && (m_dimensions.width > 0 || m_text.find('\n') != std::string::npos)) updateContent();
}

void Label::enableOutline(const Color4B& color, int size) {
    // Out of range sizes are brought in rather than refused: 0 becomes 1. Clamping before the
    // comparison avoids a render when the effective size is unchanged.
    size = std::clamp(size, 1, kMaxOutline);
    if (m_outline && color == m_outlineColor && size == m_outlineSize) return;
    m_outline = true;
    m_outlineColor = color;
    m_outlineSize = size;
    updateContent();
}

void Label::disableEffect() {
    if (!m_outline) return;
    m_outline = false;
    m_outlineSize = 0;
    updateContent();
}

void Label::updateContentSize() {
    // Each axis is decided on its own: dimensions (200, 0) with a 180 x 40 text give a content
    // size of 200 x 40.
    const float width = m_dimensions.width > 0 ? m_dimensions.width : m_textSize.width;
    const float height = m_dimensions.height > 0 ? m_dimensions.height : m_textSize.height;
    setContentSize(Size(width, height));
}

void Label::updateContent() {
    // The old picture is dropped first, so any early return or failure below leaves no texture of
    // an outdated text to be drawn.
    if (m_texture) {
        m_texture->release();
        m_texture = nullptr;
    }
    m_textSize = Size();
    m_waitingForView = false;
    markDirty();
    TTF_Font* font = nullptr;
    std::string shown;
    m_shownText.clear();
    m_shownFontSize = m_fontSize;
    if (!m_text.empty()) font = fittedFont(shown);
    if (!font) {
        // With no text or no font the text size is 0 x 0, but set dimensions still give the node
        // its size.
        updateContentSize();
        return;
    }
    // The font handle is shared by every label of this file and size: set its state each time.
    TTF_SetFontWrappedAlign(font, wrappedAlign(m_hAlignment));
    // 0: only at '\n'; a fitted text is one line.
    const Uint32 wrap = m_dimensions.width > 0 && m_fitFloor <= 0 ? Uint32(m_dimensions.width) : 0;
    const std::string text = fitToPictureLimit(font, shown, wrap);
    // Stored after both fitting and trimming, so getShownString() gives the text handed to the
    // renderer.
    m_shownText = text;
    SDL_Surface* surface = nullptr;
    if (m_outline) {
        TTF_SetFontOutline(font, m_outlineSize);
        const SDL_Color outline{m_outlineColor.r, m_outlineColor.g, m_outlineColor.b, m_outlineColor.a};
        // The wrap width is widened to allow for the outline on both sides of a line: 200 with an
        // outline of 3 gives 206.
        surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), outline,
                                                 wrap ? wrap + Uint32(2 * m_outlineSize) : 0);
        // The fill below must be rendered without an outline, and other labels share this handle
        // and measure with it.
        TTF_SetFontOutline(font, 0);
        const SDL_Color fill{m_textColor.r, m_textColor.g, m_textColor.b, m_textColor.a};
        SDL_Surface* inner = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), fill, wrap);
        if (surface && inner) {
            SDL_SetSurfaceBlendMode(inner, SDL_BLENDMODE_BLEND);
            // The outlined picture extends past the glyphs by the outline size on each side, so
            // the fill is shifted by that much to sit in its middle. Blending keeps the outline
            // visible where the fill is transparent.
            SDL_Rect at{m_outlineSize, m_outlineSize, inner->w, inner->h};
            SDL_BlitSurface(inner, nullptr, surface, &at);
        }
        if (inner) SDL_FreeSurface(inner);
    } else {
        // White glyphs: the text colour is applied as vertex colour when drawing.
        surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, wrap);
    }
    // Counts attempts, including those that yield no surface; an empty string returns earlier and
    // is not counted.
    ++m_renderCount;
    if (surface) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        if (rgba) {
            // The size is known even when no texture can be made (no view yet), so layouts still work.
            m_textSize = Size(float(rgba->w), float(rgba->h));
            Texture2D* texture = new (std::nothrow) Texture2D();
            SDL_LockSurface(rgba);
            // initWithData() is given no pitch, so the rows must be packed without padding.
            const bool ok = texture && rgba->pitch == rgba->w * 4 &&
                            texture->initWithData(rgba->pixels, rgba->w, rgba->h);
            SDL_UnlockSurface(rgba);
            // Only a missing view is worth another try from draw(). A failure with a view present
            // waits for the next change, so it does not repeat every frame.
            m_waitingForView = !ok && !GLView::getCurrent();
            if (ok)
                m_texture = texture;
            else if (texture)
                texture->release();
            SDL_FreeSurface(rgba);
        }
    }
    updateContentSize();
}

void Label::draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t /*flags*/) {
    // Done before the texture check below, since a waiting label has no texture yet.
    if (m_waitingForView && GLView::getCurrent()) updateContent();
    if (!renderer || !m_texture) return;
    const Size& area = getContentSize();
    const float tw = m_textSize.width, th = m_textSize.height;
    // Where the text block sits in the content rectangle (node space, origin bottom left); whole
    // pixels so that glyphs stay sharp.
    float ox = 0, oy = 0;
    // With an area 100 wide and text 81 wide the offset is 9.5, floored to 9. Text larger than the
    // area gives a negative offset, which the clipping below handles.
    if (m_hAlignment == TextHAlignment::CENTER) ox = std::floor((area.width - tw) / 2);
    else if (m_hAlignment == TextHAlignment::RIGHT) ox = area.width - tw;
    if (m_vAlignment == TextVAlignment::TOP) oy = area.height - th;
    else if (m_vAlignment == TextVAlignment::CENTER) oy = std::floor((area.height - th) / 2);
    // The part of the block inside the content rectangle.
    const float x0 = std::max(ox, 0.0f), x1 = std::min(ox + tw, area.width);
    const float y0 = std::max(oy, 0.0f), y1 = std::min(oy + th, area.height);
    if (x1 <= x0 || y1 <= y0) return;
    // The source rectangle counts from the picture's top, whereas node space counts up from the
    // bottom. For text 50 high in an area 30 high, TOP gives oy = -20 and a source y of 0, showing
    // the first 30 rows; BOTTOM gives 20, showing the last 30.
    const Rect src(x0 - ox, (oy + th) - y1, x1 - x0, y1 - y0);

    const Color3B& tint = getDisplayedColor();
    Color4B color;
    if (m_outline) {
        // The text colour is already in the pixels here, so multiplying by it again would apply it
        // twice.
        color = Color4B(tint, getDisplayedOpacity());
    } else {
        color = Color4B(mul8(tint.r, m_textColor.r), mul8(tint.g, m_textColor.g), mul8(tint.b, m_textColor.b),
                        mul8(getDisplayedOpacity(), m_textColor.a));
    }
    // Drawn at the source's own size, one texture pixel per node unit, from the lower left corner
    // of the visible part.
    renderer->drawTexture(m_texture, src, src.size, toWorld.concat(translation(x0, y0)), color);
}

}  // namespace engine
