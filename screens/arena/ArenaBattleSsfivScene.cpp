/*
 * Runs the battle screen from entry to exit: it stacks the video view, the layout with its panels
 * and dialogs, and the comment barrage, registers for game events, then starts the game. Messages
 * arrive in OnPostMessage on the network thread, which adds to the base's handling only atomic
 * flags and a posted copy of the countdown; the engine thread picks these up in update and in the
 * event listeners. Most ways out raise leaveRequested, which update turns into StopGame followed
 * by GoLive. Messages and a one-second timer drive the countdown model, and update draws its
 * digits.
 */
#include "ArenaBattleSsfivScene.h"

#include <cstring>
#include <new>

#include "ArenaEvents.h"
#include "BattleNames.h"
#include "FighterPanels.h"
#include "Records.h"
#include "ScreenRegistry.h"
#include "Spitslot.h"
#include "Tips.h"
#include "Track.h"
#include "User.h"
#include "VideoView.h"
#include "XMLParser.h"
#include "2d/ActionInterval.h"
#include "render/Sprite.h"
#include "base/Director.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

using namespace battle;

namespace {

// A null button is ignored. The action is copied into the listener, so it outlives this call;
// whatever it captures must live as long as the button. It runs on ENDED alone, not on the other
// touch events.
void OnTouchEnded(engine::ui::Widget* button, std::function<void()> action) {
    if (!button) return;
    button->addTouchEventListener([action](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (type == engine::ui::Widget::TouchEventType::ENDED) action();
    });
}

}  // namespace

CArenaBattleSsfivScene::CArenaBattleSsfivScene() = default;
CArenaBattleSsfivScene::~CArenaBattleSsfivScene() = default;

CArenaBattleSsfivScene* CArenaBattleSsfivScene::create() {
    auto* scene = new (std::nothrow) CArenaBattleSsfivScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool CArenaBattleSsfivScene::init() { return engine::Scene::init(); }

// --- Entering and leaving ---------------------------------------------------------------------

void CArenaBattleSsfivScene::onEnter() {
    GoogleAnalytics::SendScreenView(kScreenName);
    GoogleAnalytics::SendEvent("battle", "auto", "joinbattle", 0);
    engine::Scene::onEnter();

    m_videoView = CVideoView::create();
    if (!m_videoView) return FailEnter();
    m_videoView->setContentSize(engine::Size(1280, 720));
    addChild(m_videoView);
    m_videoView->setPosition(engine::Vec2(640, 360));

    m_root = engine::CSLoader::createNode(kRootLayout);
    if (!m_root) return FailEnter();
    addChild(m_root);
    if (!CreateViews()) return FailEnter();
    padState = arena::GamePad{};

    // The listeners are in place before StartGame, because the server may send messages while the
    // start is still returning.
    m_baseEvents.Listen(events::kBattleGameOver, [this](int) { PlayGameOver(); });
    m_baseEvents.Listen(events::kBattleKicked, [this](int) { ShowKicked(); });
    m_baseEvents.Listen(events::kBattleGameRejected, [this](int) { leaveRequested = true; });
    m_baseEvents.Listen(events::kBattleLinkLost, [this](int) { leaveRequested = true; });
    m_baseEvents.Listen(events::kBattleNetworkBad, [this](int) { ShowNetworkBad(); });
    m_baseEvents.Listen(events::kBattleCountdown, [this](const Ostrel::gs_countdown_t* c) {
        if (c) OnCountdown(*c);
    });
    scheduleUpdate();

    // Input is attached only once the game has started, so no key reaches a session that never
    // came up.
    if (!StartGame(m_videoView, 1280, 720)) return FailEnter();
    if (!m_input.Attach(this)) return FailEnter();
    RegEventListener();
}

// Leaves nothing torn down here: update sees the flag on its next run and takes the normal way
// out. Scheduling is needed because entry can fail before onEnter has scheduled the update itself.
void CArenaBattleSsfivScene::FailEnter() {
    leaveRequested = true;
    scheduleUpdate();  // a node has one per-frame update: a second scheduling changes nothing
}

void CArenaBattleSsfivScene::onExit() {
    for (const char* timer : {kNoBattleTimer, kExitTipTimer, kCountdownTimer, kExitTimer})
        if (isScheduled(timer)) unschedule(timer);
    // The panels are null when entry failed before they were created.
    if (m_panels) m_panels->Stop();  // its timer and the running sweeps
    unscheduleUpdate();
    if (IsGaming()) StopGame();
    // These listeners capture this, so they must be gone before the scene can be destroyed.
    m_baseEvents.RemoveAll();
    UnRegEventListener();
    m_input.Detach();
    // padState and m_padSources describe the same held buttons and are reset together; clearing
    // one alone would leave them disagreeing on the next entry.
    padState = arena::GamePad{};
    m_padSources.Clear();
    engine::Scene::onExit();
}

// Returns false at the first missing piece, which makes onEnter give up. The network tip is the
// exception: without it the battle still runs, so its later use checks for null.
bool CArenaBattleSsfivScene::CreateViews() {
    m_panels = FighterPanels::Create(this, m_root, FighterPanels::BattleRules());
    if (!m_panels) return false;
    m_countPanel = m_root->getChildByNameRecursive("panel_arenabattlessfiv_count");
    m_tensImage = dynamic_cast<engine::ui::ImageView*>(m_root->getChildByNameRecursive("image_arenabattlessfiv_count_number0"));
    m_unitsImage = dynamic_cast<engine::ui::ImageView*>(m_root->getChildByNameRecursive("image_arenabattlessfiv_count_number1"));
    // A failed dynamic_cast also gives null, so this catches an image of the wrong type as well as
    // a missing one.
    if (!m_countPanel || !m_tensImage || !m_unitsImage) return false;
    m_countPanel->setVisible(false);

    std::vector<kit::DialogView> views(2);
    views[0].name = kExitView;
    views[0].layout = "arenabattlessfiv_exitview.csb";
    views[0].buttons = {kExitNo, kExitYes};
    views[1].name = kKickedView;
    views[1].layout = "arenabattlessfiv_noinputkicked.csb";
    views[1].buttons = {kKickedYes};
    for (kit::DialogView& v : views) v.place = false;  // centred below, once their sizes are known
    if (!m_views.Build(m_root, &m_focus, views)) return false;
    for (const char* name : {kExitView, kKickedView}) {
        engine::Node* view = m_views.Node(name);
        const engine::Size size = view->getContentSize();
        // The root is laid out for 1280x720, whose centre is (640, 360): a 500x300 dialog is
        // placed at (390, 210).
        view->setPosition(engine::Vec2(640 - size.width / 2, 360 - size.height / 2));
    }
    // Goes to the live screen directly instead of raising leaveRequested; a game still running is
    // then stopped by onExit.
    OnTouchEnded(m_views.Get(kExitView, kExitYes), [this] {
        GoogleAnalytics::SendEvent("player", "click", "leavebattle", 0);
        m_views.Hide(false);
        GoLive();
    });
    OnTouchEnded(m_views.Get(kExitView, kExitNo), [this] { m_views.Hide(false); });
    OnTouchEnded(m_views.Get(kKickedView, kKickedYes), [this] {
        // Stopping the animation keeps its last-frame callback from asking to leave as well.
        if (m_gameOver) m_gameOver->stopAllActions();
        m_views.Hide(false);
        leaveRequested = true;
    });

    m_gameOver = engine::CSLoader::createNode(kGameOverLayout);
    if (!m_gameOver) return false;
    m_gameOver->setName("arenabattlessfiv_gameover");
    m_gameOver->setVisible(false);
    // Order 9 draws the game-over animation above siblings added with the default order.
    m_root->addChild(m_gameOver, 9);

    m_networkTip = TextTip::create();
    if (m_networkTip) {
        m_networkTip->setBackGroundImage(kNetworkTipPicture, engine::Rect(12, 12, 8, 8));
        m_networkTip->setFontSize(26);
        m_networkTip->setFadeTime(3);
        m_networkTip->setPosition(engine::Vec2(640, 100));
        m_networkTip->setName("texttip_arenabattlessfiv_network");
        m_networkTip->setOpacity(0);  // shown only by a warning
        m_root->addChild(m_networkTip);
    }

    m_exitTip = engine::ui::ImageView::create();
    if (!m_exitTip || !m_exitTip->loadTexture(kExitTipPicture)) return false;
    m_exitTip->setName("image_arenabattlessfiv_exittip");
    m_exitTip->setPosition(engine::Vec2(640, 680));
    m_exitTip->setVisible(false);
    m_root->addChild(m_exitTip);

    m_barrage = Spitslot::create();
    if (!m_barrage) return false;
    addChild(m_barrage);
    return true;
}

void CArenaBattleSsfivScene::RegEventListener() {
    // Of the account model's events only these two act on this screen.
    m_accountEvents.Listen(events::kArenaInfoUpdate, [this] { OnArenaInfoUpdate(); });
    Spitslot::ListenForComments(m_accountEvents);
}

void CArenaBattleSsfivScene::UnRegEventListener() { m_accountEvents.RemoveAll(); }

// --- Every frame ------------------------------------------------------------------------------

void CArenaBattleSsfivScene::update(float dt) {
    engine::Scene::update(dt);
    // Once a screen change is under way (its slide lasts 0.5 s) the leave flag is not honoured:
    // a later way out would replace the one already taken.
    if (leaveRequested.exchange(false) && !m_leaving) {
        // The exchange in the condition reads and clears the flag in one atomic step, so a request
        // from the network thread cannot be lost between the two.
        StopGame();
        GoogleAnalytics::SendEvent("battle", "auto", "leavebattle", 0);
        GoLive();
        return;
    }
    // After a failed entry there may be no count panel, yet frames can still arrive until the
    // scene is replaced.
    if (!m_countPanel) return;
    switch (m_countdown.OnFrame()) {
        case arena::BattleCountdown::FrameAction::Run:
            m_countPanel->setVisible(true);
            // The check keeps a single one-second timer when Run is reported again during a count.
            if (!isScheduled(kCountdownTimer)) schedule([this](float) { CountdownStep(); }, 1.0f, kCountdownTimer);
            break;
        case arena::BattleCountdown::FrameAction::End:
            if (isScheduled(kCountdownTimer)) unschedule(kCountdownTimer);
            m_countPanel->setVisible(false);
            break;
        case arena::BattleCountdown::FrameAction::None: break;
    }
    if (!m_countPanel->isVisible()) return;
    const std::pair<engine::ui::ImageView*, const std::string*> digits[] = {
        {m_tensImage, &m_countdown.tensPicture()}, {m_unitsImage, &m_countdown.unitsPicture()}};
    for (const auto& d : digits) {
        d.first->setVisible(!d.second->empty());
        // Comparing the file name first avoids loading the same texture on every frame; the digits
        // change at most with a step or a message.
        if (!d.second->empty() && d.first->getRenderFile() != *d.second) d.first->loadTexture(*d.second);
    }
}

void CArenaBattleSsfivScene::GoLive() {
    if (m_leaving) return;
    // m_leaving stays false when the switch is refused, so another way out can still succeed.
    if (kit::GoToScreen("CArenaLiveSsfivScene", kit::Slide::None, this)) m_leaving = true;
}

// --- The game's messages ----------------------------------------------------------------------

void CArenaBattleSsfivScene::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) {
    CArenaBattleScene::OnPostMessage(type, data);
    if (type == Ostrel::GsConnect::GS_MSG_REJECTED) leaveRequested = true;
    // Once this is set, a countdown that arrives late is dropped below.
    if (type == Ostrel::GsConnect::GS_MSG_REJECTED || type == Ostrel::GsConnect::GS_MSG_ENDED) m_gameEnded = true;
    // Not IsGaming(): a server that counts down as soon as the session is ready sends the count
    // while Start is still returning, before the base marks the game running.
    if (type == Ostrel::GsConnect::GS_MSG_COUNTDOWN && data && !m_gameEnded) {
        // The event is handled later on the engine thread, so it owns a copy and does not rely on
        // the caller's buffer. A non-null data must point to a whole gs_countdown_t.
        std::unique_ptr<Ostrel::gs_countdown_t> copy(new Ostrel::gs_countdown_t);
        std::memcpy(copy.get(), data, sizeof *copy);
        events::Post(events::kBattleCountdown, std::move(copy));
    }
}

void CArenaBattleSsfivScene::OnCountdown(const Ostrel::gs_countdown_t& message) {
    m_countdown.OnMessage(message.start, message.count, message.redAt);
}

// Advances the model only; the next update shows the result or ends the count.
void CArenaBattleSsfivScene::CountdownStep() { m_countdown.Step(); }

void CArenaBattleSsfivScene::PlayGameOver() {
    // Visibility doubles as the running mark: a second game-over event during the animation does
    // not restart it.
    if (!m_gameOver || m_gameOver->isVisible()) return;
    engine::timeline::ActionTimeline* timeline = engine::CSLoader::createTimeline(kGameOverLayout);
    if (!timeline) {
        // Without a timeline no last frame would ever come to request the exit, so it is requested
        // at once.
        leaveRequested = true;
        return;
    }
    m_gameOver->setVisible(true);
    m_gameOver->runAction(timeline);
    timeline->setLastFrameCallFunc([this] {
        m_gameOver->stopAllActions();
        m_gameOver->setVisible(false);
        leaveRequested = true;
    });
    // Plays once without looping, so the last frame is reached and the callback set above leads
    // out of the battle.
    timeline->gotoFrameAndPlay(0, false);
}

void CArenaBattleSsfivScene::ShowKicked() {
    // Held buttons are released before the dialog shows, since from then on input drives the
    // dialog and their releases would not reach the game.
    ReleaseAllInput();
    m_views.Show(kKickedView, kKickedYes);
}

void CArenaBattleSsfivScene::ShowNetworkBad() {
    if (m_networkTip) m_networkTip->setString(shell::LocalizedString("arenabattle_networkbad"));
}
