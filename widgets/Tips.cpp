/*
 * Four overlay widgets built on engine nodes, each made by a static function that returns null
 * when its setup fails. The spinner loops a timeline and is only shown or hidden. The toast starts
 * its fade on entering the scene, and the marquee moves its label in update until its passes are
 * used up; both then detach themselves from their parent. The text tip restarts its fade with each
 * new string but stays in its parent afterwards, invisible and ready for reuse.
 */
#include "Tips.h"

#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

using engine::Director;
using engine::Size;
using engine::Vec2;

// --- CProgressDialog ------------------------------------------------------------------------------

CProgressDialog* CProgressDialog::create() {
    auto* dialog = new CProgressDialog();
    // A failed dialog is deleted directly, which is only right because autorelease has not been
    // called yet; the other factories here keep the same order.
    if (!dialog->init()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

bool CProgressDialog::init() {
    if (!Layer::init()) return false;
    engine::Node* root = engine::CSLoader::createNode("progresslayer.csb");
    if (!root) return false;
    m_pProgressBk = dynamic_cast<engine::ui::ImageView*>(engine::ui::Helper::seekWidgetByName(root, "image_progress_bk"));
    engine::timeline::ActionTimeline* timeline = engine::CSLoader::createTimeline("progresslayer.csb");
    // Both the named image and the timeline are required, and nothing is attached to the layer
    // until they are found.
    if (!m_pProgressBk || !timeline) return false;
    m_pProgressBk->runAction(timeline);
    timeline->gotoFrameAndPlay(kFirstFrame, kLastFrame, true);
    addChild(root);
    setVisible(false);
    return true;
}

// Neither this nor dismiss touches the timeline, so the animation is not rewound when the spinner
// reappears.
void CProgressDialog::show() {
    if (!isVisible()) setVisible(true);
}

void CProgressDialog::dismiss() {
    if (isVisible()) setVisible(false);
}

// --- NoteTip --------------------------------------------------------------------------------------

Size NoteTip::SizeFor(size_t characters, float fontSize) {
    // The width is estimated as one font size per character. Ten characters at 30 give 300, so 320
    // by 40; five give 150 and fall back to the minimum of 270 by 40. The two cases meet at 250.
    const float w = float(characters) * fontSize;
    return w > 250 ? Size(w + 20, fontSize + 10) : Size(270, fontSize + 10);
}

NoteTip* NoteTip::show(const std::string& text) {
    engine::Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    auto* tip = new NoteTip();
    if (!tip->initWithText(text)) {
        delete tip;
        return nullptr;
    }
    tip->autorelease();
    scene->addChild(tip);
    return tip;
}

bool NoteTip::initWithText(const std::string& text) {
    if (!Layer::init()) return false;
    engine::Label* label = engine::Label::createWithSystemFont(text, "DejaVuSans", kFontSize);
    engine::Scale9Sprite* sprite = engine::Scale9Sprite::create(kPicture, engine::Rect(12, 12, 8, 8));
    if (!label || !sprite) return false;
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    Size size = SizeFor(label->getStringLength(), label->getSystemFontSize());
    if (size.width > kMaxWidth) size.width = kMaxWidth;
    // Ten points stay free on each side. Forty characters at 30 ask for 1220 and are cut to 860,
    // leaving 840; a label drawn 1200 wide is then scaled to 0.7. The measured width decides here,
    // not the estimate.
    const float room = size.width - 20;
    const float drawn = label->getContentSize().width;
    if (drawn > room && drawn > 0) label->setScale(room / drawn);
    sprite->setScale9Enabled(true);
    sprite->setPreferredSize(size);
    sprite->setTag(kSpriteTag);
    label->setPosition(Vec2(size.width / 2, size.height / 2));
    label->setTag(kLabelTag);
    sprite->addChild(label);
    addChild(sprite);
    return true;
}

// The animation starts here and not in initWithText, because the layer has to be in the scene for
// its actions to run. The tags set there are how the sprite and label are found again.
void NoteTip::onEnter() {
    Layer::onEnter();
    engine::Node* sprite = getChildByTag(kSpriteTag);
    if (!sprite) return;
    const Size visible = Director::getInstance()->getVisibleSize();
    // Half the height is added to the margin because the position refers to the sprite's centre: a
    // toast 40 high is centred at 60, with its lower edge at 40.
    sprite->setPosition(Vec2(visible.width / 2, 40 + sprite->getContentSize().height / 2));
    sprite->setOpacity(0);
    sprite->runAction(engine::Sequence::create(engine::FadeIn::create(0.5f), engine::DelayTime::create(2.0f),
                                               engine::FadeOut::create(1.0f),
                                               engine::CallFunc::create([this] { removeFromParent(); })));
    // The label repeats the sprite's timings so that text and background fade together. Only the
    // sprite's sequence ends in the removal, so a change to one set of times needs the same change
    // in the other.
    if (engine::Node* label = sprite->getChildByTag(kLabelTag)) {
        label->setOpacity(0);
        label->runAction(engine::Sequence::create(engine::FadeIn::create(0.5f), engine::DelayTime::create(2.0f),
                                                  engine::FadeOut::create(1.0f)));
    }
}

// --- Marquee --------------------------------------------------------------------------------------

Marquee* Marquee::create(const std::string& text, const std::string& fontName, float fontSize,
                         const engine::Color3B& color) {
    auto* marquee = new Marquee();
    if (!marquee->initWithText(text, fontName, fontSize, color)) {
        delete marquee;
        return nullptr;
    }
    marquee->autorelease();
    return marquee;
}

bool Marquee::initWithText(const std::string& text, const std::string& fontName, float fontSize,
                           const engine::Color3B& color) {
    if (!Layer::init()) return false;
    engine::Label* label = engine::Label::createWithSystemFont(text, fontName, fontSize);
    if (!label) return false;
    label->setColor(color);
    label->setTag(kLabelTag);
    // With the anchor at the left edge, the label's x is where the text begins, which the end
    // tests in update rely on.
    label->setAnchorPoint(Vec2(0, 0));
    // Starts just beyond the right edge. Until setSpeed is called the speed is 0 and the text
    // waits there unseen.
    label->setPositionX(Director::getInstance()->getVisibleSize().width);
    addChild(label);
    scheduleUpdate();
    return true;
}

// The pair is kept for the end of the last pass; a null in either place means no call is made.
void Marquee::setCallBackFuncN(engine::Ref* target, SEL_CallFuncN method) {
    m_pTarget = target;
    m_pMethod = method;
}

void Marquee::callBack(engine::Node* sender) {
    if (m_pTarget && m_pMethod) (m_pTarget->*m_pMethod)(sender);
    // Comes last, since leaving the parent may release the marquee, and the method above may still
    // use the sender.
    removeFromParent();
}

void Marquee::update(float) {
    auto* label = dynamic_cast<engine::Label*>(getChildByTag(kLabelTag));
    if (!label) return;
    label->setPositionX(label->getPositionX() + m_fSpeed);  // per frame, not scaled by time
    const float visibleWidth = Director::getInstance()->getVisibleSize().width;
    // An estimate, not a measurement: characters times the font size.
    const int width = int(float(label->getStringLength()) * label->getSystemFontSize());
    const float x = label->getPositionX();
    if (m_fSpeed < 0) {
        // Ten characters at size 20 count as 200 wide, so a pass to the left ends once x drops
        // below -200.
        if (x < -width) {
            // The count drops before the test: 3 gives two restarts and then the end, while 0 or 1
            // ends after the first pass.
            if (--m_iLoopCount > 0) label->setPositionX(visibleWidth);
            else callBack(this);
        }
    } else if (x > width + visibleWidth) {
        if (--m_iLoopCount > 0) label->setPositionX(0);
        else callBack(this);
    }
}

// --- TextTip --------------------------------------------------------------------------------------

TextTip* TextTip::create() {
    auto* tip = new TextTip();
    if (!tip->init()) {
        delete tip;
        return nullptr;
    }
    tip->autorelease();
    return tip;
}

bool TextTip::init() {
    if (!Layout::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_pBackground = engine::ui::ImageView::create();
    m_pText = engine::ui::Text::create();
    if (!m_pBackground || !m_pText) return false;
    m_pBackground->setScale9Enabled(true);
    m_pBackground->setPosition(Vec2(0, 0));
    m_pText->setPosition(Vec2(0, 0));
    addChild(m_pBackground);
    addChild(m_pText);
    return true;
}

// The background is fitted to the new text first. Then any fade still running is stopped, since it
// would go on lowering the opacity beside the new one, and the tip and both children start again
// from full opacity. A changed fade time takes effect at the next call.
void TextTip::setString(const std::string& text) {
    m_pText->setString(text);
    adjustContentSize();
    engine::Node* nodes[] = {this, m_pBackground, m_pText};
    for (engine::Node* node : nodes) {
        node->stopAllActions();
        node->setOpacity(255);
        node->runAction(engine::FadeOut::create(m_fFadeTime));
    }
}

std::string TextTip::getString() const { return m_pText->getString(); }
size_t TextTip::getStringLength() const { return m_pText->getStringLength(); }

// Changing the font or the picture refits the background but does not restart the fade, so a tip
// that has already faded stays invisible until the next setString.
void TextTip::setFontSize(int size) {
    m_pText->setFontSize(float(size));
    adjustContentSize();
}
int TextTip::getFontSize() const { return int(m_pText->getFontSize()); }

void TextTip::setFontName(const std::string& name) {
    m_pText->setFontName(name);
    adjustContentSize();
}
std::string TextTip::getFontName() const { return m_pText->getFontName(); }

void TextTip::setBackGroundImage(const std::string& file, const engine::Rect& capInsets) {
    m_pBackground->loadTexture(file);
    m_pBackground->setScale9Enabled(true);
    m_pBackground->setCapInsets(capInsets);
    adjustContentSize();
}

// A text of 100 by 24 gets a background of 120 by 54. Every setter that can alter the text's size
// has to end with this call, or the background keeps its old size.
void TextTip::adjustContentSize() {
    const Size text = m_pText->getContentSize();
    const Size size(text.width + 20, text.height + 30);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(size);  // inert on purpose
    m_pBackground->setContentSize(size);
    m_pBackground->setPosition(Vec2(0, 0));
    m_pText->setPosition(Vec2(0, 0));
}

// Discards the size, including the one passed by adjustContentSize, so the drawn size has to be
// read from m_pBackground and not from the tip itself.
void TextTip::setContentSize(const Size&) {}

void TextTip::onExit() {
    // Schedules are dropped on leaving the stage and nothing here sets them up again on re-entry.
    unscheduleAllCallbacks();
    unscheduleUpdate();
    Layout::onExit();
}
