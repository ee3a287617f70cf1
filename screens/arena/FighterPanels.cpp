/*
 * Keeps two fighter panels in step with an arena record and runs bright strips across a panel that
 * must appear or disappear. Create finds the widgets and puts in the heads; createPlayerEffect
 * then compares each panel's visibility with what its fighter calls for and either refreshes it in
 * place or starts a sweep-in. The timer set by StartTimer steps the strips, and a sweep-in that
 * reaches full width refreshes its panel and starts the sweep-out. The running strips are shared
 * through playerEffects, and Stop has to run while the screen node still exists, because m_screen
 * is not retained.
 */
#include "FighterPanels.h"

#include <cstdio>

#include "2d/Node.h"
#include "2d/ParticleSystem.h"
#include "AnyImageView.h"
#include "PlaceholderHead.h"
#include "User.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"
#include "ui/Helper.h"
#include "ui/Text.h"

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

const engine::Color4B kGold(251, 215, 19, 255);
const engine::Color4B kWhite(255, 255, 255, 255);

// Band centres of the strips: P1 274 (210 + 64), P2 1006 (1070 - 64).
constexpr float kP1Panel = 210, kP2Panel = 1070, kBandShift = 64;
// The nickname's box: inside the 230-wide panel, beside the head (a long one fits it, see "fit").
const Size kNicknameBox(156, 24);

// The size is set after the string, so a label that still adapted to its content when the string
// went in ends up in the given box all the same.
void SetFixedText(engine::ui::Text* text, const std::string& value, const Size& size) {
    text->setString(value);
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(size);
}

std::string Number(const char* format, int value) {
    // An int takes at most 11 characters, so with the "x" and the terminator 13 of the 32 bytes
    // are used. The format must consume exactly one int.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

FighterPanels::Model FighterPanels::Model::Account() {
    return {[](arena_t* out) { return CUser::GetInstance()->GetUserArenaInfo(out); },
            [] { return CUser::GetInstance()->GetUserId(); }};
}

FighterPanels::FighterPanels(engine::Node* screen, engine::Node* root, const Rules& rules, Model model)
    : m_screen(screen), m_root(root), m_rules(rules), m_model(std::move(model)) {
    // The sides hold plain pointers into this layout, so the reference taken here keeps the tree
    // alive under them until the destructor gives it back.
    m_root->retain();
}

FighterPanels::~FighterPanels() {
    // Comes before the release: the strips are children of m_root, and the timer's callback
    // captures this object, so neither may outlast it.
    Stop();
    m_root->release();
}

std::unique_ptr<FighterPanels> FighterPanels::Create(engine::Node* screen, engine::Node* root, const Rules& rules,
                                                     Model model) {
    // An empty std::function throws when called; refusing it here lets the later calls go without
    // a check.
    if (!screen || !root || !model.arena || !model.viewerId) return nullptr;
    std::unique_ptr<FighterPanels> panels(new FighterPanels(screen, root, rules, std::move(model)));
    // On a failure the unique_ptr destroys the half-built object, and its destructor gives back
    // the reference on root.
    if (!panels->FindSide("topleft", true, &panels->m_p1) || !panels->FindSide("topright", false, &panels->m_p2))
        return nullptr;
    return panels;
}

bool FighterPanels::FindSide(const std::string& corner, bool isP1, Side* side) {
    using engine::ui::Helper;
    // With the screen "arenalivessfiv" and the corner "topleft" the panel is
    // "panel_arenalivessfiv_topleft" and the nickname "text_arenalivessfiv_topleft_nickname".
    const std::string panelName = "panel_" + m_rules.screen + "_" + corner;
    const std::string prefix = "_" + m_rules.screen + "_" + corner + "_";
    side->isP1 = isP1;
    side->panel = Helper::seekWidgetByName(m_root, panelName);
    side->headMask = Helper::seekNodeByName(m_root, "image" + prefix + "headmask");
    // The cast gives null for a widget of another type as well as for a missing name, so the one
    // check below catches both.
    side->nickname = dynamic_cast<engine::ui::Text*>(Helper::seekWidgetByName(m_root, "text" + prefix + "nickname"));
    side->wins = dynamic_cast<engine::ui::Text*>(Helper::seekWidgetByName(m_root, "text" + prefix + "winnum"));
    side->support = dynamic_cast<engine::ui::Text*>(Helper::seekWidgetByName(m_root, "text" + prefix + "upnum"));
    side->combo = dynamic_cast<engine::ui::Text*>(Helper::seekWidgetByName(m_root, "text" + prefix + "combonum"));
    if (!side->panel || !side->headMask || !side->nickname || !side->wins || !side->support || !side->combo)
        return false;
    side->head = widgets::ReplacePlaceholderHead(m_root, "image" + prefix + "head", Size(54, 54),
                                                 isP1 ? Vec2(30, 50) : Vec2(200, 50));
    if (!side->head) return false;
    side->headMask->setLocalZOrder(1);
    SetFixedText(side->nickname, "", kNicknameBox);
    SetFixedText(side->wins, "0", Size(50, 24));
    SetFixedText(side->support, "0", Size(50, 24));
    SetFixedText(side->combo, isP1 ? "x0" : "0x", Size(50, 24));
    return true;
}

// The result points either at the caller's record or into *fresh, so the caller must keep fresh
// alive while using it. A failed read gives null instead of falling back to the given record, and
// the callers then change nothing.
const arena_t* FighterPanels::Current(const arena_t& given, std::unique_ptr<arena_t>* fresh) {
    if (!m_rules.freshSnapshot) return &given;
    // Arena records are large: a fresh one lives on the heap for this call only.
    fresh->reset(new arena_t());
    return m_model.arena(fresh->get()) ? fresh->get() : nullptr;
}

void FighterPanels::updateP1(const arena_t& arena) { Refresh(m_p1, arena); }
void FighterPanels::updateP2(const arena_t& arena) { Refresh(m_p2, arena); }

void FighterPanels::Refresh(const Side& side, const arena_t& given) {
    std::unique_ptr<arena_t> fresh;
    const arena_t* arena = Current(given, &fresh);
    if (!arena) return;
    const user_t& fighter = arena->players[side.isP1 ? 0 : 1];
    // The same condition as ShouldShow. With a valid account, state 0 shows the panel without the
    // mask, state 1 adds the mask, and state -1 hides the panel.
    if (fighter.accountid > 0 && fighter.state >= 0) {
        if (!side.panel->isVisible()) side.panel->setVisible(true);
        side.headMask->setVisible(fighter.state > 0);
    } else if (side.panel->isVisible()) {
        side.panel->setVisible(false);
    }
    // The head and the texts are written for a hidden panel too, so it does not come back later
    // with the previous fighter's values.
    widgets::LoadHead(side.head, fighter.avatarurl);
    SetFixedText(side.nickname, fighter.accountname, kNicknameBox);
    // The test for a positive id keeps an empty slot from turning gold when the viewer's id is 0
    // as well.
    if (m_rules.ownNicknameGold)
        side.nickname->setTextColor(fighter.accountid > 0 && fighter.accountid == m_model.viewerId() ? kGold : kWhite);
    SetFixedText(side.wins, Number("%d", fighter.totalwins), Size(50, 24));
    SetFixedText(side.support, Number("%d", fighter.supportcount), Size(50, 24));
    // The x faces the screen edge.
    SetFixedText(side.combo, Number(side.isP1 ? "x%d" : "%dx", fighter.curcombo), Size(50, 24));
}

void FighterPanels::createPlayerEffect(const arena_t& given) {
    std::unique_ptr<arena_t> fresh;
    const arena_t* arena = Current(given, &fresh);
    if (!arena) return;
    for (const Side* side : {&m_p1, &m_p2}) {
        const bool show = ShouldShow(arena->players[side->isP1 ? 0 : 1]);
        // A panel that has to vanish also starts with a sweep-in: the strip covers it first, and
        // the refresh at the end of that phase hides it.
        if (side->panel->isVisible() == show)
            Refresh(*side, *arena);
        else
            newPlayerEffect(*arena, side->isP1, true);
    }
}

void FighterPanels::newPlayerEffect(const arena_t& arena, bool isP1, bool sweepIn) {
    // createPlayerEffect can add a strip at each update while a panel still waits for its refresh;
    // this bounds how many run together.
    if (playerEffects.size() >= size_t(kMaxEffects)) return;
    engine::Sprite* strip = engine::Sprite::create(kStripPicture);
    if (!strip) {
        // Without the strip the change still has to show.
        if (sweepIn) Refresh(isP1 ? m_p1 : m_p2, arena);
        return;
    }
    const float w = strip->getContentSize().width, h = strip->getContentSize().height;
    const Phase phase = isP1 ? (sweepIn ? kP1SweepIn : kP1SweepOut) : (sweepIn ? kP2SweepIn : kP2SweepOut);
    // The particle's x is relative to the strip. Only the P1 sweep-in has to move it step by step;
    // in the other phases the strip's own left edge travels and carries it along.
    float particleX = 0;
    switch (phase) {
        case kP1SweepIn:
            strip->setTextureRect(Rect(0, 0, 0, h));
            strip->setAnchorPoint(Vec2(0, 0.5f));
            // With a strip 600 wide the left edge stays at 210 - 300 + 64 = -26 while the width
            // grows to the right, ending centred on 274.
            strip->setPosition(kP1Panel - w / 2 + kBandShift, kBandY);
            break;
        case kP1SweepOut:
            strip->setTextureRect(Rect(0, 0, w, h));
            strip->setAnchorPoint(Vec2(1, 0.5f));
            // Anchored at its right end, so the shrinking width pulls the left edge to the right
            // and uncovers the panel from the left.
            strip->setPosition(kP1Panel + w / 2 + kBandShift, kBandY);
            break;
        case kP2SweepIn:
            strip->setTextureRect(Rect(0, 0, 0, h));
            strip->setAnchorPoint(Vec2(0, 0.5f));
            // Starts at the right end of the band; movePlayerEffect shifts it left by as much as
            // it widens, which keeps the right edge still.
            strip->setPosition(kP2Panel + w / 2 - kBandShift, kBandY);
            strip->setFlippedX(true);
            break;
        case kP2SweepOut:
            strip->setTextureRect(Rect(0, 0, w, h));
            strip->setAnchorPoint(Vec2(0, 0.5f));
            strip->setPosition(kP2Panel - w / 2 - kBandShift, kBandY);
            strip->setFlippedX(true);
            particleX = w;
            break;
    }
    strip->setTag(phase);
    if (engine::ParticleSystem* particle = engine::ParticleSystem::create(kParticleFile)) {
        particle->setTag(kParticleTag);
        particle->setPosition(particleX, h / 2);
        strip->addChild(particle);
    }
    strip->setLocalZOrder(1);
    m_root->addChild(strip);
    // The parent holds one reference and this is the vector's own, so the pointer stays valid even
    // if the strip is taken off m_root elsewhere.
    strip->retain();
    playerEffects.push_back(strip);
}

// The release comes last because it may free the strip. The index must be below
// playerEffects.size().
void FighterPanels::RemoveEffect(size_t index) {
    engine::Sprite* strip = playerEffects[index];
    playerEffects.erase(playerEffects.begin() + long(index));
    strip->removeFromParent();
    strip->release();
}

// A strip 600 wide needs 10 ticks of 60 for its sweep-in. The sweep-out takes its first step in
// that tenth tick and ends in the nineteenth.
void FighterPanels::movePlayerEffect(const arena_t& arena, float /*delta*/) {
    // A sweep removed in a step does not advance the index; a sweep-out appended during the step
    // is stepped in the same pass.
    for (size_t i = 0; i < playerEffects.size();) {
        engine::Sprite* strip = playerEffects[i];
        const Rect r = strip->getTextureRect();
        // The full width comes from the texture because the sweep itself alters the rect. Without
        // a texture it is 0, and the phases that compare with it end on their next step.
        const float W = strip->getTexture() ? float(strip->getTexture()->getPixelsWide()) : 0;
        engine::Node* particle = strip->getChildByTag(kParticleTag);
        bool removed = false;
        switch (strip->getTag()) {
            case kP1SweepIn:
                if (particle) particle->setPositionX(particle->getPositionX() + kStep);
                strip->setTextureRect(Rect(0, 0, r.size.width + kStep, r.size.height));
                if (r.size.width + kStep >= W) {
                    // Removed before the sweep-out is created, so that even with four strips
                    // running there is a free slot for it. The strip may be freed here and is not
                    // touched again.
                    RemoveEffect(i);
                    removed = true;
                    updateP1(arena);
                    newPlayerEffect(arena, true, false);
                }
                break;
            case kP1SweepOut:
                strip->setTextureRect(Rect(r.origin.x + kStep, 0, r.size.width - kStep, r.size.height));
                if (r.origin.x + kStep >= W) {
                    RemoveEffect(i);
                    removed = true;
                }
                break;
            case kP2SweepIn:
                strip->setTextureRect(Rect(0, 0, r.size.width + kStep, r.size.height));
                strip->setPositionX(strip->getPositionX() - kStep);
                if (r.size.width + kStep >= W) {
                    RemoveEffect(i);
                    removed = true;
                    updateP2(arena);
                    newPlayerEffect(arena, false, false);
                }
                break;
            case kP2SweepOut:
                strip->setTextureRect(Rect(r.origin.x + kStep, 0, r.size.width, r.size.height));
                strip->setPositionX(strip->getPositionX() - kStep);
                // This phase keeps the rect's width and moves only its origin, so the unchanged
                // width serves as the end mark.
                if (r.origin.x + kStep >= r.size.width) {
                    RemoveEffect(i);
                    removed = true;
                }
                break;
            default:
                // A tag outside the four phases would never finish and would hold a slot until
                // Stop, so the strip goes at once.
                RemoveEffect(i);
                removed = true;
                break;
        }
        if (!removed) ++i;
    }
}

// Can be called on every update, since a timer already running is left alone. It goes on ticking
// with no strips left, until Stop.
void FighterPanels::StartTimer() {
    if (IsTimerScheduled()) return;
    m_screen->schedule(
        [this](float dt) {
            std::unique_ptr<arena_t> arena(new arena_t());
            // Each tick reads the arena anew, so a panel refreshed at the end of a sweep shows the
            // state of that moment and not the one that started it. Without a record the strips
            // wait where they are.
            if (m_model.arena(arena.get())) movePlayerEffect(*arena, dt);
        },
        kTickInterval, TimerName());
}

bool FighterPanels::IsTimerScheduled() const { return m_screen->isScheduled(TimerName()); }

// Calling it again does nothing. Strips are taken from the back, so no erase has to shift the
// others.
void FighterPanels::Stop() {
    if (IsTimerScheduled()) m_screen->unschedule(TimerName());
    while (!playerEffects.empty()) RemoveEffect(playerEffects.size() - 1);
}
