/*
 * Shows queued comments as marquees on a sliding strip, driven by update every frame. setContext
 * only fills the static queue; update slides the strip in, starts a marquee for the head, and pops
 * that head once its end is far enough in, which lets a later frame start the next one. callBack
 * counts finished marquees and slides the strip out after the last. m_bMoving holds update back
 * during both slides.
 */
#include "Spitslot.h"

#include <algorithm>
#include <cmath>

#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "AlsRecords.h"
#include "ArenaEvents.h"
#include "Tips.h"
#include "base/Director.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"

using engine::Vec2;

std::deque<SpitslotAttirb> Spitslot::m_vecAttrib;

Spitslot* Spitslot::create() {
    auto* barrage = new Spitslot();
    if (!barrage->init()) {
        delete barrage;
        return nullptr;
    }
    barrage->autorelease();
    return barrage;
}

bool Spitslot::init() {
    if (!Layer::init()) return false;
    m_pStrip = engine::Scale9Sprite::create(kStripPicture, engine::Rect(6, 6, 1, 1));
    if (!m_pStrip) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // The strip holds a whole line of the comments' font, descenders (g, p, y) included, even at
    // the screen's bottom edge: at least kStripHeight, taller when the line is.
    engine::Label* probe = engine::Label::createWithSystemFont("Agjpy", kFontName, kFontSize);
    m_fLineHeight = probe ? std::ceil(probe->getContentSize().height) : kFontSize;
    // With 3 points of padding on each side, a line of 41 gives a strip of 47, while a line of 34
    // or less stays at 40.
    m_pStrip->setPreferredSize(engine::Size(visible.width, std::max(kStripHeight, m_fLineHeight + 2 * kLinePadding)));
    m_pStrip->setAnchorPoint(Vec2(0, 0));
    m_pStrip->setVisible(false);
    addChild(m_pStrip);
    scheduleUpdate();
    return true;
}

void Spitslot::setContext(const std::string& text, int type, int color) {
    // A flood must not grow the queue without bound: the oldest waiting comment goes, never the
    // one on the strip.
    if (m_vecAttrib.size() >= kMaxWaiting) m_vecAttrib.erase(m_vecAttrib.begin() + 1);
    SpitslotAttirb record{text, color};
    // The head keeps its place because update may already be showing it and will pop it later. An
    // empty queue has no position after the head, so even a "next" comment is appended there.
    if (type != SPITSLOT_TYPE_NEXT || m_vecAttrib.empty())
        m_vecAttrib.push_back(std::move(record));
    else
        m_vecAttrib.insert(m_vecAttrib.begin() + 1, std::move(record));
}

void Spitslot::OnComment(const Ostrel::als_comment_t& comment) {
    if (comment.kind == 0) return;
    setContext(comment.text, comment.kind == 1 ? SPITSLOT_TYPE_NEXT : SPITSLOT_TYPE_APPEND, comment.colour);
}

void Spitslot::ListenForComments(events::EventListeners& listeners) {
    listeners.Listen(events::kCommentUpdate, [](const Ostrel::als_comment_t* comment) {
        if (comment) OnComment(*comment);
    });
}

engine::Color3B Spitslot::int2rgb(int color) {
    // 0xFF8000 gives red 255, green 128, blue 0.
    return engine::Color3B(uint8_t((color >> 16) & 0xff), uint8_t((color >> 8) & 0xff), uint8_t(color & 0xff));
}

void Spitslot::update(float /*dt*/) {
    if (m_vecAttrib.empty() || m_bMoving) return;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // A hidden strip is first slid in; no marquee starts until the slide's last action clears
    // m_bMoving.
    if (!m_pStrip->isVisible()) {
        m_bMoving = true;
        m_pStrip->setPosition(visible.width, 0);
        m_pStrip->setVisible(true);
        m_pStrip->runAction(engine::Sequence::create(
            engine::EaseSineOut::create(engine::MoveTo::create(kSlideSeconds, Vec2(0, 0))),
            engine::CallFunc::create([this] { m_bMoving = false; })));
        return;
    }
    auto* current = dynamic_cast<Marquee*>(m_pStrip->getChildByTag(kCurrentTag));
    if (!current) {
        // The head stays queued while its marquee runs in, so element 0 remains the comment being
        // shown.
        const SpitslotAttirb& head = m_vecAttrib.front();
        Marquee* marquee = Marquee::create(head.text, kFontName, kFontSize, int2rgb(head.color));
        if (!marquee) {
            m_vecAttrib.pop_front();  // a text that cannot be drawn must not block the rest
            return;
        }
        marquee->setTag(kCurrentTag);
        marquee->setSpeed(kSpeed);
        marquee->setLoopCount(1);
        marquee->setCallBackFuncN(this, callfuncN_selector(Spitslot::callBack));
        // The line's box (ascent to descent) centred in the strip.
        marquee->setPositionY(marquee->getPositionY() + std::floor((m_pStrip->getContentSize().height - m_fLineHeight) * 0.5f));
        m_pStrip->addChild(marquee);
        ++m_iRunning;
        return;
    }
    auto* label = dynamic_cast<engine::Label*>(current->getChildByTag(Marquee::kLabelTag));
    if (!label) return;
    // The marquee's own width estimate: characters times the font size.
    const int width = int(float(label->getStringLength()) * label->getSystemFontSize());
    // On a screen 1280 wide, ten characters at size 35 count as 350, so the next comment may start
    // once the label's x drops below 890.
    if (label->getPositionX() + float(width) < visible.width - kStartGap) {
        // Retagging makes the lookup by kCurrentTag fail on the next frame, so a new head can
        // start while this marquee is still crossing.
        current->setTag(kRunningTag);
        m_vecAttrib.pop_front();
    }
}

void Spitslot::callBack(engine::Node* /*node*/) {
    // Marquees can overlap, so only the one that brings the count to zero sends the strip away.
    if (--m_iRunning > 0) return;
    m_iRunning = 0;
    m_bMoving = true;
    const float width = m_pStrip->getContentSize().width;
    m_pStrip->runAction(engine::Sequence::create(
        engine::EaseSineIn::create(engine::MoveTo::create(kSlideSeconds, Vec2(-width, 0))),
        engine::CallFunc::create([this] {
            // Comments queued during the slide out are picked up now: update finds the strip
            // hidden and slides it in again from the right.
            m_bMoving = false;
            m_pStrip->setVisible(false);
        })));
}
