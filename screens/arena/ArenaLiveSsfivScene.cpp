#include "ArenaLiveSsfivScene.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "AnyImageView.h"
#include "KeyConvention.h"
#include "Hit.h"
#include "Navigation.h"
#include "Sender.h"
#include "User.h"
#include "VideoView.h"
#include "XMLParser.h"
#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/Transition.h"
#include "base/Director.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "render/Sprite.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Layout.h"
#include "ui/Text.h"
#include "ui/TextField.h"

using engine::Vec2;
using engine::ui::Helper;

namespace {

constexpr const char* kDefaultHead = "general/img/head/0.png";
constexpr const char* kCloseTipPicture = "general/img/arenabattlessfiv_close_tip.png";
constexpr const char* kStartAnimation = "arenabattlessfiv_gamestart.csb";
constexpr const char* kStartNodeName = "arenalivessfiv_gamestart";
constexpr const char* kBattleScreen = "CArenaBattleSsfivScene";
constexpr const char* kCloseScreen = "ArenaBattleClose";
constexpr const char* kArenaListScreen = "CRegionScene";

const engine::Color4B kGold(251, 215, 19, 255);
const engine::Color4B kWhite(255, 255, 255, 255);
const engine::Color3B kTabGreen(6, 215, 3);
const engine::Color3B kTabWhite(255, 255, 255);

// Where a view stands when shown.
enum class Placement { Wide, Small, Standard };

struct ViewRow {
    const char* file;
    Placement placement;
};

// In the order of CArenaLiveSsfivScene::View.
const ViewRow kViews[CArenaLiveSsfivScene::kViewCount] = {
    {"arenalivessfiv_nicknameview.csb", Placement::Standard},
    {"arenalivessfiv_nicknameinvalidview.csb", Placement::Small},
    {"arenalivessfiv_signupingview.csb", Placement::Small},
    {"arenalivessfiv_signupokview.csb", Placement::Standard},
    {"arenalivessfiv_signupfailedview.csb", Placement::Standard},
    {"arenalivessfiv_signupdisable.csb", Placement::Standard},
    {"arenalivessfiv_signoutview.csb", Placement::Standard},
    {"arenalivessfiv_onstageview.csb", Placement::Wide},
    {"arenalivessfiv_upingview.csb", Placement::Small},
    {"arenalivessfiv_upokview.csb", Placement::Standard},
    {"arenalivessfiv_upfailedview.csb", Placement::Standard},
    {"arenalivessfiv_recordsview.csb", Placement::Wide},
    {"arenalivessfiv_rulesview.csb", Placement::Wide},
    {"arenalivessfiv_exitview.csb", Placement::Standard},
};

Vec2 PlacementOf(Placement p) {
    switch (p) {
        case Placement::Wide: return Vec2(240, 110);
        case Placement::Small: return Vec2(320, 220);
        case Placement::Standard: break;
    }
    return Vec2(320, 160);
}

std::string Num(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

template <typename T>
std::unique_ptr<T> Snapshot(bool (CUser::*get)(T*)) {
    // The records are large: one heap copy per use, freed at once.
    std::unique_ptr<T> copy(new (std::nothrow) T());
    if (!copy || !(CUser::GetInstance()->*get)(copy.get())) return nullptr;
    return copy;
}

}  // namespace

// --- Construction and lifecycle -------------------------------------------------------------------

CArenaLiveSsfivScene* CArenaLiveSsfivScene::create() {
    auto* scene = new (std::nothrow) CArenaLiveSsfivScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool CArenaLiveSsfivScene::init() { return engine::Scene::init(); }

CArenaLiveSsfivScene::~CArenaLiveSsfivScene() {
    for (READY_PERSON* slot : m_queueSlots) delete slot;
    m_queueSlots.clear();
}

void CArenaLiveSsfivScene::onEnter() {
    auto* hit = new GoogleAnalytics::ScreenViewHit();
    hit->SetScreenViewParam("arenalivessfiv");
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
    CArenaLiveScene::onEnter();

    CVideoView* video = CVideoView::create();
    if (!video) return;
    video->setName("sprite_arenalive_video");
    video->setContentSize(engine::Size(1280, 720));
    addChild(video);
    video->setPosition(Vec2(640, 360));

    m_root = dynamic_cast<engine::ui::Layout*>(engine::CSLoader::createNode("arenalivessfivscene.csb"));
    if (!m_root) return;
    addChild(m_root);
    if (!CreateViews()) {
        m_root = nullptr;
        return;
    }
    // The overlay keeps working when the picture cannot start: the watchdog keeps trying and the
    // tip says so until frames flow.
    StartLive(video);
    schedule([this](float) { UpdateReconnectTip(); }, 1.0f, kReconnectTimer);
    RestartArenaLiveSsfivTimer();

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    m_padListener = engine::EventListenerController::create();
    m_padListener->onConnected = [this](engine::Controller* c, engine::Event* e) { OnGameControllerConnected(c, e); };
    m_padListener->onDisconnected = [this](engine::Controller* c, engine::Event* e) { OnGameControllerDisconnected(c, e); };
    m_padListener->onKeyDown = [this](engine::Controller* c, int k, engine::Event* e) { OnGameControllerKeyDown(c, k, e); };
    m_padListener->onKeyUp = [this](engine::Controller* c, int k, engine::Event* e) { OnGameControllerKeyUp(c, k, e); };
    m_padListener->onKeyRepeat = [this](engine::Controller* c, int k, engine::Event* e) { OnGameControllerKeyRepeat(c, k, e); };
    m_padListener->onAxisEvent = [this](engine::Controller* c, int a, engine::Event* e) { OnGameControllerAxis(c, a, e); };
    m_padListener->retain();
    dispatcher->addEventListenerWithFixedPriority(m_padListener, 1);
    m_keyboardListener = engine::EventListenerKeyboard::create();
    m_keyboardListener->onKeyPressed = [this](engine::EventKeyboard::KeyCode k, engine::Event* e) { OnKeyDown(k, e); };
    m_keyboardListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode k, engine::Event* e) { OnKeyUp(k, e); };
    m_keyboardListener->retain();
    dispatcher->addEventListenerWithFixedPriority(m_keyboardListener, 1);

    SetFocusButton(m_leftButtons[1]);
}

void CArenaLiveSsfivScene::onExit() {
    unschedule(kSweepTimer);
    unschedule(kNicknameInvalidTimer);
    unschedule(kIdleTimer);
    unschedule(kReconnectTimer);
    if (IsLiving()) StopLive();
    UnRegEventListener();
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (engine::EventListener** l : {reinterpret_cast<engine::EventListener**>(&m_keyboardListener),
                                      reinterpret_cast<engine::EventListener**>(&m_padListener)}) {
        if (!*l) continue;
        dispatcher->removeEventListener(*l);
        (*l)->release();
        *l = nullptr;
    }
    dispatcher->removeCustomEventListeners("battle_start");
    m_root = nullptr;
    CArenaLiveScene::onExit();
}

// --- Building the widgets -------------------------------------------------------------------------

engine::ui::Widget* CArenaLiveSsfivScene::Widget(engine::Node* root, const std::string& name) const {
    return root ? Helper::seekWidgetByName(root, name) : nullptr;
}

engine::ui::Button* CArenaLiveSsfivScene::Button(engine::Node* root, const std::string& name) const {
    return dynamic_cast<engine::ui::Button*>(Widget(root, name));
}

engine::ui::Text* CArenaLiveSsfivScene::Text(engine::Node* root, const std::string& name) const {
    return dynamic_cast<engine::ui::Text*>(Widget(root, name));
}

AnyImageView* CArenaLiveSsfivScene::ReplaceHead(engine::Node* root, const std::string& name, float size, float x,
                                               float y) {
    engine::ui::Widget* placeholder = Widget(root, name);
    if (!placeholder || !placeholder->getParent()) return nullptr;
    AnyImageView* head = AnyImageView::create();
    if (!head) return nullptr;
    placeholder->setVisible(false);
    placeholder->setName(name + "0");
    head->setName(name);
    head->ignoreContentAdaptWithSize(false);
    head->setContentSize(engine::Size(size, size));
    head->setPosition(Vec2(x, y));
    placeholder->getParent()->addChild(head);
    head->loadTexture("", kDefaultHead);
    return head;
}

bool CArenaLiveSsfivScene::LoadView(View view) {
    auto* layout = dynamic_cast<engine::ui::Layout*>(engine::CSLoader::createNode(kViews[view].file));
    if (!layout) return false;
    const engine::Size size = layout->getContentSize();
    layout->setVisible(false);
    layout->setPosition(Vec2(640 - size.width / 2, 360 - size.height / 2));
    m_root->addChild(layout);
    m_views[view] = layout;
    return true;
}

bool CArenaLiveSsfivScene::CreateViews() {
    m_topPanel = Widget(m_root, "panel_arenalivessfiv_top");
    m_leftPanel = Widget(m_root, "panel_arenalivessfiv_left");
    m_rightPanel = Widget(m_root, "panel_arenalivessfiv_right");
    m_p1Panel = Widget(m_root, "panel_arenalivessfiv_topleft");
    m_p2Panel = Widget(m_root, "panel_arenalivessfiv_topright");
    m_reconnectTip = Widget(m_root, "panel_arenalivessfiv_reconnect");
    if (!m_topPanel || !m_leftPanel || !m_rightPanel || !m_p1Panel || !m_p2Panel || !m_reconnectTip) return false;
    m_leftPanel->setLocalZOrder(10);
    m_rightPanel->setLocalZOrder(10);
    if (engine::ui::Text* tip = Text(m_reconnectTip, "text_arenalivessfiv_reconnect"))
        tip->setString(shell::LocalizedString("arenalive_reconnecting"));

    // Own panel.
    CUser* user = CUser::GetInstance();
    m_ownHead = ReplaceHead(m_leftPanel, "image_arenalivessfiv_left_userhead", 65, 95, 620);
    m_ownNickname = Text(m_leftPanel, "text_arenalivessfiv_left_usernickname");
    m_ownWins = Text(m_leftPanel, "text_arenalivessfiv_left_winnum");
    m_ownCoins = Text(m_leftPanel, "text_arenalivessfiv_left_gcoinnum");
    if (!m_ownHead || !m_ownNickname || !m_ownWins || !m_ownCoins) return false;
    m_ownHead->loadTexture(user->GetUserHeadUrl(), kDefaultHead);
    m_ownNickname->setString(user->GetUserNickName());
    m_ownWins->setString("0");
    m_ownCoins->setString("0");
    const char* buttons[7] = {"nickname", "signup", "onstage", "records", "rules", "saysth", "exit"};
    for (int i = 0; i < 7; ++i) {
        m_leftButtons[i] = Button(m_leftPanel, std::string("button_arenalivessfiv_left_") + buttons[i]);
        if (!m_leftButtons[i]) return false;
    }

    // Queue column.
    for (int i = 0; i < kQueueSlots; ++i) {
        auto* slot = new READY_PERSON();
        m_queueSlots.push_back(slot);
        const std::string n = std::to_string(i);
        slot->headBg = Widget(m_rightPanel, "image_arenalivessfiv_right_headbg" + n);
        slot->head = ReplaceHead(m_rightPanel, "image_arenalivessfiv_right_head" + n, 54, 50, 625 - 70 * i);
        slot->nickname = Text(m_rightPanel, "text_arenalivessfiv_right_nickname" + n);
        if (!slot->headBg || !slot->head || !slot->nickname) return false;
        slot->headBg->setVisible(false);
        slot->head->setVisible(false);
        slot->nickname->setVisible(false);
        slot->nickname->setString("");
    }

    // Champion.
    m_championHead = ReplaceHead(m_rightPanel, "image_arenalivessfiv_right_championhead", 62, 90, 140);
    m_championNickname = Text(m_rightPanel, "text_arenalivessfiv_right_championnickname");
    m_championRecords = Text(m_rightPanel, "text_arenalivessfiv_right_championrecords");
    if (!m_championHead || !m_championNickname || !m_championRecords) return false;
    m_championNickname->setString("");
    m_championRecords->setString("0");

    // Dialog views; the exit view comes last, after the comment widgets.
    const View order[] = {kNicknameInvalidView, kNicknameView,     kSigningUpView,  kSignUpOkView,
                          kSignUpFailedView,    kSignUpDisabledView, kSignOutView,  kSupportingView,
                          kSupportOkView,       kSupportFailedView, kOnStageView,   kRecordsView,
                          kRulesView};
    for (View v : order) {
        if (!LoadView(v)) return false;
        if (v == kSignOutView)
            engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
                "battle_start", [this](engine::EventCustom*) { StartBattleSequence(); });
    }
    for (const char* p : {"p1", "p2"}) {
        const int i = p[1] - '1';
        m_onStageHeads[i] = ReplaceHead(m_views[kOnStageView], std::string("image_arenalivessfiv_onstage_") + p + "_head",
                                        60, 150, 270);
        if (!m_onStageHeads[i]) return false;
    }
    if (!LoadView(kExitView)) return false;

    m_nicknameField = dynamic_cast<engine::ui::TextField*>(
        Widget(m_views[kNicknameView], "textfield_arenalivessfiv_nickname_nickname"));
    m_nicknameBgNormal = Widget(m_views[kNicknameView], "image_arenalivessfiv_nickname_nicknamebgnormal");
    m_nicknameBgFocus = Widget(m_views[kNicknameView], "image_arenalivessfiv_nickname_nicknamebgfocus");
    m_nicknameYes = Button(m_views[kNicknameView], "button_arenalivessfiv_nickname_yes");
    m_nicknameNo = Button(m_views[kNicknameView], "button_arenalivessfiv_nickname_no");
    m_signUpOkYes = Button(m_views[kSignUpOkView], "button_arenalivessfiv_signupok_yes");
    m_signUpFailedYes = Button(m_views[kSignUpFailedView], "button_arenalivessfiv_signupfailed_yes");
    m_signUpDisabledYes = Button(m_views[kSignUpDisabledView], "button_arenalivessfiv_signupdisable_yes");
    m_signOutYes = Button(m_views[kSignOutView], "button_arenalivessfiv_signout_yes");
    m_signOutNo = Button(m_views[kSignOutView], "button_arenalivessfiv_signout_no");
    m_upP1 = Button(m_views[kOnStageView], "button_arenalivessfiv_onstage_upp1");
    m_upP2 = Button(m_views[kOnStageView], "button_arenalivessfiv_onstage_upp2");
    m_upOkYes = Button(m_views[kSupportOkView], "button_arenalivessfiv_upok_yes");
    m_upFailedYes = Button(m_views[kSupportFailedView], "button_arenalivessfiv_upfailed_yes");
    m_winRankTab = Button(m_views[kRecordsView], "button_arenalivessfiv_records_winrank");
    m_comboRankTab = Button(m_views[kRecordsView], "button_arenalivessfiv_records_comborank");
    m_recordsYes = Button(m_views[kRecordsView], "button_arenalivessfiv_records_yes");
    m_rulesYes = Button(m_views[kRulesView], "button_arenalivessfiv_rules_yes");
    m_exitYes = Button(m_views[kExitView], "button_arenalivessfiv_exit_yes");
    m_exitNo = Button(m_views[kExitView], "button_arenalivessfiv_exit_no");
    for (engine::Node* n : std::initializer_list<engine::Node*>{
             m_nicknameField, m_nicknameBgNormal, m_nicknameBgFocus, m_nicknameYes, m_nicknameNo, m_signUpOkYes,
             m_signUpFailedYes, m_signUpDisabledYes, m_signOutYes, m_signOutNo, m_upP1, m_upP2, m_upOkYes,
             m_upFailedYes, m_winRankTab, m_comboRankTab, m_recordsYes, m_rulesYes, m_exitYes, m_exitNo})
        if (!n) return false;
    AttachButtonHandlers();

    OnArenaInfoUpdate(nullptr);
    RegEventListener();
    return true;
}

void CArenaLiveSsfivScene::OnTouch(engine::ui::Button* button, std::function<void()> action, bool restartsTimer) {
    button->addTouchEventListener([this, action, restartsTimer](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (m_leaving || m_battleStarting) return;
        if (restartsTimer) RestartArenaLiveSsfivTimer();
        if (type == engine::ui::Widget::TouchEventType::ENDED) action();
    });
}

void CArenaLiveSsfivScene::AttachButtonHandlers() {
    engine::ui::Button* const nickname = m_leftButtons[0];
    engine::ui::Button* const signUp = m_leftButtons[1];
    engine::ui::Button* const onStage = m_leftButtons[2];
    engine::ui::Button* const records = m_leftButtons[3];
    engine::ui::Button* const rules = m_leftButtons[4];
    engine::ui::Button* const exit = m_leftButtons[6];

    OnTouch(nickname, [this] { OpenNicknameView(false); });
    OnTouch(m_nicknameYes, [this] { SubmitNickname(false); });
    OnTouch(m_nicknameNo, [this, nickname] { CloseFocusing(nickname); });
    OnTouch(signUp, [this] { TouchSignUp(); });
    for (engine::ui::Button* yes : {m_signUpOkYes, m_signUpFailedYes, m_signUpDisabledYes})
        OnTouch(yes, [this, signUp] { CloseFocusing(signUp); });
    OnTouch(m_signOutYes, [this] { SignOutConfirmed(false); });
    OnTouch(m_signOutNo, [this, signUp] { CloseFocusing(signUp); });
    OnTouch(onStage, [this] { OpenOnStage(); });
    OnTouch(m_upP1, [this] { Support(1); });
    OnTouch(m_upP2, [this] { Support(2); });
    for (engine::ui::Button* yes : {m_upOkYes, m_upFailedYes}) OnTouch(yes, [this, onStage] { CloseFocusing(onStage); });
    OnTouch(records, [this] { OpenRecords(false); });
    OnTouch(m_winRankTab, [this] {
        Plain({m_recordsYes, m_comboRankTab});
        SetTabTitle(m_comboRankTab, false);
        Focus(m_winRankTab);
        SetTabTitle(m_winRankTab, true);
        LoadRecords(true);
    });
    OnTouch(m_comboRankTab, [this] {
        Plain({m_winRankTab, m_recordsYes});
        SetTabTitle(m_winRankTab, false);
        Focus(m_comboRankTab);
        SetTabTitle(m_comboRankTab, true);
        LoadRecords(false);
    });
    OnTouch(m_recordsYes, [this, records] { CloseFocusing(records); });
    OnTouch(rules, [this] { OpenRules(); });
    OnTouch(m_rulesYes, [this, rules] { CloseFocusing(rules); });
    OnTouch(m_leftButtons[5], [this] { OpenComments(false); });
    OnTouch(exit, [this] { OpenExit(); });
    OnTouch(m_exitYes, [this] {
        Leave();
        SendEvent("leavequeue");
    }, false);
    OnTouch(m_exitNo, [this, exit] { CloseFocusing(exit); });
}

// --- Arena info -----------------------------------------------------------------------------------

void CArenaLiveSsfivScene::OnArenaInfoUpdate(void*) {
    if (!m_root || m_leaving) return;
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo);
    if (!arena) return;
    if (arena->status != 1) {
        m_topPanel->stopAllActions();
        m_topPanel->setVisible(false);
    }
    // The fighter panels and their sweeps (shared with the battle screen) follow here.
    UpdateOwnPanel();
    UpdateQueue(*arena);
    if (game) UpdateChampion(*game);
    if (IsVisible(kOnStageView)) FillOnStage(*arena);
    closeArena(*arena);
}

void CArenaLiveSsfivScene::UpdateOwnPanel() {
    CUser* user = CUser::GetInstance();
    m_ownHead->loadTexture(user->GetUserHeadUrl(), kDefaultHead);
    m_ownNickname->setString(user->GetUserNickName());
    user_t self{};
    m_ownWins->setString(Num(user->GetUserSelfInfo(&self) ? self.totalwins : 0));
    m_ownCoins->setString(Num(user->GetUserBuyCoin() + user->GetUserGiftCoin()));
    m_ownWins->setContentSize(engine::Size(50, 22));
    m_ownCoins->setContentSize(engine::Size(50, 22));
}

void CArenaLiveSsfivScene::UpdateQueue(const arena_t& arena) {
    const int self = CUser::GetInstance()->GetUserId();
    for (int i = 0; i < kQueueSlots; ++i) {
        READY_PERSON* slot = m_queueSlots[i];
        const user_t& entry = arena.queue[i];
        if (entry.accountid <= 0) {
            slot->headBg->setVisible(false);
            slot->head->setVisible(false);
            slot->nickname->setVisible(false);
            continue;
        }
        for (engine::Node* n : {static_cast<engine::Node*>(slot->headBg), static_cast<engine::Node*>(slot->head),
                                static_cast<engine::Node*>(slot->nickname)})
            if (!n->isVisible()) n->setVisible(true);
        slot->head->loadTexture(entry.avatarurl, kDefaultHead);
        slot->nickname->setString(entry.accountname);
        slot->nickname->setTextColor(entry.accountid == self ? kGold : kWhite);
    }
}

void CArenaLiveSsfivScene::UpdateChampion(const game_t& game) {
    const user_t& champion = game.winrank[0];
    m_championHead->loadTexture(champion.avatarurl, kDefaultHead);
    m_championNickname->setString(champion.nickname);
    m_championRecords->setString(Num(champion.totalwins));
    m_championRecords->setContentSize(engine::Size(50, 22));
}

void CArenaLiveSsfivScene::FillOnStage(const arena_t& arena) {
    for (int i = 0; i < 2; ++i) {
        const user_t& f = arena.players[i];
        const std::string p = "text_arenalivessfiv_onstage_p" + std::to_string(i + 1) + "_";
        m_onStageHeads[i]->loadTexture(f.avatarurl, kDefaultHead);
        engine::Node* view = m_views[kOnStageView];
        const std::pair<const char*, std::string> rows[] = {{"nickname", f.nickname},
                                                            {"winnum", Num(f.totalwins)},
                                                            {"rank", Num(f.rank)},
                                                            {"combo", Num(f.maxcombo)},
                                                            {"recentwinnum", Num(f.curcombo)}};
        for (const auto& row : rows)
            if (engine::ui::Text* t = Text(view, p + row.first)) t->setString(row.second);
    }
}

void CArenaLiveSsfivScene::closeArena(const arena_t& arena) {
    if (arena.status == 3) {
        if (m_closeTip) return;
        m_closeTip = engine::Sprite::create(kCloseTipPicture);
        if (!m_closeTip) return;
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        m_closeTip->setPosition(Vec2(visible.width / 2, visible.height - m_closeTip->getContentSize().height));
        m_closeTip->setName("sprite_arenalivessfiv_closetip");
        m_closeTip->runAction(engine::RepeatForever::create(engine::Blink::create(1, 1)));
        addChild(m_closeTip, 20);
    } else if (arena.status == 4) {
        CUser::GetInstance()->SetUserArenaId(-1);
        engine::Scene* close = browse::CreateScreen(kCloseScreen);
        if (!close) return;
        m_leaving = true;
        engine::Director::getInstance()->replaceScene(engine::TransitionSlideInT::create(0.5f, close));
    }
}

void CArenaLiveSsfivScene::UpdateReconnectTip() {
    const bool flowing = IsLiving() && GetSilenceTicks() < 2;
    m_secondsWithoutPicture = flowing ? 0 : m_secondsWithoutPicture + 1;
    if (m_reconnectTip) m_reconnectTip->setVisible(m_secondsWithoutPicture >= kReconnectTipSeconds && !m_battleStarting);
}

// --- The overlay ----------------------------------------------------------------------------------

void CArenaLiveSsfivScene::RestartArenaLiveSsfivTimer() {
    unschedule(kIdleTimer);
    scheduleOnce([this](float) { HideOverlay(Trigger::Timer); }, kIdleSeconds, kIdleTimer);
}

void CArenaLiveSsfivScene::HideOverlay(Trigger trigger) {
    if (trigger == Trigger::Timer &&
        (AnyVisible({kNicknameView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSignOutView, kOnStageView,
                     kRecordsView, kRulesView, kExitView}) ||
         CommentViewsVisible()))
        return;
    if (m_overlayMoving) return;
    m_overlayShown = false;
    m_overlayMoving = true;

    std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo);
    const int self = CUser::GetInstance()->GetUserId();
    bool queued = false;
    if (arena)
        for (const user_t& entry : arena->queue) queued = queued || (self > 0 && entry.accountid == self);
    if (!queued) {
        // A blink a second, for as long as anyone watches.
        if (trigger != Trigger::Timer) {
            m_topPanel->setVisible(true);
            m_topPanel->runAction(engine::Blink::create(3600, 3600));
        } else if (arena && arena->status == 1) {
            m_topPanel->setVisible(true);
            m_topPanel->runAction(engine::Blink::create(36000, 36000));
        }
    }

    auto slide = [](engine::Node* node, float x, float y) {
        if (node) node->runAction(engine::MoveTo::create(kSlideSeconds, Vec2(x, y)));
    };
    m_p1Panel->runAction(engine::Sequence::create(engine::MoveTo::create(kSlideSeconds, Vec2(150, 630)),
                                                  engine::CallFunc::create([this] { m_overlayMoving = false; })));
    slide(Widget(m_p1Panel, "image_arenalivessfiv_topleft_combosign"), 135, 10);
    slide(Widget(m_p1Panel, "text_arenalivessfiv_topleft_combonum"), 175, 10);
    slide(m_p2Panel, 1130, 630);
    slide(Widget(m_p2Panel, "image_arenalivessfiv_topright_combosign"), 95, 10);
    slide(Widget(m_p2Panel, "text_arenalivessfiv_topright_combonum"), 55, 10);
    slide(m_leftPanel, -190, 0);
    slide(m_rightPanel, 1280, 0);

    // The views each trigger takes away with the overlay.
    static const std::vector<View> kHiddenBy[3] = {
        {kNicknameView, kNicknameInvalidView, kSignUpOkView, kSignUpFailedView, kSignOutView, kOnStageView,
         kSupportingView, kSupportOkView, kSupportFailedView, kRecordsView, kRulesView, kExitView},
        {kNicknameView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSignOutView, kOnStageView, kRecordsView,
         kRulesView, kExitView},
        {kNicknameView, kSignUpOkView, kSignUpFailedView, kSignOutView, kOnStageView, kRecordsView, kRulesView, kExitView},
    };
    const std::vector<View>& hidden = kHiddenBy[int(trigger)];
    for (View v : hidden) m_views[v]->setVisible(false);
    HideCommentViews();
}

void CArenaLiveSsfivScene::ShowOverlay() {
    m_overlayMoving = true;
    m_topPanel->stopAllActions();
    m_topPanel->setVisible(false);
    auto slide = [](engine::Node* node, float x, float y) {
        if (node) node->runAction(engine::MoveTo::create(kSlideSeconds, Vec2(x, y)));
    };
    m_p1Panel->runAction(engine::Sequence::create(engine::MoveTo::create(kSlideSeconds, Vec2(210, 630)),
                                                  engine::CallFunc::create([this] { m_overlayMoving = false; })));
    slide(Widget(m_p1Panel, "image_arenalivessfiv_topleft_combosign"), 75, 10);
    slide(Widget(m_p1Panel, "text_arenalivessfiv_topleft_combonum"), 115, 10);
    slide(m_p2Panel, 1070, 630);
    slide(Widget(m_p2Panel, "image_arenalivessfiv_topright_combosign"), 155, 10);
    slide(Widget(m_p2Panel, "text_arenalivessfiv_topright_combonum"), 115, 10);
    slide(m_leftPanel, 0, 0);
    slide(m_rightPanel, 1090, 0);
    m_overlayShown = true;
}

bool CArenaLiveSsfivScene::WakeBlocked(bool fromPad) const {
    if (m_overlayMoving) return true;
    if (fromPad) return AnyVisible({kSignUpOkView, kSignUpFailedView, kSigningUpView});
    return AnyVisible({kSignUpOkView, kSignUpFailedView, kSignUpDisabledView, kSigningUpView});
}

void CArenaLiveSsfivScene::StartBattleSequence() {
    if (m_battleStarting || !m_root) return;
    m_battleStarting = true;
    m_overlayShown = false;
    ShowView(kNoView);
    for (engine::Node* panel : {m_leftPanel, m_rightPanel, m_topPanel, m_p1Panel, m_p2Panel}) panel->setVisible(false);
    if (m_reconnectTip) m_reconnectTip->setVisible(false);
    engine::Node* node = engine::CSLoader::createNode(kStartAnimation);
    engine::timeline::ActionTimeline* timeline = node ? engine::CSLoader::createTimeline(kStartAnimation) : nullptr;
    if (!node || !timeline) {
        GoToBattle();
        return;
    }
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
    engine::Scene* battle = browse::CreateScreen(kBattleScreen);
    if (!battle) return;
    m_leaving = true;
    engine::Director::getInstance()->replaceScene(battle);
}

// --- Views and focus ------------------------------------------------------------------------------

bool CArenaLiveSsfivScene::IsVisible(View view) const {
    return view < kViewCount && m_views[view] && m_views[view]->isVisible();
}

bool CArenaLiveSsfivScene::AnyVisible(std::initializer_list<View> views) const {
    for (View v : views)
        if (IsVisible(v)) return true;
    return false;
}

CArenaLiveSsfivScene::View CArenaLiveSsfivScene::VisibleView() const {
    for (int v = 0; v < kViewCount; ++v)
        if (IsVisible(View(v))) return View(v);
    return kNoView;
}

void CArenaLiveSsfivScene::ShowView(View view) {
    for (engine::ui::Layout* v : m_views)
        if (v) v->setVisible(false);
    HideCommentViews();
    if (view >= kViewCount || !m_views[view]) return;
    m_views[view]->setPosition(PlacementOf(kViews[view].placement));
    m_views[view]->setVisible(true);
}

void CArenaLiveSsfivScene::SetFocusButton(engine::ui::Button* button) {
    for (engine::ui::Button* b : m_leftButtons) Plain({b});
    if (button) Focus(button);
}

void CArenaLiveSsfivScene::Focus(engine::ui::Widget* widget) {
    if (!widget) return;
    widget->setFocused(true);
    widget->setHighlighted(true);
}

void CArenaLiveSsfivScene::Plain(std::initializer_list<engine::ui::Widget*> widgets) {
    for (engine::ui::Widget* w : widgets)
        if (w) {
            w->setFocused(false);
            w->setHighlighted(false);
        }
}

void CArenaLiveSsfivScene::OpenView(View view) {
    SetFocusButton(nullptr);
    ShowView(view);
}

void CArenaLiveSsfivScene::CloseFocusing(engine::ui::Button* button) {
    CloseViews();
    SetFocusButton(button);
}

engine::ui::Button* CArenaLiveSsfivScene::FocusedLeftButton() const {
    for (engine::ui::Button* b : m_leftButtons)
        if (b->isFocused()) return b;
    return nullptr;
}

// Moves between the seven buttons, top to bottom; none focused: the nickname button.
void CArenaLiveSsfivScene::MoveInLeftPanel(Move move) {
    int at = -1;
    for (int i = 0; i < 7; ++i)
        if (m_leftButtons[i]->isFocused()) at = i;
    if (at < 0) {
        SetFocusButton(m_leftButtons[0]);
        return;
    }
    if (move == Move::Up && at > 0) SetFocusButton(m_leftButtons[at - 1]);
    if (move == Move::Down && at < 6) SetFocusButton(m_leftButtons[at + 1]);
}

void CArenaLiveSsfivScene::FocusMoveUp() { MoveFocus(Move::Up); }
void CArenaLiveSsfivScene::FocusMoveDown() { MoveFocus(Move::Down); }
void CArenaLiveSsfivScene::FocusMoveLeft() { MoveFocus(Move::Left); }
void CArenaLiveSsfivScene::FocusMoveRight() { MoveFocus(Move::Right); }

void CArenaLiveSsfivScene::MoveFocus(Move move) {
    const View view = VisibleView();
    if (view != kNoView) return MoveInView(view, move);
    if (CommentViewsVisible()) return PassCommentKey(int(move));
    MoveInLeftPanel(move);
}

// The views with two buttons side by side: from which one, and where a move leads when neither has
// the focus.
struct PairRow {
    engine::ui::Button* first;   // the left one
    engine::ui::Button* second;  // the right one
    engine::ui::Button* upDownFromNone;
    engine::ui::Button* leftFromNone;
    engine::ui::Button* rightFromNone;
};

void CArenaLiveSsfivScene::MoveInView(View view, Move move) {
    switch (view) {
        case kNicknameView: return MoveInNicknameView(move);
        case kRecordsView: return MoveInRecordsView(move);
        case kSignUpOkView: return Focus(m_signUpOkYes);
        case kSignUpFailedView: return Focus(m_signUpFailedYes);
        case kRulesView: return Focus(m_rulesYes);
        default: break;
    }
    PairRow row{};
    if (view == kSignOutView) row = {m_signOutYes, m_signOutNo, m_signOutYes, m_signOutNo, m_signOutNo};
    else if (view == kOnStageView) row = {m_upP1, m_upP2, m_upP1, m_upP2, m_upP1};
    else if (view == kExitView) row = {m_exitYes, m_exitNo, m_exitYes, m_exitNo, m_exitYes};
    else return;  // the other views take no moves
    engine::ui::Button* const focused = row.first->isFocused() ? row.first : row.second->isFocused() ? row.second : nullptr;
    engine::ui::Button* target = nullptr;
    switch (move) {
        case Move::Up:
        case Move::Down: target = focused ? nullptr : row.upDownFromNone; break;
        case Move::Left: target = focused == row.first ? nullptr : focused ? row.first : row.leftFromNone; break;
        case Move::Right: target = focused == row.second ? nullptr : focused ? row.second : row.rightFromNone; break;
    }
    if (!target) return;
    Plain({row.first, row.second});
    Focus(target);
}

void CArenaLiveSsfivScene::FocusTextField() {
    Plain({m_nicknameYes, m_nicknameNo});
    m_nicknameBgNormal->setVisible(false);
    m_nicknameBgFocus->setVisible(true);
    m_nicknameField->setFocused(true);
    m_nicknameField->attachWithIME();
}

void CArenaLiveSsfivScene::ReleaseTextField() {
    m_nicknameBgNormal->setVisible(true);
    m_nicknameBgFocus->setVisible(false);
    m_nicknameField->setFocused(false);
    m_nicknameField->detachWithIME();
}

void CArenaLiveSsfivScene::MoveInNicknameView(Move move) {
    engine::ui::Widget* const field = m_nicknameField;
    engine::ui::Widget* const yes = m_nicknameYes;
    engine::ui::Widget* const no = m_nicknameNo;
    engine::ui::Widget* const focused = field->isFocused() ? field : yes->isFocused() ? yes : no->isFocused() ? no : nullptr;
    // To a button from the text field (or from nowhere): release the field, the other button plain.
    auto toButton = [&](engine::ui::Widget* button) {
        ReleaseTextField();
        Plain({button == yes ? no : yes});
        Focus(button);
    };
    switch (move) {
        case Move::Up:
            if (focused == yes || focused == no) FocusTextField();
            else if (!focused) toButton(yes);
            break;
        case Move::Down:
            if (focused == field) toButton(yes);
            else if (!focused) {
                Plain({yes, no});
                field->setFocused(true);
            }
            break;
        case Move::Left:
            if (focused == no || focused == field) toButton(yes);
            else if (!focused) Focus(no);
            break;
        case Move::Right:
            if (focused == yes || focused == field) toButton(no);
            else if (!focused) Focus(yes);
            break;
    }
}

void CArenaLiveSsfivScene::SetTabTitle(engine::ui::Button* tab, bool green) {
    tab->setTitleColor(green ? kTabGreen : kTabWhite);
}

void CArenaLiveSsfivScene::SelectRecordsTab(bool winRank) {
    engine::ui::Button* const chosen = winRank ? m_winRankTab : m_comboRankTab;
    engine::ui::Button* const other = winRank ? m_comboRankTab : m_winRankTab;
    Plain({other, m_recordsYes});
    SetTabTitle(other, false);
    Focus(chosen);
    SetTabTitle(chosen, true);
}

void CArenaLiveSsfivScene::MoveInRecordsView(Move move) {
    engine::ui::Button* const win = m_winRankTab;
    engine::ui::Button* const combo = m_comboRankTab;
    engine::ui::Button* const yes = m_recordsYes;
    engine::ui::Button* const focused = win->isFocused() ? win : combo->isFocused() ? combo : yes->isFocused() ? yes : nullptr;
    switch (move) {
        case Move::Up:
            if (focused == yes) {
                SelectRecordsTab(false);
                LoadRecords(false);
            } else if (!focused) {
                Focus(yes);
            }
            break;
        case Move::Down:
            if (focused == win || focused == combo) {
                // The tab keeps its highlighted look while the focus goes down to yes.
                engine::ui::Button* const other = focused == win ? combo : win;
                focused->setFocused(false);
                other->setFocused(false);
                other->setHighlighted(false);
                SetTabTitle(win, false);
                SetTabTitle(combo, false);
                Focus(yes);
            } else if (!focused) {
                Focus(win);
            }
            break;
        case Move::Left:
            if (focused == combo) {
                SelectRecordsTab(true);
                LoadRecords(true);
            } else if (focused == yes) {
                Plain({yes, win});
                SetTabTitle(win, false);
                Focus(combo);
                SetTabTitle(combo, true);
            } else if (!focused) {
                Focus(yes);
            }
            break;
        case Move::Right:
            if (focused == win) {
                SelectRecordsTab(false);
                LoadRecords(false);
            } else if (focused == combo) {
                Plain({win});
                SetTabTitle(win, false);
                combo->setFocused(false);
                SetTabTitle(combo, false);
                Focus(yes);
            } else if (!focused) {
                Focus(win);
            }
            break;
    }
}

void CArenaLiveSsfivScene::FocusChoose() {
    if (!m_overlayShown && !m_signedUp &&
        !AnyVisible({kSigningUpView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView}))
        return SendSignUp();
    const View view = VisibleView();
    if (m_overlayShown && view == kNoView && !CommentViewsVisible()) {
        engine::ui::Button* const focused = FocusedLeftButton();
        if (!focused) return SetFocusButton(m_leftButtons[1]);
        if (focused == m_leftButtons[0]) return OpenNicknameView(true);
        if (focused == m_leftButtons[1]) {
            if (m_signedUp) TouchSignUp();
            else if (!AnyVisible({kSigningUpView, kSignUpOkView, kSignUpFailedView})) SendSignUp();
            SendEvent("joinqueue");
            return;
        }
        if (focused == m_leftButtons[2]) return OpenOnStage();
        if (focused == m_leftButtons[3]) return OpenRecords(true);
        if (focused == m_leftButtons[4]) return OpenRules();
        if (focused == m_leftButtons[5]) return OpenComments(true);
        return OpenExit();
    }
    if (view != kNoView) return ChooseInView(view);
    if (CommentViewsVisible()) PassCommentKey(4);
}

void CArenaLiveSsfivScene::ChooseInView(View view) {
    engine::ui::Button* const* left = m_leftButtons;
    switch (view) {
        case kNicknameView:
            if (m_nicknameYes->isFocused()) SubmitNickname(true);
            else if (m_nicknameNo->isFocused()) CloseFocusing(left[0]);
            break;
        case kSignUpOkView:
        case kSignUpFailedView:
        case kSignUpDisabledView: CloseFocusing(left[1]); break;
        case kSignOutView:
            if (m_signOutYes->isFocused()) SignOutConfirmed(true);
            else if (m_signOutNo->isFocused()) CloseFocusing(left[1]);
            break;
        case kOnStageView:
            if (m_upP1->isFocused()) Support(1);
            else if (m_upP2->isFocused()) Support(2);
            break;
        case kSupportOkView:
        case kSupportFailedView: CloseFocusing(left[2]); break;
        case kRecordsView:
            if (m_recordsYes->isFocused()) {
                CloseFocusing(left[3]);
            } else {
                const bool win = !m_comboRankTab->isFocused();
                SelectRecordsTab(win);
                LoadRecords(win);
            }
            break;
        case kRulesView: CloseFocusing(left[4]); break;
        case kExitView:
            // Leaving happens on the key's release, so that it does not reach the next screen.
            if (m_exitNo->isFocused()) CloseFocusing(left[6]);
            break;
        default: break;  // nickname invalid, signing up, supporting
    }
}

// --- Keys -----------------------------------------------------------------------------------------

void CArenaLiveSsfivScene::OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    RestartArenaLiveSsfivTimer();
    if (m_leaving || m_battleStarting || !m_root) return;
    using K = engine::EventKeyboard::KeyCode;
    const int key = int(keyCode);
    if (key == int(K::KEY_ENTER)) return FocusChoose();
    if (!m_overlayShown) {
        if (!WakeBlocked(false)) ShowOverlay();
        return;
    }
    switch (key) {
        case int(K::KEY_BACK):
            if (AnyVisible({kNicknameView, kNicknameInvalidView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView,
                            kSignOutView, kOnStageView, kRecordsView, kRulesView, kExitView}))
                return;
            if (CommentViewsVisible()) return PassCommentKey(5);
            return HideOverlay(Trigger::BackKey);
        case int(K::KEY_LEFT_ARROW): return FocusMoveLeft();
        case int(K::KEY_RIGHT_ARROW): return FocusMoveRight();
        case int(K::KEY_UP_ARROW): return FocusMoveUp();
        case int(K::KEY_DOWN_ARROW): return FocusMoveDown();
        default: return;
    }
}

void CArenaLiveSsfivScene::OnKeyUp(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    RestartArenaLiveSsfivTimer();
    if (m_leaving || m_battleStarting || !m_root) return;
    if (int(keyCode) == int(engine::EventKeyboard::KeyCode::KEY_ENTER) && IsVisible(kExitView) && m_exitYes->isFocused())
        Leave();
}

void CArenaLiveSsfivScene::OnGameControllerKeyDown(engine::Controller*, int keyCode, engine::Event*) {
    RestartArenaLiveSsfivTimer();
    if (m_leaving || m_battleStarting || !m_root) return;
    using C = engine::Controller::Key;
    if (keyCode == C::BUTTON_A) return FocusChoose();
    if (!m_overlayShown) {
        if (keyCode == C::BUTTON_B && AnyVisible({kSignUpOkView, kSignUpFailedView})) return CloseViews();
        if (!WakeBlocked(true)) ShowOverlay();
        return;
    }
    switch (keyCode) {
        case C::BUTTON_B:
            if (AnyVisible({kNicknameView, kSignUpOkView, kSignUpFailedView, kSignOutView, kRecordsView, kRulesView,
                            kExitView}))
                return;
            if (IsVisible(kOnStageView)) return CloseFocusing(m_leftButtons[2]);
            if (CommentViewsVisible()) return PassCommentKey(5);
            return HideOverlay(Trigger::PadB);
        case C::BUTTON_DPAD_UP: return FocusMoveUp();
        case C::BUTTON_DPAD_DOWN: return FocusMoveDown();
        case C::BUTTON_DPAD_LEFT: return FocusMoveLeft();
        case C::BUTTON_DPAD_RIGHT: return FocusMoveRight();
        default: return;
    }
}

void CArenaLiveSsfivScene::OnGameControllerKeyUp(engine::Controller*, int keyCode, engine::Event*) {
    RestartArenaLiveSsfivTimer();
    if (m_leaving || m_battleStarting || !m_root) return;
    if (keyCode == engine::Controller::Key::BUTTON_A && IsVisible(kExitView) && m_exitYes->isFocused()) Leave();
}

void CArenaLiveSsfivScene::OnGameControllerKeyRepeat(engine::Controller*, int, engine::Event*) {
    RestartArenaLiveSsfivTimer();
}

void CArenaLiveSsfivScene::OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event*) {
    if (!m_leaving && !m_battleStarting && m_root) {
        const float v = browse::AxisValue(controller, axisCode) / browse::kStickFullScale;
        using C = engine::Controller::Key;
        if (axisCode == C::JOYSTICK_LEFT_X) {
            if (v >= browse::kStickThreshold) FocusMoveRight();
            else if (v <= -browse::kStickThreshold) FocusMoveLeft();
        } else if (axisCode == C::JOYSTICK_LEFT_Y) {
            if (v >= browse::kStickThreshold) FocusMoveUp();
            else if (v <= -browse::kStickThreshold) FocusMoveDown();
        }
    }
    RestartArenaLiveSsfivTimer();
}

// --- Actions --------------------------------------------------------------------------------------

void CArenaLiveSsfivScene::OpenNicknameView(bool byKey) {
    OpenView(kNicknameView);
    m_nicknameBgNormal->setVisible(true);
    m_nicknameBgFocus->setVisible(false);
    m_nicknameField->setString(CUser::GetInstance()->GetUserNickName());
    m_nicknameField->setFocused(false);
    if (!byKey) {
        m_nicknameField->setContentSize(engine::Size(350, 26));
        m_nicknameField->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
    }
    Plain({m_nicknameYes});
    Focus(m_nicknameNo);
}

void CArenaLiveSsfivScene::SubmitNickname(bool byKey) {
    std::string text = m_nicknameField->getString().substr(0, 259);
    if (byKey) text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (text.empty()) {
        ReleaseTextField();
        Plain({m_nicknameYes, m_nicknameNo});
        ShowView(kNicknameInvalidView);
        scheduleOnce([this, byKey](float) { ReopenNicknameView(!byKey); }, 2.0f, kNicknameInvalidTimer);
        return;
    }
    CUser::GetInstance()->SetUserNickName(text.c_str());
    m_ownNickname->setString(text);
    CloseFocusing(m_leftButtons[0]);
}

void CArenaLiveSsfivScene::ReopenNicknameView(bool afterTouch) {
    ShowView(kNicknameView);
    m_nicknameBgNormal->setVisible(false);
    m_nicknameBgFocus->setVisible(true);
    m_nicknameField->setString(CUser::GetInstance()->GetUserNickName());
    m_nicknameField->setFocused(true);
    m_nicknameField->attachWithIME();
    Plain({m_nicknameYes, m_nicknameNo});
    if (afterTouch) m_nicknameField->setContentSize(engine::Size(350, 26));
}

void CArenaLiveSsfivScene::TouchSignUp() {
    if (m_signedUp) {
        CloseViews();
        SetFocusButton(nullptr);
        m_views[kSignOutView]->setVisible(true);  // where it stands: not re-placed
        Plain({m_signOutYes});
        Focus(m_signOutNo);
        return;
    }
    OpenView(kSignUpDisabledView);
    Focus(m_signUpDisabledYes);
}

void CArenaLiveSsfivScene::SendSignUp() {
    SetFocusButton(nullptr);
    ShowView(kSigningUpView);
    if (engine::ui::Widget* spinner = Widget(m_views[kSigningUpView], "image_arenalivessfiv_signuping_loadingbg")) {
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 360)));
    }
    CUser::GetInstance()->JoinQueue();
}

void CArenaLiveSsfivScene::SignOutConfirmed(bool byKey) {
    if (!byKey) {
        CUser::GetInstance()->LeaveQueue();
        CloseFocusing(m_leftButtons[1]);
        SendEvent("leavequeue");
        return;
    }
    if (m_signedUp) {
        CUser::GetInstance()->LeaveQueue();
        SetSignUpPictures(false);
        SetFocusButton(m_leftButtons[1]);
        SendEvent("leavequeue");
    }
    CloseViews();
}

void CArenaLiveSsfivScene::SetSignUpPictures(bool signedUp) {
    if (signedUp)
        m_leftButtons[1]->loadTextures("general/img/arenalivssfiv_left_signoutnormal.png",
                                       "general/img/arenalivessfiv_left_signoutfocus.png", "");
    else
        m_leftButtons[1]->loadTextures("general/img/arenalivessfiv_left_signupnormal.png",
                                       "general/img/arenalivessfiv_left_signupfocus.png", "");
}

void CArenaLiveSsfivScene::OpenOnStage() {
    OpenView(kOnStageView);
    if (std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo)) FillOnStage(*arena);
    Plain({m_upP2});
    Focus(m_upP1);
}

void CArenaLiveSsfivScene::Support(int player) {
    ShowView(kSupportingView);
    if (engine::ui::Widget* spinner = Widget(m_views[kSupportingView], "image_arenalivessfiv_uping_loadingbg")) {
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 360)));
    }
    CUser::GetInstance()->UpPlayer(player);
    SendEvent(player == 1 ? "up1" : "up2");
}

void CArenaLiveSsfivScene::OpenRecords(bool byKey) {
    OpenView(kRecordsView);
    m_winRankTab->setFocused(false);
    m_winRankTab->setHighlighted(true);
    SetTabTitle(m_winRankTab, !byKey);
    Plain({m_comboRankTab});
    SetTabTitle(m_comboRankTab, false);
    Focus(m_recordsYes);
    LoadRecords(true);
}

void CArenaLiveSsfivScene::LoadRecords(bool winRank) {
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    engine::ui::Widget* content = Widget(m_views[kRecordsView], "panel_arenalivessfiv_records_content");
    engine::ui::Widget* rows = Widget(content, "panel_arenalivessfiv_records_content_content");
    if (!rows) return;
    rows->ignoreContentAdaptWithSize(false);
    rows->setContentSize(engine::Size(560, 260));
    const std::string prefix = "panel_arenalivessfiv_records_content_content_";
    const int existing = int(rows->getChildrenCount());
    for (int j = existing; j < kRecordRows; ++j) {
        auto* row = engine::ui::Layout::create();
        row->setName(prefix + std::to_string(j));
        row->setContentSize(engine::Size(560, 26));
        const std::pair<const char*, engine::TextHAlignment> parts[] = {{"_nickname", engine::TextHAlignment::LEFT},
                                                                        {"_number", engine::TextHAlignment::RIGHT}};
        for (const auto& part : parts) {
            auto* text = engine::ui::Text::create();
            text->setName("text_arenalivessfiv_records_content_content_" + std::to_string(j) + part.first);
            text->setContentSize(engine::Size(260, 26));
            text->setTextHorizontalAlignment(part.second);
            text->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
            text->setFontSize(22);
            text->setPosition(Vec2(part.second == engine::TextHAlignment::LEFT ? 140 : 420, 13));
            row->addChild(text);
        }
        rows->addChild(row);
    }
    for (int j = existing - 1; j >= kRecordRows; --j)
        if (engine::Node* extra = Helper::seekNodeByName(rows, prefix + std::to_string(j))) extra->removeFromParent();
    for (int j = 0; j < kRecordRows; ++j) {
        engine::Node* row = Helper::seekNodeByName(rows, prefix + std::to_string(j));
        if (!row) continue;
        row->setPosition(Vec2(0, float((10 - j) * 24)));
        const std::string base = "text_arenalivessfiv_records_content_content_" + std::to_string(j);
        engine::ui::Text* name = Text(row, base + "_nickname");
        engine::ui::Text* number = Text(row, base + "_number");
        if (!name || !number) continue;
        const user_t* entry = game ? &(winRank ? game->winrank : game->comborank)[j] : nullptr;
        name->setString(entry ? entry->accountname : "");
        number->setString(Num(entry ? (winRank ? entry->totalwins : entry->maxcombo) : 0));
        for (engine::ui::Text* t : {name, number}) {
            t->setContentSize(engine::Size(260, 26));
            t->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
        }
        name->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
        number->setTextHorizontalAlignment(engine::TextHAlignment::RIGHT);
    }
}

void CArenaLiveSsfivScene::OpenRules() {
    OpenView(kRulesView);
    Focus(m_rulesYes);
}

void CArenaLiveSsfivScene::OpenExit() {
    OpenView(kExitView);
    Plain({m_exitYes});
    Focus(m_exitNo);
}

void CArenaLiveSsfivScene::Leave() {
    if (m_leaving) return;
    UnRegEventListener();
    CUser::GetInstance()->SetUserArenaId(-1);
    CloseViews();
    SetFocusButton(m_leftButtons[6]);
    engine::Scene* list = browse::CreateScreen(kArenaListScreen);
    if (!list) return;
    m_leaving = true;
    engine::Director::getInstance()->replaceScene(list);
}

void CArenaLiveSsfivScene::SendEvent(const char* label) {
    auto* hit = new GoogleAnalytics::EventHit();
    hit->SetEventParam("player", "click", label, 0);
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
}

// --- Live-server answers --------------------------------------------------------------------------

void CArenaLiveSsfivScene::RegEventListener() {
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    const std::pair<const char*, void (CArenaLiveSsfivScene::*)(void*)> handlers[] = {
        {"joinqueue_ok", &CArenaLiveSsfivScene::OnJoinQueueOk},
        {"joinqueue_failed", &CArenaLiveSsfivScene::OnJoinQueueFailed},
        {"leavequeue_ok", &CArenaLiveSsfivScene::OnLeaveQueueOk},
        {"leavequeue_failed", &CArenaLiveSsfivScene::OnLeaveQueueFailed},
        {"upplayer_ok", &CArenaLiveSsfivScene::OnUpPlayerOk},
        {"upplayer_failed", &CArenaLiveSsfivScene::OnUpPlayerFailed},
        {"upplayer_update", &CArenaLiveSsfivScene::OnUpPlayerUpdate},
        {"comment_ok", &CArenaLiveSsfivScene::OnCommentOk},
        {"comment_failed", &CArenaLiveSsfivScene::OnCommentFailed},
        {"comment_update", &CArenaLiveSsfivScene::OnCommentUpdate},
        {"arenainfo_update", &CArenaLiveSsfivScene::OnArenaInfoUpdate},
        {"battleresult_update", &CArenaLiveSsfivScene::OnBattleResultUpdate},
    };
    for (const auto& h : handlers) {
        auto method = h.second;
        d->addCustomEventListener(h.first, [this, method](engine::EventCustom* e) { (this->*method)(e->getUserData()); });
    }
    d->addCustomEventListener("saysthbutton", [this](engine::EventCustom*) { SetFocusButton(m_leftButtons[5]); });
}

void CArenaLiveSsfivScene::UnRegEventListener() {
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {"joinqueue_ok", "joinqueue_failed", "leavequeue_ok", "leavequeue_failed", "upplayer_ok",
                             "upplayer_failed", "upplayer_update", "comment_ok", "comment_failed", "comment_update",
                             "arenainfo_update", "battleresult_update", "saysthbutton"})
        d->removeCustomEventListeners(name);
}

namespace {

std::string ResultText(void* payload) {
    const auto* result = static_cast<const Ostrel::als_result_t*>(payload);
    return result ? result->text : std::string();
}

void SetContent(engine::Node* view, const char* name, const std::string& text) {
    if (auto* field = dynamic_cast<engine::ui::TextField*>(Helper::seekWidgetByName(view, name))) {
        field->setContentSize(engine::Size(400, 100));
        field->setString(text);
    }
}

}  // namespace

void CArenaLiveSsfivScene::OnJoinQueueOk(void*) {
    m_signedUp = true;
    m_topPanel->stopAllActions();
    m_topPanel->setVisible(false);
    SetSignUpPictures(true);
    SetFocusButton(nullptr);
    ShowView(kSignUpOkView);
    Focus(m_signUpOkYes);
    SendEvent("joinqueue");
}

void CArenaLiveSsfivScene::OnJoinQueueFailed(void* payload) {
    SetContent(m_views[kSignUpFailedView], "textfield_arenalivessfiv_signupfailed_content", ResultText(payload));
    SetFocusButton(nullptr);
    ShowView(kSignUpFailedView);
    Focus(m_signUpFailedYes);
}

void CArenaLiveSsfivScene::OnLeaveQueueOk(void*) {
    m_signedUp = false;
    SetSignUpPictures(false);
    CloseFocusing(m_leftButtons[1]);
}

void CArenaLiveSsfivScene::OnLeaveQueueFailed(void*) {}

void CArenaLiveSsfivScene::OnUpPlayerOk(void* payload) {
    ShowView(kSupportOkView);
    SetContent(m_views[kSupportOkView], "textfield_arenalivessfiv_upok_content", ResultText(payload));
    Focus(m_upOkYes);
}

void CArenaLiveSsfivScene::OnUpPlayerFailed(void* payload) {
    ShowView(kSupportFailedView);
    SetContent(m_views[kSupportFailedView], "textfield_arenalivessfiv_upfailed_content", ResultText(payload));
    Focus(m_upFailedYes);
}

// The fighter panels follow "arenainfo_update".
void CArenaLiveSsfivScene::OnUpPlayerUpdate(void*) {}
void CArenaLiveSsfivScene::OnCommentOk(void*) {}
void CArenaLiveSsfivScene::OnCommentFailed(void*) {}
void CArenaLiveSsfivScene::OnBattleResultUpdate(void*) {}

// --- Comments -------------------------------------------------------------------------------------
// The quick-comment list, its input view and the strip are the comment widgets shared with the
// battle screen; until they are built into the screen the live screen has no comment views.

bool CArenaLiveSsfivScene::CommentViewsVisible() const { return false; }
void CArenaLiveSsfivScene::HideCommentViews() {}
void CArenaLiveSsfivScene::PassCommentKey(int) {}
void CArenaLiveSsfivScene::OpenComments(bool) { SetFocusButton(nullptr); CloseViews(); }
void CArenaLiveSsfivScene::OnCommentUpdate(void*) {}
