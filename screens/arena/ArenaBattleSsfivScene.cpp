#include "ArenaBattleSsfivScene.h"

#include <cstring>
#include <new>

#include "ArenaEvents.h"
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

namespace {

constexpr const char* kRootLayout = "arenabattlessfivscene.csb";
constexpr const char* kExitView = "arenabattlessfiv_exitview";
constexpr const char* kKickedView = "arenabattlessfiv_noinputkicked";
constexpr const char* kGameOverLayout = "arenabattlessfiv_gameover.csb";
constexpr const char* kExitYes = "button_arenabattlessfiv_exit_yes";
constexpr const char* kExitNo = "button_arenabattlessfiv_exit_no";
constexpr const char* kKickedYes = "button_arenabattlessfiv_noinputkicked_yes";
constexpr const char* kExitTipPicture = "general/img/arenabattlessfiv_exittip.png";
constexpr const char* kCloseTipPicture = "general/img/arenabattlessfiv_close_tip.png";
constexpr const char* kNetworkTipPicture = "general/img/marquee.png";

constexpr const char* kCountdownTimer = "countdowntimer";
constexpr const char* kExitTimer = "arenabattlessfivexittimer";
constexpr const char* kExitTipTimer = "arenabattlessfivexittiptimer";
constexpr const char* kNoBattleTimer = "arenabattlessfivexittipnobattletimer";

// A fresh copy of the current arena record (large: kept off the stack); null when there is none.
std::unique_ptr<arena_t> ArenaSnapshot() {
    std::unique_ptr<arena_t> a(new (std::nothrow) arena_t());
    if (!a || !CUser::GetInstance()->GetUserArenaInfo(a.get())) return nullptr;
    return a;
}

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

    m_baseEvents.Listen(events::kBattleGameOver, [this](int) { PlayGameOver(); });
    m_baseEvents.Listen(events::kBattleKicked, [this](int) { ShowKicked(); });
    m_baseEvents.Listen(events::kBattleGameRejected, [this](int) { leaveRequested = true; });
    m_baseEvents.Listen(events::kBattleLinkLost, [this](int) { leaveRequested = true; });
    m_baseEvents.Listen(events::kBattleNetworkBad, [this](int) { ShowNetworkBad(); });
    m_baseEvents.Listen(events::kBattleCountdown, [this](const Ostrel::gs_countdown_t* c) {
        if (c) OnCountdown(*c);
    });
    scheduleUpdate();

    if (!StartGame(m_videoView, 1280, 720)) return FailEnter();
    if (!m_input.Attach(this)) return FailEnter();
    RegEventListener();
}

void CArenaBattleSsfivScene::FailEnter() {
    leaveRequested = true;
    scheduleUpdate();  // a node has one per-frame update: a second scheduling changes nothing
}

void CArenaBattleSsfivScene::onExit() {
    for (const char* timer : {kNoBattleTimer, kExitTipTimer, kCountdownTimer, kExitTimer})
        if (isScheduled(timer)) unschedule(timer);
    if (m_panels) m_panels->Stop();  // its timer and the running sweeps
    unscheduleUpdate();
    if (IsGaming()) StopGame();
    m_baseEvents.RemoveAll();
    UnRegEventListener();
    m_input.Detach();
    padState = arena::GamePad{};
    m_padSources.Clear();
    engine::Scene::onExit();
}

bool CArenaBattleSsfivScene::CreateViews() {
    m_panels = FighterPanels::Create(this, m_root, FighterPanels::BattleRules());
    if (!m_panels) return false;
    m_countPanel = m_root->getChildByNameRecursive("panel_arenabattlessfiv_count");
    m_tensImage = dynamic_cast<engine::ui::ImageView*>(m_root->getChildByNameRecursive("image_arenabattlessfiv_count_number0"));
    m_unitsImage = dynamic_cast<engine::ui::ImageView*>(m_root->getChildByNameRecursive("image_arenabattlessfiv_count_number1"));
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
        view->setPosition(engine::Vec2(640 - size.width / 2, 360 - size.height / 2));
    }
    OnTouchEnded(m_views.Get(kExitView, kExitYes), [this] {
        GoogleAnalytics::SendEvent("player", "click", "leavebattle", 0);
        m_views.Hide(false);
        GoLive();
    });
    OnTouchEnded(m_views.Get(kExitView, kExitNo), [this] { m_views.Hide(false); });
    OnTouchEnded(m_views.Get(kKickedView, kKickedYes), [this] {
        if (m_gameOver) m_gameOver->stopAllActions();
        m_views.Hide(false);
        leaveRequested = true;
    });

    m_gameOver = engine::CSLoader::createNode(kGameOverLayout);
    if (!m_gameOver) return false;
    m_gameOver->setName("arenabattlessfiv_gameover");
    m_gameOver->setVisible(false);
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
        StopGame();
        GoogleAnalytics::SendEvent("battle", "auto", "leavebattle", 0);
        GoLive();
        return;
    }
    if (!m_countPanel) return;
    switch (m_countdown.OnFrame()) {
        case arena::BattleCountdown::FrameAction::Run:
            m_countPanel->setVisible(true);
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
        if (!d.second->empty() && d.first->getRenderFile() != *d.second) d.first->loadTexture(*d.second);
    }
}

void CArenaBattleSsfivScene::GoLive() {
    if (m_leaving) return;
    if (kit::GoToScreen("CArenaLiveSsfivScene", kit::Slide::None, this)) m_leaving = true;
}

// --- The game's messages ----------------------------------------------------------------------

void CArenaBattleSsfivScene::OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) {
    CArenaBattleScene::OnPostMessage(type, data);
    if (type == Ostrel::GsConnect::GS_MSG_REJECTED) leaveRequested = true;
    if (type == Ostrel::GsConnect::GS_MSG_REJECTED || type == Ostrel::GsConnect::GS_MSG_ENDED) m_gameEnded = true;
    // Not IsGaming(): a server that counts down as soon as the session is ready sends the count
    // while Start is still returning, before the base marks the game running.
    if (type == Ostrel::GsConnect::GS_MSG_COUNTDOWN && data && !m_gameEnded) {
        std::unique_ptr<Ostrel::gs_countdown_t> copy(new Ostrel::gs_countdown_t);
        std::memcpy(copy.get(), data, sizeof *copy);
        events::Post(events::kBattleCountdown, std::move(copy));
    }
}

void CArenaBattleSsfivScene::OnCountdown(const Ostrel::gs_countdown_t& message) {
    m_countdown.OnMessage(message.start, message.count, message.redAt);
}

void CArenaBattleSsfivScene::CountdownStep() { m_countdown.Step(); }

void CArenaBattleSsfivScene::PlayGameOver() {
    if (!m_gameOver || m_gameOver->isVisible()) return;
    engine::timeline::ActionTimeline* timeline = engine::CSLoader::createTimeline(kGameOverLayout);
    if (!timeline) {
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
    timeline->gotoFrameAndPlay(0, false);
}

void CArenaBattleSsfivScene::ShowKicked() {
    ReleaseAllInput();
    m_views.Show(kKickedView, kKickedYes);
}

void CArenaBattleSsfivScene::ShowNetworkBad() {
    if (m_networkTip) m_networkTip->setString(shell::LocalizedString("arenabattle_networkbad"));
}

// --- Input ------------------------------------------------------------------------------------

bool CArenaBattleSsfivScene::IsUiEnabled() const { return m_views.AnyShown(); }

void CArenaBattleSsfivScene::SendPad(int controllerIndex) {
    m_lastPadIndex = controllerIndex;
    SendGamePadEvent(controllerIndex, padState);
}

void CArenaBattleSsfivScene::ReleaseAllInput() {
    CancelExitHold();
    padState = arena::GamePad{};
    m_padSources.Clear();
    SendPad(m_lastPadIndex);
}

void CArenaBattleSsfivScene::StartExitHold() {
    if (!isScheduled(kExitTimer)) scheduleOnce([this](float) { OpenExitView(); }, arena::kExitHoldSeconds, kExitTimer);
}

void CArenaBattleSsfivScene::CancelExitHold() {
    if (isScheduled(kExitTimer)) unschedule(kExitTimer);
}

void CArenaBattleSsfivScene::OpenExitView() {
    if (IsUiEnabled()) return;  // the kicked dialog stays in charge
    ReleaseAllInput();
    m_views.Show(kExitView, kExitNo);
}

void CArenaBattleSsfivScene::FocusMoveLeft() {
    if (m_views.IsShown(kExitView)) m_views.Table(kExitView)->FocusOn(kExitYes);
}

void CArenaBattleSsfivScene::FocusMoveRight() {
    if (m_views.IsShown(kExitView)) m_views.Table(kExitView)->FocusOn(kExitNo);
}

void CArenaBattleSsfivScene::FocusChoose() {
    if (!m_views.IsShown(kExitView)) return;  // the kicked dialog answers the release
    const bool yes = m_views.FocusedName() == kExitYes;
    m_views.Hide(false);
    if (!yes) return;
    GoogleAnalytics::SendEvent("player", "click", "leavebattle", 0);
    GoLive();
}

void CArenaBattleSsfivScene::DialogInput(arena::DialogInput input) {
    switch (input) {
        case arena::DialogInput::Left: FocusMoveLeft(); break;
        case arena::DialogInput::Right: FocusMoveRight(); break;
        case arena::DialogInput::Choose: FocusChoose(); break;
        case arena::DialogInput::None: break;
    }
}

void CArenaBattleSsfivScene::DialogRelease() {
    if (m_views.IsShown(kExitView)) {
        if (m_views.FocusedName() != kExitYes) return;
        m_views.Hide(false);
        leaveRequested = true;
    } else if (m_views.IsShown(kKickedView)) {
        m_views.Hide(false);
        leaveRequested = true;
    }
}

// An event that leaves the pad state as it was (a held key's repeat, a second source of the same
// bit) sends nothing.
void CArenaBattleSsfivScene::OnKeyDown(engine::EventKeyboard::KeyCode key, engine::Event*) {
    const int code = int(key);
    if (IsUiEnabled()) return DialogInput(arena::DialogInputForKey(code));
    const arena::GamePad before = padState;
    if (!arena::ApplyKey(&padState, code, true)) return;
    arena::ApplyKey(m_padSources.Of(arena::PadSources::kKeyboard), code, true);
    if (arena::IsExitHoldKey(code)) StartExitHold();
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(0);
}

void CArenaBattleSsfivScene::OnKeyUp(engine::EventKeyboard::KeyCode key, engine::Event*) {
    const int code = int(key);
    if (IsUiEnabled()) {
        if (arena::DialogInputForKey(code) == arena::DialogInput::Choose) DialogRelease();
        return;
    }
    const arena::GamePad before = padState;
    if (!arena::ApplyKey(&padState, code, false)) return;
    arena::ApplyKey(m_padSources.Of(arena::PadSources::kKeyboard), code, false);
    if (arena::IsExitHoldKey(code)) CancelExitHold();
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(0);
}

void CArenaBattleSsfivScene::OnGameControllerKeyDown(engine::Controller* controller, int key, engine::Event*) {
    if (IsUiEnabled()) return DialogInput(arena::DialogInputForPadButton(key));
    const arena::GamePad before = padState;
    if (!arena::ApplyPadButton(&padState, key, true)) return;
    if (controller) arena::ApplyPadButton(m_padSources.Of(controller->getDeviceId()), key, true);
    if (arena::IsExitHoldPadButton(key)) StartExitHold();
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(controller ? controller->getDeviceId() : 0);
}

void CArenaBattleSsfivScene::OnGameControllerKeyUp(engine::Controller* controller, int key, engine::Event*) {
    if (IsUiEnabled()) {
        if (arena::DialogInputForPadButton(key) == arena::DialogInput::Choose) DialogRelease();
        return;
    }
    const arena::GamePad before = padState;
    if (!arena::ApplyPadButton(&padState, key, false)) return;
    if (controller) arena::ApplyPadButton(m_padSources.Of(controller->getDeviceId()), key, false);
    if (arena::IsExitHoldPadButton(key)) CancelExitHold();
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(controller ? controller->getDeviceId() : 0);
}

void CArenaBattleSsfivScene::OnGameControllerAxis(engine::Controller* controller, int axis, engine::Event*) {
    const float raw = kit::AxisValue(controller, axis);
    if (IsUiEnabled()) return DialogInput(arena::DialogInputForAxis(axis, raw));
    const arena::GamePad before = padState;
    if (!arena::ApplyAxis(&padState, axis, raw)) return;
    if (controller) arena::ApplyAxis(m_padSources.Of(controller->getDeviceId()), axis, raw);
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(controller ? controller->getDeviceId() : 0);
}

void CArenaBattleSsfivScene::OnGameControllerDisconnected(engine::Controller* controller, engine::Event*) {
    if (!controller) return;
    const int id = controller->getDeviceId();
    const arena::GamePad before = padState;
    padState = m_padSources.Release(padState, id);
    // A Start let go with its pad ends the hold that opens the exit dialog.
    if ((before.wButtons & arena::padbit::kStart) && !(padState.wButtons & arena::padbit::kStart)) CancelExitHold();
    if (!IsUiEnabled() && std::memcmp(&before, &padState, sizeof before) != 0) SendPad(id);
}

// --- The arena --------------------------------------------------------------------------------

void CArenaBattleSsfivScene::OnArenaInfoUpdate() {
    if (!m_root || !m_panels) return;
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (!arena) return;
    m_panels->StartTimer();
    m_panels->createPlayerEffect(*arena);

    // A new battle in a running arena: this one is no longer the viewer's to play.
    const int battle = arena->battleid;
    if (lastBattleId >= 0 && battle >= 0 && battle != lastBattleId && arena->status == ARENA_STATUS_OPEN) {
        exitTipShown = true;
        BlinkExitTip(kExitTipSeconds, int(kExitTipSeconds));
        if (isScheduled(kExitTipTimer)) unschedule(kExitTipTimer);
        scheduleOnce(
            [this](float) {
                m_exitTip->stopAllActions();
                m_exitTip->setVisible(false);
                exitTipShown = false;
            },
            kExitTipSeconds, kExitTipTimer);
    }
    if (battle >= 0) lastBattleId = battle;

    if (arena->players[0].accountid < 1 || arena->players[1].accountid < 1) {
        if (!isScheduled(kNoBattleTimer)) scheduleOnce([this](float) { OnNoFighterTimer(); }, kNoFighterSeconds, kNoBattleTimer);
    } else if (!exitTipShown) {
        if (isScheduled(kNoBattleTimer)) unschedule(kNoBattleTimer);
        m_exitTip->stopAllActions();
        m_exitTip->setVisible(false);
    }
    closeArena(*arena);
}

void CArenaBattleSsfivScene::BlinkExitTip(float seconds, int blinks) {
    m_exitTip->stopAllActions();
    m_exitTip->setVisible(true);
    m_exitTip->runAction(engine::Blink::create(seconds, blinks));
}

void CArenaBattleSsfivScene::OnNoFighterTimer() {
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (arena && arena->status == ARENA_STATUS_OPEN) BlinkExitTip(kLongBlinkSeconds, int(kLongBlinkSeconds));
}

void CArenaBattleSsfivScene::closeArena(const arena_t&) {
    std::unique_ptr<arena_t> arena = ArenaSnapshot();
    if (!arena) return;
    if (arena->status == ARENA_STATUS_CLOSING && !closeTip) {
        closeTip = engine::Sprite::create(kCloseTipPicture);
        if (!closeTip) return;
        closeTip->setName("sprite_arenabattlessfiv_closetip");
        closeTip->runAction(engine::RepeatForever::create(engine::Blink::create(1, 1)));
        // Under the exit tip (which stands at the top, between the fighter panels), so that the
        // two never cover each other.
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const float exitTipBottom = m_exitTip->getPositionY() - m_exitTip->getContentSize().height / 2;
        closeTip->setPosition(engine::Vec2(visible.width / 2, exitTipBottom - kTipGap - closeTip->getContentSize().height / 2));
        addChild(closeTip, 20);
    } else if (arena->status == ARENA_STATUS_CLOSED && !m_closing) {
        // Closed leaves even when the closing notice never came: the arena is gone either way. It
        // also overrides a way back to the live screen taken in the same moment: that screen would
        // have no arena to show.
        GoogleAnalytics::SendEvent("battle", "auto", "leavebattle", 0);
        CUser::GetInstance()->SetUserArenaId(-1);
        UnRegEventListener();  // one closed notice leaves once
        if (kit::GoToScreen("ArenaBattleClose", kit::Slide::FromTop, this, kit::Change::Closed)) m_leaving = m_closing = true;
    }
}
