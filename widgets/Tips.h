// The busy indicator, the toast, the flying text line and the self-fading tip. The indicator is
// shown and hidden by its screen; the toast and the marquee remove themselves when they are done.
// Main-thread only.
#pragma once
#include <string>

#include "2d/Layer.h"
#include "base/Types.h"
#include "ui/Layout.h"

namespace engine {
class Label;
namespace ui {
class ImageView;
class Text;
}  // namespace ui
}  // namespace engine

// The engine's kind of member-function pointer called with a node.
typedef void (engine::Ref::*SEL_CallFuncN)(engine::Node*);
#define callfuncN_selector(_SELECTOR) static_cast<SEL_CallFuncN>(&_SELECTOR)

// A spinner from "progresslayer.csb" whose timeline plays frames 0..120 in a loop; starts hidden.
class CProgressDialog : public engine::Layer {
public:
    static constexpr int kFirstFrame = 0;
    static constexpr int kLastFrame = 120;
    static CProgressDialog* create();
    bool init() override;
    void show();     // visible; no change when it already is
    void dismiss();  // hidden; no change when it already is

    engine::ui::ImageView* m_pProgressBk = nullptr;

protected:
    CProgressDialog() = default;
};

// A toast near the bottom of the running scene: fades in, stays 2 s, fades out, removes itself.
class NoteTip : public engine::Layer {
public:
    static constexpr int kSpriteTag = 100;
    static constexpr int kLabelTag = 5;
    static constexpr float kFontSize = 30;
    static constexpr const char* kPicture = "general/img/marquee.png";
    // The tip made and added to the running scene (null when there is none or it cannot be made).
    static NoteTip* show(const std::string& text);
    // The toast's size for a text of `characters` characters.
    static engine::Size SizeFor(size_t characters, float fontSize = kFontSize);
    // No toast is wider: it passes between the arena screens' side panels (190 wide each, with a
    // margin), so that it never covers their texts. A longer text is drawn smaller to fit.
    static constexpr float kMaxWidth = 860;
    void onEnter() override;

protected:
    NoteTip() = default;
    bool initWithText(const std::string& text);
};

// One line of text crossing the screen at `speed` points a frame (negative: right to left), for
// `loop count` passes (1 or less: one), then calling its completion method and removing itself.
class Marquee : public engine::Layer {
public:
    static constexpr int kLabelTag = 110;
    static Marquee* create(const std::string& text, const std::string& fontName, float fontSize,
                           const engine::Color3B& color);
    void setSpeed(float speed) { m_fSpeed = speed; }
    float getSpeed() const { return m_fSpeed; }
    void setLoopCount(int count) { m_iLoopCount = count; }
    int getLoopCount() const { return m_iLoopCount; }
    void setCallBackFuncN(engine::Ref* target, SEL_CallFuncN method);
    // Calls the completion method (when both target and method are set), then leaves the parent.
    void callBack(engine::Node* sender);
    void update(float dt) override;

protected:
    Marquee() = default;
    bool initWithText(const std::string& text, const std::string& fontName, float fontSize,
                      const engine::Color3B& color);

private:
    float m_fSpeed = 0;
    int m_iLoopCount = 0;
    engine::Ref* m_pTarget = nullptr;  // not retained: the owner outlives its marquees
    SEL_CallFuncN m_pMethod = nullptr;
};

// A text on a nine-slice background that fades out over the fade time each time its text is set.
class TextTip : public engine::ui::Layout {
public:
    static TextTip* create();
    bool init() override;
    const char* getTypeName() const override { return "TextTip"; }
    void setString(const std::string& text);
    std::string getString() const;
    size_t getStringLength() const;
    void setFontSize(int size);
    int getFontSize() const;
    void setFontName(const std::string& name);
    std::string getFontName() const;
    void setBackGroundImage(const std::string& file, const engine::Rect& capInsets);
    void setFadeTime(float seconds) { m_fFadeTime = seconds; }
    float getFadeTime() const { return m_fFadeTime; }
    // Background size = text size + (20, 30); both centred on the tip.
    void adjustContentSize();
    // A tip's size follows its text only.
    void setContentSize(const engine::Size& size) override;
    void onExit() override;

    engine::ui::ImageView* m_pBackground = nullptr;
    engine::ui::Text* m_pText = nullptr;

protected:
    TextTip() = default;

private:
    float m_fFadeTime = 1.0f;
};
