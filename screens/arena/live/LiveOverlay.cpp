// The live screen's overlay: the idle timer, the slide of the panels away and back (their
// places as one table), and the battle start sequence that hands over to the battle screen.
#include <algorithm>
#include <vector>

#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ScreenRegistry.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"

using engine::Vec2;
using engine::ui::Helper;
using namespace live;

namespace {

// Slides the overlay's panels in and out and runs the sequence that leads to the battle screen.
// The idle timer, Back and pad B end in HideOverlay, waking input in ShowOverlay, and both use
// SlideOverlay with one table of places. m_overlayShown changes as soon as a slide starts, while
// m_overlayMoving holds until it ends. StartBattleSequence sets m_battleStarting, which GoToBattle
// clears again if the battle screen cannot be made.
enum class Panel { P1, P2, Left, Right };

// Where each moving part of the overlay stands, shown and hidden. A part is a panel or, with a
// child name, a widget in that panel. The first row's slide ends the move.
struct Placement {
    Panel panel;
    const char* child;  // null: the panel itself
    Vec2 shown;
    Vec2 hidden;
};

// The combo widgets move against their panel, so they stay put on the screen: for P1, 210 + 75 =
// 285 shown and 150 + 135 = 285 hidden. If a panel's x changes, its children's hidden x must
// change by the opposite amount.
const Placement kPlacements[] = {
    {Panel::P1, nullptr, Vec2(210, 630), Vec2(150, 630)},
    {Panel::P1, "image_arenalivessfiv_topleft_combosign", Vec2(75, 10), Vec2(135, 10)},
    {Panel::P1, "text_arenalivessfiv_topleft_combonum", Vec2(115, 10), Vec2(175, 10)},
    {Panel::P2, nullptr, Vec2(1070, 630), Vec2(1130, 630)},
    {Panel::P2, "image_arenalivessfiv_topright_combosign", Vec2(155, 10), Vec2(95, 10)},
    {Panel::P2, "text_arenalivessfiv_topright_combonum", Vec2(115, 10), Vec2(55, 10)},
    {Panel::Left, nullptr, Vec2(0, 0), Vec2(-190, 0)},
    {Panel::Right, nullptr, Vec2(1090, 0), Vec2(1280, 0)},
};

}  // namespace

void CArenaLiveSsfivScene::RestartArenaLiveSsfivTimer() {
    // Dropping the pending call first makes the wait start again from zero.
    unschedule(kIdleTimer);
    scheduleOnce([this](float) { HideOverlay(Trigger::Timer); }, kIdleSeconds, kIdleTimer);
}

void CArenaLiveSsfivScene::HideOverlay(Trigger trigger) {
    if (trigger == Trigger::Timer &&
        (AnyVisible({kNicknameView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSignOutView, kOnStageView,
                     kRecordsView, kRulesView, kExitView}) ||
         CommentViewsVisible()))
        return;
    // A second slide must not start on parts that are still moving.
    if (m_overlayMoving) return;
    m_overlayShown = false;
    m_overlayMoving = true;

    std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo);
    const int self = CUser::GetInstance()->GetUserId();
    bool queued = false;
    // An id of 0 or less marks an empty slot, so self has to be positive or a viewer without an id
    // would match one. Without a snapshot the viewer counts as not queued.
    if (arena)
        for (const user_t& entry : arena->queue) queued = queued || (self > 0 && entry.accountid == self);
    if (!queued) {
        // A blink a second, for as long as anyone watches.
        if (trigger != Trigger::Timer) {
            m_topPanel->setVisible(true);
            // 3600 blinks in 3600 seconds last an hour; the 36000 below last ten.
            m_topPanel->runAction(engine::Blink::create(3600, 3600));
        } else if (arena && arena->status == ARENA_STATUS_OPEN) {
            m_topPanel->setVisible(true);
            m_topPanel->runAction(engine::Blink::create(36000, 36000));
        }
    }

    SlideOverlay(false);

    // The views each trigger takes away with the overlay.
    static const std::vector<View> kHiddenBy[3] = {
        {kNicknameView, kNicknameInvalidView, kSignUpOkView, kSignUpFailedView, kSignOutView, kOnStageView,
         kSupportingView, kSupportOkView, kSupportFailedView, kRecordsView, kRulesView, kExitView},
        {kNicknameView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSignOutView, kOnStageView, kRecordsView,
         kRulesView, kExitView},
        {kNicknameView, kSignUpOkView, kSignUpFailedView, kSignOutView, kOnStageView, kRecordsView, kRulesView, kExitView},
    };
    // The trigger's number picks the row, so the rows must follow the order of Trigger. A view
    // missing from its row stays open: kSigningUpView is in none and outlasts the overlay.
    const std::vector<View>& hidden = kHiddenBy[int(trigger)];
    if (std::find(hidden.begin(), hidden.end(), VisibleView()) != hidden.end()) m_views.Hide(false);
    HideCommentViews();
}

// Does not check for a slide under way; the input handlers ask WakeBlocked first.
void CArenaLiveSsfivScene::ShowOverlay() {
    m_overlayMoving = true;
    m_topPanel->stopAllActions();
    m_topPanel->setVisible(false);
    SlideOverlay(true);
    m_overlayShown = true;
}

void CArenaLiveSsfivScene::SlideOverlay(bool shown) {
    bool first = true;
    for (const Placement& p : kPlacements) {
        engine::Node* panel = p.panel == Panel::P1 ? m_p1Panel : p.panel == Panel::P2 ? m_p2Panel
                            : p.panel == Panel::Left ? m_leftPanel : m_rightPanel;
        engine::Node* node = p.child ? Widget(panel, p.child) : panel;
        auto* move = engine::MoveTo::create(kSlideSeconds, shown ? p.shown : p.hidden);
        // Only this callback clears m_overlayMoving. Stopping the first panel's actions in
        // mid-slide would leave it set, and the overlay could then neither hide nor wake. This
        // node is used without a null check, so the first row must stay a panel; a missing child
        // in a later row is skipped.
        if (first) node->runAction(engine::Sequence::create(move, engine::CallFunc::create([this] { m_overlayMoving = false; })));
        else if (node) node->runAction(move);
        first = false;
    }
}

// Keys are also held back by kSignUpDisabledView, pad buttons are not.
bool CArenaLiveSsfivScene::WakeBlocked(bool fromPad) const {
    if (m_overlayMoving) return true;
    if (fromPad) return AnyVisible({kSignUpOkView, kSignUpFailedView, kSigningUpView});
    return AnyVisible({kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSigningUpView});
}

void CArenaLiveSsfivScene::StartBattleSequence() {
    if (m_battleStarting || !m_root) return;
    // Set before anything is hidden, so that input and support answers are ignored from here on
    // and a repeated start returns at once.
    m_battleStarting = true;
    m_overlayShown = false;
    ShowView(kNoView);
    for (engine::Node* panel : {m_leftPanel, m_rightPanel, m_topPanel, m_p1Panel, m_p2Panel}) panel->setVisible(false);
    if (m_reconnectTip) m_reconnectTip->setVisible(false);
    engine::Node* node = engine::CSLoader::createNode(kStartAnimation);
    engine::timeline::ActionTimeline* timeline = node ? engine::CSLoader::createTimeline(kStartAnimation) : nullptr;
    // Without the animation the battle still starts, just at once.
    if (!node || !timeline) {
        GoToBattle();
        return;
    }
    // Kept invisible until the timeline stands at frame 0, so the layout's unanimated state does
    // not show.
    node->setVisible(false);
    node->setName(kStartNodeName);
    m_root->addChild(node, 9);
    node->runAction(timeline);
    timeline->gotoFrameAndPlay(0, false);
    node->setVisible(true);
    timeline->setLastFrameCallFunc([this] {
        if (engine::Node* started = m_root ? Helper::seekNodeByName(m_root, kStartNodeName) : nullptr)
            started->stopAllActions();
        GoToBattle();
    });
}

void CArenaLiveSsfivScene::GoToBattle() {
    if (m_leaving) return;
    if (kit::GoToScreen(kBattleScreen, kit::Slide::None, this)) {
        // Set only after the change succeeded; a later call then returns at the top.
        m_leaving = true;
        return;
    }
    // The battle screen could not be made: back to watching, rather than a screen without overlay
    // that ignores every key.
    if (engine::Node* start = m_root ? Helper::seekNodeByName(m_root, kStartNodeName) : nullptr) {
        start->stopAllActions();
        // Otherwise the next start would add a second node of the same name, and the search by
        // name could find the old one.
        start->removeFromParent();
    }
    m_battleStarting = false;
    for (engine::Node* panel : {m_leftPanel, m_rightPanel}) panel->setVisible(true);
    if (std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo)) {
        m_panels->updateP1(*arena);
        m_panels->updateP2(*arena);
    }
    m_overlayShown = true;
    SetFocusButton(m_leftButtons[1]);
    // The overlay is back, so its idle time has to run again.
    RestartArenaLiveSsfivTimer();
}
