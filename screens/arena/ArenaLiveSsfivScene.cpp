#include "ArenaLiveSsfivScene.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "AnyImageView.h"
#include "PlaceholderHead.h"
#include "ScreenRegistry.h"
#include "Spitslot.h"
#include "SpitslotSending.h"
#include "SpitslotView.h"
#include "Track.h"
#include "User.h"
#include "VideoView.h"
#include "XMLParser.h"
#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "base/Director.h"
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
using kit::FocusAction;

namespace {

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

// The widgets the views' focus tables and handlers use.
constexpr const char* kField = "textfield_arenalivessfiv_nickname_nickname";
constexpr const char* kNickYes = "button_arenalivessfiv_nickname_yes";
constexpr const char* kNickNo = "button_arenalivessfiv_nickname_no";
constexpr const char* kSignUpOkYes = "button_arenalivessfiv_signupok_yes";
constexpr const char* kSignUpFailedYes = "button_arenalivessfiv_signupfailed_yes";
constexpr const char* kSignUpDisabledYes = "button_arenalivessfiv_signupdisable_yes";
constexpr const char* kSignOutYes = "button_arenalivessfiv_signout_yes";
constexpr const char* kSignOutNo = "button_arenalivessfiv_signout_no";
constexpr const char* kUpP1 = "button_arenalivessfiv_onstage_upp1";
constexpr const char* kUpP2 = "button_arenalivessfiv_onstage_upp2";
constexpr const char* kUpOkYes = "button_arenalivessfiv_upok_yes";
constexpr const char* kUpFailedYes = "button_arenalivessfiv_upfailed_yes";
constexpr const char* kWinTab = "button_arenalivessfiv_records_winrank";
constexpr const char* kComboTab = "button_arenalivessfiv_records_comborank";
constexpr const char* kRecordsYes = "button_arenalivessfiv_records_yes";
constexpr const char* kRulesYes = "button_arenalivessfiv_rules_yes";
constexpr const char* kExitYes = "button_arenalivessfiv_exit_yes";
constexpr const char* kExitNo = "button_arenalivessfiv_exit_no";

// The views, in the order of CArenaLiveSsfivScene::View: the name of the layout's root, the file,
// the focusable widgets and where the view stands when shown.
struct ViewRow {
    const char* name;
    const char* file;
    std::vector<std::string> widgets;
    Vec2 position;
    bool place;  // false: shown where it stands
};

const Vec2 kWide(240, 110);      // on-stage, records, rules
const Vec2 kSmall(320, 220);     // the waiting views and nickname-invalid
const Vec2 kStandard(320, 160);  // the others

const ViewRow kViewRows[CArenaLiveSsfivScene::kViewCount] = {
    {"panel_arenalivessfiv_nicknameview", "arenalivessfiv_nicknameview.csb", {kField, kNickYes, kNickNo}, kStandard, true},
    {"panel_arenalivessfiv_nicknameinvalidview", "arenalivessfiv_nicknameinvalidview.csb", {}, kSmall, true},
    {"panel_arenalivessfiv_signupingview", "arenalivessfiv_signupingview.csb", {}, kSmall, true},
    {"panel_arenalivessfiv_signupokview", "arenalivessfiv_signupokview.csb", {kSignUpOkYes}, kStandard, true},
    {"panel_arenalivessfiv_signupfailedview", "arenalivessfiv_signupfailedview.csb", {kSignUpFailedYes}, kStandard, true},
    {"panel_arenalivessfiv_signupdisable", "arenalivessfiv_signupdisable.csb", {kSignUpDisabledYes}, kStandard, true},
    {"panel_arenalivessfiv_signoutview", "arenalivessfiv_signoutview.csb", {kSignOutYes, kSignOutNo}, kStandard, false},
    {"panel_arenalivessfiv_onstageview", "arenalivessfiv_onstageview.csb", {kUpP1, kUpP2}, kWide, true},
    {"panel_arenalivessfiv_upingview", "arenalivessfiv_upingview.csb", {}, kSmall, true},
    {"panel_arenalivessfiv_upokview", "arenalivessfiv_upokview.csb", {kUpOkYes}, kStandard, true},
    {"panel_arenalivessfiv_upfailedview", "arenalivessfiv_upfailedview.csb", {kUpFailedYes}, kStandard, true},
    {"panel_arenalivessfiv_recordsview", "arenalivessfiv_recordsview.csb", {kWinTab, kComboTab, kRecordsYes}, kWide, true},
    {"panel_arenalivessfiv_rulesview", "arenalivessfiv_rulesview.csb", {kRulesYes}, kWide, true},
    {"panel_arenalivessfiv_exitview", "arenalivessfiv_exitview.csb", {kExitYes, kExitNo}, kStandard, true},
};

// Every move leads to `yes`.
std::vector<kit::FocusEdge> AllTo(const char* yes) {
    return {{"", FocusAction::Up, yes}, {"", FocusAction::Down, yes}, {"", FocusAction::Left, yes}, {"", FocusAction::Right, yes}};
}

// Two buttons side by side: with one focused, Left and Right move between them; with none, Up and
// Down lead to `vertical`, Left to `left`, Right to `right`.
std::vector<kit::FocusEdge> Pair(const char* first, const char* second, const char* vertical, const char* left,
                                 const char* right) {
    return {{"", FocusAction::Up, vertical},  {"", FocusAction::Down, vertical}, {"", FocusAction::Left, left},
            {"", FocusAction::Right, right},  {second, FocusAction::Left, first},  {first, FocusAction::Right, second}};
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
    GoogleAnalytics::SendScreenView("arenalivessfiv");
    CArenaLiveScene::onEnter();

    CVideoView* video = CVideoView::create();
    if (!video) return;
    video->setName("sprite_arenalive_video");
    video->setContentSize(engine::Size(1280, 720));
    addChild(video);
    video->setPosition(Vec2(640, 360));
    // Visible from the start: the view is transparent until its first frame, and a hidden view
    // would not draw, so its frames would wait in its queue until it was shown.
    m_pictureFlowing = engine::Node::create();
    m_pictureFlowing->setName(kPictureFlowingName);
    m_pictureFlowing->setVisible(false);
    addChild(m_pictureFlowing);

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
    // Every key, button, repeat and stick report first restarts the idle timer.
    if (!m_input.Attach(this, [this] { RestartArenaLiveSsfivTimer(); })) {
        StopLive();
        CloseViews();
        m_root = nullptr;
        return;
    }
    SetFocusButton(m_leftButtons[1]);
}

void CArenaLiveSsfivScene::onExit() {
    if (m_panels) m_panels->Stop();  // the running sweeps released, their timer stopped
    m_panels.reset();
    unschedule(kNicknameInvalidTimer);
    unschedule(kIdleTimer);
    unschedule(kReconnectTimer);
    if (IsLiving()) StopLive();
    UnRegEventListener();
    m_input.Detach();
    m_battleStart.RemoveAll();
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
    return widgets::ReplacePlaceholderHead(root, name, engine::Size(size, size), Vec2(x, y));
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
    widgets::LoadHead(m_ownHead, user->GetUserHeadUrl());
    m_ownNickname->setString(user->GetUserNickName());
    m_ownWins->setString("0");
    m_ownCoins->setString("0");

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

    // The fighter panels: their heads, masks and first texts.
    m_panels = FighterPanels::Create(this, m_root, FighterPanels::LiveRules());
    if (!m_panels) return false;

    if (!BuildFocus()) return false;
    m_battleStart.Listen(events::kBattleStart, [this] { StartBattleSequence(); });
    for (const char* p : {"p1", "p2"}) {
        const int i = p[1] - '1';
        m_onStageHeads[i] = ReplaceHead(m_views.Node(kViewRows[kOnStageView].name),
                                        std::string("image_arenalivessfiv_onstage_") + p + "_head", 60, 150, 270);
        if (!m_onStageHeads[i]) return false;
    }
    // The comment widgets: the quick list with its input in the root layout, the strip on the scene.
    spitslot::SetSender([](Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text) {
        return CUser::GetInstance()->Comment(0, type, text.c_str());
    });
    m_quickComments = SpitslotView::create();
    if (!m_quickComments) return false;
    m_quickComments->setVisible(false);
    m_root->addChild(m_quickComments, 11);
    if (!m_quickComments->createSpitslotInput(m_root)) return false;
    m_barrage = Spitslot::create();
    if (!m_barrage) return false;
    addChild(m_barrage, 12);
    AttachButtonHandlers();

    OnArenaInfoUpdate();
    RegEventListener();
    return true;
}

// The focus graphs as data: the left panel's column, and each view's table.
bool CArenaLiveSsfivScene::BuildFocus() {
    const char* const left[7] = {"button_arenalivessfiv_left_nickname", "button_arenalivessfiv_left_signup",
                                 "button_arenalivessfiv_left_onstage",  "button_arenalivessfiv_left_records",
                                 "button_arenalivessfiv_left_rules",    "button_arenalivessfiv_left_saysth",
                                 "button_arenalivessfiv_left_exit"};
    std::vector<kit::FocusEdge> column;
    for (FocusAction m : {FocusAction::Up, FocusAction::Down, FocusAction::Left, FocusAction::Right})
        column.push_back({"", m, left[0]});
    for (int i = 0; i + 1 < 7; ++i) {
        column.push_back({left[i + 1], FocusAction::Up, left[i]});
        column.push_back({left[i], FocusAction::Down, left[i + 1]});
    }
    if (!m_leftTable.Build(m_leftPanel, column, std::vector<std::string>(left, left + 7))) return false;
    for (int i = 0; i < 7; ++i) m_leftButtons[i] = dynamic_cast<engine::ui::Button*>(m_leftTable.Get(left[i]));
    m_focus.SetScreenTable(&m_leftTable);

    auto act = [this](std::function<void()> f) { return f; };
    std::vector<kit::FocusEdge> edges[kViewCount];
    edges[kNicknameView] = {
        {kNickYes, FocusAction::Up, "", act([this] { FocusTextField(); })},
        {kNickNo, FocusAction::Up, "", act([this] { FocusTextField(); })},
        {"", FocusAction::Up, "", act([this] { NicknameToButton(m_nicknameYes); })},
        {kField, FocusAction::Down, "", act([this] { NicknameToButton(m_nicknameYes); })},
        {"", FocusAction::Down, "", act([this] {
             Plain({m_nicknameYes, m_nicknameNo});
             m_nicknameField->setFocused(true);
         })},
        {kNickNo, FocusAction::Left, "", act([this] { NicknameToButton(m_nicknameYes); })},
        {kField, FocusAction::Left, "", act([this] { NicknameToButton(m_nicknameYes); })},
        {"", FocusAction::Left, kNickNo},
        {kNickYes, FocusAction::Right, "", act([this] { NicknameToButton(m_nicknameNo); })},
        {kField, FocusAction::Right, "", act([this] { NicknameToButton(m_nicknameNo); })},
        {"", FocusAction::Right, kNickYes},
    };
    edges[kSignUpOkView] = AllTo(kSignUpOkYes);
    edges[kSignUpFailedView] = AllTo(kSignUpFailedYes);
    edges[kSignOutView] = Pair(kSignOutYes, kSignOutNo, kSignOutYes, kSignOutNo, kSignOutNo);
    edges[kOnStageView] = Pair(kUpP1, kUpP2, kUpP1, kUpP2, kUpP1);
    edges[kRecordsView] = {
        {kRecordsYes, FocusAction::Up, "", act([this] {
             SelectRecordsTab(false);
             LoadRecords(false);
         })},
        {"", FocusAction::Up, kRecordsYes},
        {kWinTab, FocusAction::Down, "", act([this] { RecordsTabDownToYes(m_winRankTab); })},
        {kComboTab, FocusAction::Down, "", act([this] { RecordsTabDownToYes(m_comboRankTab); })},
        {"", FocusAction::Down, kWinTab},
        {kComboTab, FocusAction::Left, "", act([this] {
             SelectRecordsTab(true);
             LoadRecords(true);
         })},
        {kRecordsYes, FocusAction::Left, "", act([this] {
             // Only the focus moves: the combo-rank title turns green, the list stays.
             Plain({m_recordsYes, m_winRankTab});
             SetTabTitle(m_winRankTab, false);
             Focus(m_comboRankTab);
             SetTabTitle(m_comboRankTab, true);
         })},
        {"", FocusAction::Left, kRecordsYes},
        {kWinTab, FocusAction::Right, "", act([this] {
             SelectRecordsTab(false);
             LoadRecords(false);
         })},
        {kComboTab, FocusAction::Right, "", act([this] {
             Plain({m_winRankTab});
             SetTabTitle(m_winRankTab, false);
             m_comboRankTab->setFocused(false);
             SetTabTitle(m_comboRankTab, false);
             Focus(m_recordsYes);
         })},
        {"", FocusAction::Right, kWinTab},
    };
    edges[kRulesView] = AllTo(kRulesYes);
    edges[kExitView] = Pair(kExitYes, kExitNo, kExitYes, kExitNo, kExitYes);

    std::vector<kit::DialogView> rows;
    for (int v = 0; v < kViewCount; ++v) {
        kit::DialogView row;
        row.name = kViewRows[v].name;
        row.layout = kViewRows[v].file;
        row.buttons = kViewRows[v].widgets;
        row.edges = edges[v];
        row.position = kViewRows[v].position;
        row.place = kViewRows[v].place;
        row.z = 0;
        rows.push_back(std::move(row));
    }
    if (!m_views.Build(m_root, &m_focus, std::move(rows))) return false;
    // First centred by their size; showing places them.
    for (int v = 0; v < kViewCount; ++v) {
        engine::Node* node = m_views.Node(kViewRows[v].name);
        const engine::Size size = node->getContentSize();
        node->setPosition(Vec2(640 - size.width / 2, 360 - size.height / 2));
    }

    auto button = [this](View v, const char* name) {
        return dynamic_cast<engine::ui::Button*>(m_views.Get(kViewRows[v].name, name));
    };
    m_nicknameField = dynamic_cast<engine::ui::TextField*>(m_views.Get(kViewRows[kNicknameView].name, kField));
    engine::Node* nickView = m_views.Node(kViewRows[kNicknameView].name);
    m_nicknameBgNormal = Widget(nickView, "image_arenalivessfiv_nickname_nicknamebgnormal");
    m_nicknameBgFocus = Widget(nickView, "image_arenalivessfiv_nickname_nicknamebgfocus");
    m_nicknameYes = button(kNicknameView, kNickYes);
    m_nicknameNo = button(kNicknameView, kNickNo);
    m_signUpOkYes = button(kSignUpOkView, kSignUpOkYes);
    m_signUpFailedYes = button(kSignUpFailedView, kSignUpFailedYes);
    m_signUpDisabledYes = button(kSignUpDisabledView, kSignUpDisabledYes);
    m_signOutYes = button(kSignOutView, kSignOutYes);
    m_signOutNo = button(kSignOutView, kSignOutNo);
    m_upP1 = button(kOnStageView, kUpP1);
    m_upP2 = button(kOnStageView, kUpP2);
    m_upOkYes = button(kSupportOkView, kUpOkYes);
    m_upFailedYes = button(kSupportFailedView, kUpFailedYes);
    m_winRankTab = button(kRecordsView, kWinTab);
    m_comboRankTab = button(kRecordsView, kComboTab);
    m_recordsYes = button(kRecordsView, kRecordsYes);
    m_rulesYes = button(kRulesView, kRulesYes);
    m_exitYes = button(kExitView, kExitYes);
    m_exitNo = button(kExitView, kExitNo);
    for (engine::Node* n : std::initializer_list<engine::Node*>{
             m_nicknameField, m_nicknameBgNormal, m_nicknameBgFocus, m_nicknameYes, m_nicknameNo, m_signUpOkYes,
             m_signUpFailedYes, m_signUpDisabledYes, m_signOutYes, m_signOutNo, m_upP1, m_upP2, m_upOkYes,
             m_upFailedYes, m_winRankTab, m_comboRankTab, m_recordsYes, m_rulesYes, m_exitYes, m_exitNo})
        if (!n) return false;
    // The text field takes the focus flag only; the records tabs keep their look by hand.
    m_views.Table(kViewRows[kNicknameView].name)->SetHighlight(kField, false);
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

void CArenaLiveSsfivScene::OnArenaInfoUpdate() {
    if (!m_root || m_leaving) return;
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo);
    if (!arena) return;
    if (arena->status != ARENA_STATUS_OPEN) {
        m_topPanel->stopAllActions();
        m_topPanel->setVisible(false);
    }
    m_panels->StartTimer();
    m_panels->createPlayerEffect(*arena);
    UpdateOwnPanel();
    UpdateQueue(*arena);
    if (game) UpdateChampion(*game);
    if (IsVisible(kOnStageView)) FillOnStage(*arena);
    closeArena(*arena);
}

void CArenaLiveSsfivScene::UpdateOwnPanel() {
    CUser* user = CUser::GetInstance();
    widgets::LoadHead(m_ownHead, user->GetUserHeadUrl());
    m_ownNickname->setString(user->GetUserNickName());
    user_t self{};
    m_ownWins->setString(Num(user->GetUserSelfInfo(&self) ? self.totalwins : 0));
    m_ownCoins->setString(Num(user->GetUserBuyCoin() + user->GetUserGiftCoin()));
    for (engine::ui::Text* t : {m_ownWins, m_ownCoins}) {
        t->ignoreContentAdaptWithSize(false);
        t->setContentSize(engine::Size(50, 22));
    }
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
        widgets::LoadHead(slot->head, entry.avatarurl);
        slot->nickname->setString(entry.accountname);
        slot->nickname->setTextColor(entry.accountid == self ? kGold : kWhite);
    }
}

void CArenaLiveSsfivScene::UpdateChampion(const game_t& game) {
    const user_t& champion = game.winrank[0];
    widgets::LoadHead(m_championHead, champion.avatarurl);
    m_championNickname->setString(champion.nickname);
    m_championRecords->setString(Num(champion.totalwins));
    m_championRecords->ignoreContentAdaptWithSize(false);
    m_championRecords->setContentSize(engine::Size(50, 22));
}

void CArenaLiveSsfivScene::FillOnStage(const arena_t& arena) {
    for (int i = 0; i < 2; ++i) {
        const user_t& f = arena.players[i];
        const std::string p = "text_arenalivessfiv_onstage_p" + std::to_string(i + 1) + "_";
        widgets::LoadHead(m_onStageHeads[i], f.avatarurl);
        engine::Node* view = m_views.Node(kViewRows[kOnStageView].name);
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
    if (arena.status == ARENA_STATUS_CLOSING) {
        if (m_closeTip) return;
        m_closeTip = engine::Sprite::create(kCloseTipPicture);
        if (!m_closeTip) return;
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        m_closeTip->setPosition(Vec2(visible.width / 2, visible.height - m_closeTip->getContentSize().height));
        m_closeTip->setName("sprite_arenalivessfiv_closetip");
        m_closeTip->runAction(engine::RepeatForever::create(engine::Blink::create(1, 1)));
        addChild(m_closeTip, 20);
    } else if (arena.status == ARENA_STATUS_CLOSED) {
        CUser::GetInstance()->SetUserArenaId(-1);
        if (kit::GoToScreen(kCloseScreen, kit::Slide::FromTop, this, kit::Change::Closed)) m_leaving = true;
    }
}

void CArenaLiveSsfivScene::RenderVideo(Ostrel::Video_DATA_OUT* out) {
    CArenaLiveScene::RenderVideo(out);
    ++m_framesArrived;
}

// Once a second: the tip about the picture shows after kReconnectTipSeconds without a frame and
// goes when frames flow again (the base's watchdog does the reconnecting).
void CArenaLiveSsfivScene::UpdateReconnectTip() {
    const unsigned arrived = m_framesArrived.load();
    const bool flowing = arrived != m_framesSeen;
    m_framesSeen = arrived;
    m_secondsWithoutPicture = flowing ? 0 : m_secondsWithoutPicture + 1;
    if (m_pictureFlowing) m_pictureFlowing->setVisible(flowing);
    if (m_reconnectTip) m_reconnectTip->setVisible(m_secondsWithoutPicture >= kReconnectTipSeconds && !m_battleStarting);
    // The live server's link lost (dropped, the server restarted) is repaired from here while the
    // viewer watches: otherwise the arena would stand still, and a viewer in the queue would have
    // left it without knowing. Signed up again, the viewer sees it succeed or fail.
    CUser* user = CUser::GetInstance();
    if (!m_leaving && !m_battleStarting && !user->IsLiveLinkUp()) {
        const bool rejoin = m_signedUp;
        if (user->RepairLiveLink(rejoin) && rejoin) {
            m_signedUp = false;
            SetSignUpPictures(false);
        }
    }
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
        } else if (arena && arena->status == ARENA_STATUS_OPEN) {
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
    if (std::find(hidden.begin(), hidden.end(), VisibleView()) != hidden.end()) m_views.Hide(false);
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
    if (kit::GoToScreen(kBattleScreen, kit::Slide::None, this)) {
        m_leaving = true;
        return;
    }
    // The battle screen could not be made: back to watching, rather than a screen without overlay
    // that ignores every key.
    if (engine::Node* start = m_root ? Helper::seekNodeByName(m_root, kStartNodeName) : nullptr) {
        start->stopAllActions();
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
    RestartArenaLiveSsfivTimer();
}

// --- Views and focus ------------------------------------------------------------------------------

bool CArenaLiveSsfivScene::IsVisible(View view) const {
    return view < kViewCount && m_views.IsShown(kViewRows[view].name);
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
    m_views.Hide(false);
    HideCommentViews();
    // Nothing opens over the start animation: keys are ignored then, so no view could be closed
    // (an answer that arrives after the start, such as the sign-up's, is not shown).
    if (m_battleStarting) return;
    if (view < kViewCount) m_views.Show(kViewRows[view].name, kit::DialogViews::kNoFocus);
}

void CArenaLiveSsfivScene::OpenView(View view, engine::ui::Widget* first) {
    if (m_battleStarting) return;
    SetFocusButton(nullptr);
    ShowView(view);
    if (first) Focus(first);
}

void CArenaLiveSsfivScene::SetFocusButton(engine::ui::Button* button) {
    m_leftTable.ClearAll();
    if (button) m_leftTable.FocusOn(button);
}

// Focus and highlight on one widget of the open view, plain the view's others.
void CArenaLiveSsfivScene::Focus(engine::ui::Widget* widget) {
    if (!widget) return;
    if (kit::FocusTable* table = m_focus.Modal(); table && table->Contains(widget)) table->FocusOn(widget);
    else kit::GiveFocus(widget);
}

void CArenaLiveSsfivScene::Plain(std::initializer_list<engine::ui::Widget*> widgets) {
    for (engine::ui::Widget* w : widgets) kit::ClearFocus(w);
}

void CArenaLiveSsfivScene::CloseFocusing(engine::ui::Button* button) {
    CloseViews();
    SetFocusButton(button);
}

engine::ui::Button* CArenaLiveSsfivScene::FocusedLeftButton() const {
    return dynamic_cast<engine::ui::Button*>(m_leftTable.Focused());
}

void CArenaLiveSsfivScene::FocusMoveUp() { MoveFocus(FocusAction::Up); }
void CArenaLiveSsfivScene::FocusMoveDown() { MoveFocus(FocusAction::Down); }
void CArenaLiveSsfivScene::FocusMoveLeft() { MoveFocus(FocusAction::Left); }
void CArenaLiveSsfivScene::FocusMoveRight() { MoveFocus(FocusAction::Right); }

// The open view's table, else the comment views (keys 0-3), else the left panel's.
void CArenaLiveSsfivScene::MoveFocus(FocusAction move) {
    if (VisibleView() == kNoView && CommentViewsVisible()) {
        const int code = move == FocusAction::Up ? 0 : move == FocusAction::Down ? 1 : move == FocusAction::Left ? 2 : 3;
        return PassCommentKey(code);
    }
    m_focus.Move(move);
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

void CArenaLiveSsfivScene::NicknameToButton(engine::ui::Widget* button) {
    ReleaseTextField();
    Plain({button == m_nicknameYes ? m_nicknameNo : m_nicknameYes});
    kit::GiveFocus(button);
}

void CArenaLiveSsfivScene::SetTabTitle(engine::ui::Button* tab, bool green) {
    tab->setTitleColor(green ? kTabGreen : kTabWhite);
}

void CArenaLiveSsfivScene::SelectRecordsTab(bool winRank) {
    engine::ui::Button* const chosen = winRank ? m_winRankTab : m_comboRankTab;
    engine::ui::Button* const other = winRank ? m_comboRankTab : m_winRankTab;
    Plain({other, m_recordsYes});
    SetTabTitle(other, false);
    kit::GiveFocus(chosen);
    SetTabTitle(chosen, true);
}

void CArenaLiveSsfivScene::RecordsTabDownToYes(engine::ui::Button* tab) {
    engine::ui::Button* const other = tab == m_winRankTab ? m_comboRankTab : m_winRankTab;
    tab->setFocused(false);
    Plain({other});
    SetTabTitle(m_winRankTab, false);
    SetTabTitle(m_comboRankTab, false);
    kit::GiveFocus(m_recordsYes);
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
    if (m_leaving || m_battleStarting || !m_root) return;
    if (int(keyCode) == int(engine::EventKeyboard::KeyCode::KEY_ENTER) && IsVisible(kExitView) && m_exitYes->isFocused())
        Leave();
}

void CArenaLiveSsfivScene::OnGameControllerKeyDown(engine::Controller*, int keyCode, engine::Event*) {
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
    if (m_leaving || m_battleStarting || !m_root) return;
    if (keyCode == engine::Controller::Key::BUTTON_A && IsVisible(kExitView) && m_exitYes->isFocused()) Leave();
}

// Repeats only restart the idle timer (the input hook does).
void CArenaLiveSsfivScene::OnGameControllerKeyRepeat(engine::Controller*, int, engine::Event*) {}

void CArenaLiveSsfivScene::OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event*) {
    if (!m_leaving && !m_battleStarting && m_root) {
        const float v = kit::AxisValue(controller, axisCode) / kit::kStickFullScale;
        using C = engine::Controller::Key;
        if (axisCode == C::JOYSTICK_LEFT_X) {
            if (v >= kit::kStickThreshold) FocusMoveRight();
            else if (v <= -kit::kStickThreshold) FocusMoveLeft();
        } else if (axisCode == C::JOYSTICK_LEFT_Y) {
            if (v >= kit::kStickThreshold) FocusMoveUp();
            else if (v <= -kit::kStickThreshold) FocusMoveDown();
        }
    }
}

// --- Actions --------------------------------------------------------------------------------------

void CArenaLiveSsfivScene::OpenNicknameView(bool byKey) {
    OpenView(kNicknameView, m_nicknameNo);
    m_nicknameBgNormal->setVisible(true);
    m_nicknameBgFocus->setVisible(false);
    m_nicknameField->setString(CUser::GetInstance()->GetUserNickName());
    m_nicknameField->setFocused(false);
    if (!byKey) {
        m_nicknameField->ignoreContentAdaptWithSize(false);
        m_nicknameField->setContentSize(engine::Size(350, 26));
        m_nicknameField->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
    }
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
        ShowView(kSignOutView);  // where it stands: not re-placed
        Plain({m_signOutYes});
        Focus(m_signOutNo);
        return;
    }
    OpenView(kSignUpDisabledView, m_signUpDisabledYes);
}

void CArenaLiveSsfivScene::SendSignUp() {
    SetFocusButton(nullptr);
    ShowView(kSigningUpView);
    if (engine::ui::Widget* spinner = Widget(m_views.Node(kViewRows[kSigningUpView].name), "image_arenalivessfiv_signuping_loadingbg")) {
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
    OpenView(kOnStageView, m_upP1);
    if (std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo)) FillOnStage(*arena);
}

void CArenaLiveSsfivScene::Support(int player) {
    ShowView(kSupportingView);
    if (engine::ui::Widget* spinner = Widget(m_views.Node(kViewRows[kSupportingView].name), "image_arenalivessfiv_uping_loadingbg")) {
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 360)));
    }
    CUser::GetInstance()->UpPlayer(player);
    SendEvent(player == 1 ? "up1" : "up2");
}

void CArenaLiveSsfivScene::OpenRecords(bool byKey) {
    OpenView(kRecordsView, m_recordsYes);
    m_winRankTab->setHighlighted(true);  // not focused: the look of the chosen list
    SetTabTitle(m_winRankTab, !byKey);
    SetTabTitle(m_comboRankTab, false);
    LoadRecords(true);
}

void CArenaLiveSsfivScene::LoadRecords(bool winRank) {
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    engine::ui::Widget* content = Widget(m_views.Node(kViewRows[kRecordsView].name), "panel_arenalivessfiv_records_content");
    engine::ui::Widget* rows = Widget(content, "panel_arenalivessfiv_records_content_content");
    if (!rows) return;
    rows->ignoreContentAdaptWithSize(false);  // fixed: the rows do not resize it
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
            text->ignoreContentAdaptWithSize(false);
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
            t->ignoreContentAdaptWithSize(false);
            t->setContentSize(engine::Size(260, 26));
            t->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
        }
        name->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
        number->setTextHorizontalAlignment(engine::TextHAlignment::RIGHT);
    }
}

void CArenaLiveSsfivScene::OpenRules() {
    OpenView(kRulesView, m_rulesYes);
}

void CArenaLiveSsfivScene::OpenExit() {
    OpenView(kExitView, m_exitNo);
}

void CArenaLiveSsfivScene::Leave() {
    if (m_leaving) return;
    UnRegEventListener();
    CUser::GetInstance()->SetUserArenaId(-1);
    CloseViews();
    SetFocusButton(m_leftButtons[6]);
    if (kit::GoToScreen(kArenaListScreen, kit::Slide::None, this)) m_leaving = true;
}

void CArenaLiveSsfivScene::SendEvent(const char* label) { GoogleAnalytics::SendEvent("player", "click", label, 0); }

// --- Live-server answers --------------------------------------------------------------------------

void CArenaLiveSsfivScene::RegEventListener() {
    m_events.Listen(events::kJoinQueueOk, [this] { OnJoinQueueOk(); });
    m_events.Listen(events::kJoinQueueFailed, [this](const Ostrel::als_result_t* r) { OnJoinQueueFailed(r); });
    m_events.Listen(events::kLeaveQueueOk, [this] { OnLeaveQueueOk(); });
    m_events.Listen(events::kLeaveQueueFailed, [this](const Ostrel::als_result_t* r) { OnLeaveQueueFailed(r); });
    m_events.Listen(events::kUpPlayerOk, [this](const Ostrel::als_result_t* r) { OnUpPlayerOk(r); });
    m_events.Listen(events::kUpPlayerFailed, [this](const Ostrel::als_result_t* r) { OnUpPlayerFailed(r); });
    m_events.Listen(events::kUpPlayerUpdate, [this](const Ostrel::als_support_t* s) { OnUpPlayerUpdate(s); });
    m_events.Listen(events::kCommentOk, [this] { OnCommentOk(); });
    m_events.Listen(events::kCommentFailed, [this] { OnCommentFailed(); });
    m_events.Listen(events::kCommentUpdate, [this](const Ostrel::als_comment_t* c) { OnCommentUpdate(c); });
    m_events.Listen(events::kArenaInfoUpdate, [this] { OnArenaInfoUpdate(); });
    m_events.Listen(events::kBattleResultUpdate, [this](const std::string* text) { OnBattleResultUpdate(text); });
    m_events.Listen(events::kSaySomethingClosed, [this] { SetFocusButton(m_leftButtons[5]); });
}

void CArenaLiveSsfivScene::UnRegEventListener() { m_events.RemoveAll(); }

namespace {

void SetContent(engine::Node* view, const char* name, const Ostrel::als_result_t* result) {
    if (auto* field = dynamic_cast<engine::ui::TextField*>(Helper::seekWidgetByName(view, name))) {
        field->ignoreContentAdaptWithSize(false);
        field->setContentSize(engine::Size(400, 100));
        field->setString(result ? result->text : std::string());
    }
}

}  // namespace

void CArenaLiveSsfivScene::OnJoinQueueOk() {
    m_signedUp = true;
    m_topPanel->stopAllActions();
    m_topPanel->setVisible(false);
    SetSignUpPictures(true);
    OpenView(kSignUpOkView, m_signUpOkYes);
    SendEvent("joinqueue");
}

void CArenaLiveSsfivScene::OnJoinQueueFailed(const Ostrel::als_result_t* result) {
    SetContent(m_views.Node(kViewRows[kSignUpFailedView].name), "textfield_arenalivessfiv_signupfailed_content", result);
    OpenView(kSignUpFailedView, m_signUpFailedYes);
}

void CArenaLiveSsfivScene::OnLeaveQueueOk() {
    m_signedUp = false;
    SetSignUpPictures(false);
    CloseFocusing(m_leftButtons[1]);
}

void CArenaLiveSsfivScene::OnUpPlayerOk(const Ostrel::als_result_t* result) {
    if (m_battleStarting) return;
    ShowView(kSupportOkView);
    SetContent(m_views.Node(kViewRows[kSupportOkView].name), "textfield_arenalivessfiv_upok_content", result);
    Focus(m_upOkYes);
}

void CArenaLiveSsfivScene::OnUpPlayerFailed(const Ostrel::als_result_t* result) {
    if (m_battleStarting) return;
    ShowView(kSupportFailedView);
    SetContent(m_views.Node(kViewRows[kSupportFailedView].name), "textfield_arenalivessfiv_upfailed_content", result);
    Focus(m_upFailedYes);
}

// --- Comments -------------------------------------------------------------------------------------

bool CArenaLiveSsfivScene::CommentViewsVisible() const {
    if (!m_quickComments) return false;
    SpitslotInput* input = m_quickComments->getSpitslotInput();
    return m_quickComments->isVisible() || (input && input->isVisible());
}

void CArenaLiveSsfivScene::HideCommentViews() {
    if (!m_quickComments) return;
    m_quickComments->setVisible(false);
    if (SpitslotInput* input = m_quickComments->getSpitslotInput()) input->setVisible(false);
}

// Keys 0-5 to the list when it shows, else to the input view.
void CArenaLiveSsfivScene::PassCommentKey(int code) {
    if (!m_quickComments) return;
    SpitslotInput* input = m_quickComments->getSpitslotInput();
    if (m_quickComments->isVisible()) m_quickComments->keyEvent(code);
    else if (input && input->isVisible()) input->keyEvent(code);
}

void CArenaLiveSsfivScene::OpenComments(bool byKey) {
    SetFocusButton(nullptr);
    CloseViews();
    m_quickComments->setVisible(true);
    if (byKey) m_quickComments->tableCellHighlightKeyCode();
}

// Kind 0 is ignored, kind 1 runs next, every other kind waits its turn.
void CArenaLiveSsfivScene::OnCommentUpdate(const Ostrel::als_comment_t* comment) {
    if (comment) Spitslot::OnComment(*comment);
}
