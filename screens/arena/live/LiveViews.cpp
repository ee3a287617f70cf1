// The live screen's dialog views and focus: the table of views, the focus edges of the left panel
// and of every view as one table (an edge moves the focus, or runs one of the named steps of the
// nickname and records views), and the operations that show views and move the focus.
#include <initializer_list>

#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "SpitslotView.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/TextField.h"

using kit::FocusAction;
using S = CArenaLiveSsfivScene;
using engine::Vec2;

namespace live {

namespace {
const engine::Vec2 kWide(240, 110);      // on-stage, records, rules
const engine::Vec2 kSmall(320, 220);     // the waiting views and nickname-invalid
const engine::Vec2 kStandard(320, 160);  // the others

}  // namespace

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

}  // namespace live

using namespace live;

// What an edge does besides moving the focus to its target.
enum class live::FocusStep : int {
    Move,              // to the edge's target
    FocusField,        // the nickname field takes the focus and the keyboard
    FieldToYes,        // the field released, yes focused
    FieldToNo,         // the field released, no focused
    FieldFromNowhere,  // the field focused, yes and no plain, the backgrounds unchanged
    ShowWinRank,       // the win-rank tab selected, its list loaded
    ShowComboRank,     // the combo-rank tab selected, its list loaded
    WinTabToYes,       // yes focused, the win-rank tab keeps its look
    ComboTabToYes,     // yes focused, the combo-rank tab keeps its look
    YesToComboTab,     // only the focus moves: the combo-rank title turns green, the list stays
    ComboTabRightToYes,
};

namespace {

using Step = live::FocusStep;

// One focus edge of a view: from a widget ("": from none focused) by a move, to a widget or a step.
struct EdgeRow {
    S::View view;
    const char* from;
    FocusAction move;
    const char* to;
    Step step;
};

constexpr FocusAction kUp = FocusAction::Up, kDown = FocusAction::Down, kLeft = FocusAction::Left,
                      kRight = FocusAction::Right;

// In each view the rows are asked in this order.
const EdgeRow kEdges[] = {
    {S::kNicknameView, kNickYes, kUp, "", Step::FocusField},
    {S::kNicknameView, kNickNo, kUp, "", Step::FocusField},
    {S::kNicknameView, "", kUp, "", Step::FieldToYes},
    {S::kNicknameView, kField, kDown, "", Step::FieldToYes},
    {S::kNicknameView, "", kDown, "", Step::FieldFromNowhere},
    {S::kNicknameView, kNickNo, kLeft, "", Step::FieldToYes},
    {S::kNicknameView, kField, kLeft, "", Step::FieldToYes},
    {S::kNicknameView, "", kLeft, kNickNo, Step::Move},
    {S::kNicknameView, kNickYes, kRight, "", Step::FieldToNo},
    {S::kNicknameView, kField, kRight, "", Step::FieldToNo},
    {S::kNicknameView, "", kRight, kNickYes, Step::Move},

    {S::kSignUpOkView, "", kUp, kSignUpOkYes, Step::Move},
    {S::kSignUpOkView, "", kDown, kSignUpOkYes, Step::Move},
    {S::kSignUpOkView, "", kLeft, kSignUpOkYes, Step::Move},
    {S::kSignUpOkView, "", kRight, kSignUpOkYes, Step::Move},

    {S::kSignUpFailedView, "", kUp, kSignUpFailedYes, Step::Move},
    {S::kSignUpFailedView, "", kDown, kSignUpFailedYes, Step::Move},
    {S::kSignUpFailedView, "", kLeft, kSignUpFailedYes, Step::Move},
    {S::kSignUpFailedView, "", kRight, kSignUpFailedYes, Step::Move},

    // Two buttons side by side: with one focused, Left and Right move between them.
    {S::kSignOutView, "", kUp, kSignOutYes, Step::Move},
    {S::kSignOutView, "", kDown, kSignOutYes, Step::Move},
    {S::kSignOutView, "", kLeft, kSignOutNo, Step::Move},
    {S::kSignOutView, "", kRight, kSignOutNo, Step::Move},
    {S::kSignOutView, kSignOutNo, kLeft, kSignOutYes, Step::Move},
    {S::kSignOutView, kSignOutYes, kRight, kSignOutNo, Step::Move},

    {S::kOnStageView, "", kUp, kUpP1, Step::Move},
    {S::kOnStageView, "", kDown, kUpP1, Step::Move},
    {S::kOnStageView, "", kLeft, kUpP2, Step::Move},
    {S::kOnStageView, "", kRight, kUpP1, Step::Move},
    {S::kOnStageView, kUpP2, kLeft, kUpP1, Step::Move},
    {S::kOnStageView, kUpP1, kRight, kUpP2, Step::Move},

    {S::kRecordsView, kRecordsYes, kUp, "", Step::ShowComboRank},
    {S::kRecordsView, "", kUp, kRecordsYes, Step::Move},
    {S::kRecordsView, kWinTab, kDown, "", Step::WinTabToYes},
    {S::kRecordsView, kComboTab, kDown, "", Step::ComboTabToYes},
    {S::kRecordsView, "", kDown, kWinTab, Step::Move},
    {S::kRecordsView, kComboTab, kLeft, "", Step::ShowWinRank},
    {S::kRecordsView, kRecordsYes, kLeft, "", Step::YesToComboTab},
    {S::kRecordsView, "", kLeft, kRecordsYes, Step::Move},
    {S::kRecordsView, kWinTab, kRight, "", Step::ShowComboRank},
    {S::kRecordsView, kComboTab, kRight, "", Step::ComboTabRightToYes},
    {S::kRecordsView, "", kRight, kWinTab, Step::Move},

    {S::kRulesView, "", kUp, kRulesYes, Step::Move},
    {S::kRulesView, "", kDown, kRulesYes, Step::Move},
    {S::kRulesView, "", kLeft, kRulesYes, Step::Move},
    {S::kRulesView, "", kRight, kRulesYes, Step::Move},

    {S::kExitView, "", kUp, kExitYes, Step::Move},
    {S::kExitView, "", kDown, kExitYes, Step::Move},
    {S::kExitView, "", kLeft, kExitNo, Step::Move},
    {S::kExitView, "", kRight, kExitYes, Step::Move},
    {S::kExitView, kExitNo, kLeft, kExitYes, Step::Move},
    {S::kExitView, kExitYes, kRight, kExitNo, Step::Move},
};

// The left panel's buttons, top to bottom.
const char* const kLeftButtons[7] = {"button_arenalivessfiv_left_nickname", "button_arenalivessfiv_left_signup",
                                     "button_arenalivessfiv_left_onstage",  "button_arenalivessfiv_left_records",
                                     "button_arenalivessfiv_left_rules",    "button_arenalivessfiv_left_saysth",
                                     "button_arenalivessfiv_left_exit"};

}  // namespace

bool CArenaLiveSsfivScene::BuildFocus() {
    // The column: from none focused every move leads to the top; Up and Down step, without wrapping.
    std::vector<kit::FocusEdge> column;
    for (FocusAction m : {kUp, kDown, kLeft, kRight}) column.push_back({"", m, kLeftButtons[0]});
    for (int i = 0; i + 1 < 7; ++i) {
        column.push_back({kLeftButtons[i + 1], kUp, kLeftButtons[i]});
        column.push_back({kLeftButtons[i], kDown, kLeftButtons[i + 1]});
    }
    if (!m_leftTable.Build(m_leftPanel, column, std::vector<std::string>(kLeftButtons, kLeftButtons + 7))) return false;
    for (int i = 0; i < 7; ++i) m_leftButtons[i] = dynamic_cast<engine::ui::Button*>(m_leftTable.Get(kLeftButtons[i]));
    m_focus.SetScreenTable(&m_leftTable);

    auto Edge = [this](const EdgeRow& e) -> kit::FocusEdge {
        if (e.step == Step::Move) return {e.from, e.move, e.to};
        const Step step = e.step;
        return {e.from, e.move, "", [this, step] { RunFocusStep(step); }};
    };
    std::vector<kit::DialogView> rows;
    for (int v = 0; v < kViewCount; ++v) {
        kit::DialogView row;
        row.name = kViewRows[v].name;
        row.layout = kViewRows[v].file;
        row.buttons = kViewRows[v].widgets;
        for (const EdgeRow& e : kEdges)
            if (e.view == v) row.edges.push_back(Edge(e));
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

void CArenaLiveSsfivScene::RunFocusStep(live::FocusStep step) {
    switch (step) {
        case Step::Move: break;
        case Step::FocusField: FocusTextField(); break;
        case Step::FieldToYes: NicknameToButton(m_nicknameYes); break;
        case Step::FieldToNo: NicknameToButton(m_nicknameNo); break;
        case Step::FieldFromNowhere:
            Plain({m_nicknameYes, m_nicknameNo});
            m_nicknameField->setFocused(true);
            break;
        case Step::ShowWinRank:
            SelectRecordsTab(true);
            LoadRecords(true);
            break;
        case Step::ShowComboRank:
            SelectRecordsTab(false);
            LoadRecords(false);
            break;
        case Step::WinTabToYes: RecordsTabDownToYes(m_winRankTab); break;
        case Step::ComboTabToYes: RecordsTabDownToYes(m_comboRankTab); break;
        case Step::YesToComboTab:
            Plain({m_recordsYes, m_winRankTab});
            SetTabTitle(m_winRankTab, false);
            Focus(m_comboRankTab);
            SetTabTitle(m_comboRankTab, true);
            break;
        case Step::ComboTabRightToYes:
            Plain({m_winRankTab});
            SetTabTitle(m_winRankTab, false);
            m_comboRankTab->setFocused(false);
            SetTabTitle(m_comboRankTab, false);
            Focus(m_recordsYes);
            break;
    }
}

// --- Showing views ----------------------------------------------------------------------------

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

// --- Moving the focus -------------------------------------------------------------------------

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
