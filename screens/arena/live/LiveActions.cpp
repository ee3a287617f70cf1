// The live screen's actions, by touch and by key: the nickname, sign-up and sign-out, support, the
// records' two lists, the rules, the comments and leaving the arena.
#include <algorithm>

#include "AnyImageView.h"
#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "ScreenRegistry.h"
#include "SpitslotView.h"
#include "Track.h"
#include "2d/ActionInterval.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Layout.h"
#include "ui/Text.h"
#include "ui/TextField.h"

using engine::Vec2;
using engine::ui::Helper;
using namespace live;

// The listener runs for every phase of a touch: each may restart the timer, but only ENDED runs
// the action, so a touch that ends as cancelled does nothing. The two flags are read at touch
// time, which silences all the buttons at once when the screen is being left or a battle is
// starting.
void CArenaLiveSsfivScene::OnTouch(engine::ui::Button* button, std::function<void()> action, bool restartsTimer) {
    button->addTouchEventListener([this, action, restartsTimer](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (m_leaving || m_battleStarting) return;
        if (restartsTimer) RestartArenaLiveSsfivTimer();
        if (type == engine::ui::Widget::TouchEventType::ENDED) action();
    });
}

// m_leftButtons must already hold seven buttons. Their positions are fixed across the screen:
// SubmitNickname goes back to 0, sign-up and its pictures use 1, and Leave focuses 6. A view's
// closing button hands the focus to the left button that belongs to it.
void CArenaLiveSsfivScene::AttachButtonHandlers() {
    engine::ui::Button* const nickname = m_leftButtons[0];
    engine::ui::Button* const signUp = m_leftButtons[1];
    engine::ui::Button* const onStage = m_leftButtons[2];
    engine::ui::Button* const records = m_leftButtons[3];
    engine::ui::Button* const rules = m_leftButtons[4];
    engine::ui::Button* const exit = m_leftButtons[6];

    OnTouch(nickname, [this] { OpenNicknameView(false); });
    OnTouch(m_nicknameYes, [this] { SubmitNickname(false); });
    // The lambda copies the local button pointer, since the local is gone by the time a touch
    // arrives.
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
        // The other two buttons lose their focused look before this tab gains it, so that only one
        // of the three stands out; the combo tab mirrors this.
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
    // The false below keeps this touch from restarting the screen's timer just as the screen is
    // being left.
    OnTouch(m_exitYes, [this] {
        Leave();
        SendEvent("leavequeue");
    }, false);
    OnTouch(m_exitNo, [this, exit] { CloseFocusing(exit); });
}

// --- Actions --------------------------------------------------------------------------------------

void CArenaLiveSsfivScene::OpenNicknameView(bool byKey) {
    OpenView(kNicknameView, m_nicknameNo);
    m_nicknameBgNormal->setVisible(true);
    m_nicknameBgFocus->setVisible(false);
    // Starts from the account's nickname each time, so an edit given up with No does not come
    // back.
    m_nicknameField->setString(CUser::GetInstance()->GetUserNickName());
    m_nicknameField->setFocused(false);
    if (!byKey) {
        m_nicknameField->ignoreContentAdaptWithSize(false);
        m_nicknameField->setContentSize(engine::Size(350, 26));
        m_nicknameField->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
    }
}

// Takes at most the first 259 bytes; a shorter text stays whole. Input by key also loses its
// spaces: "a b" becomes "ab", and spaces alone count as empty and are refused.
void CArenaLiveSsfivScene::SubmitNickname(bool byKey) {
    std::string text = m_nicknameField->getString().substr(0, 259);
    if (byKey) text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (text.empty()) {
        ReleaseTextField();
        Plain({m_nicknameYes, m_nicknameNo});
        ShowView(kNicknameInvalidView);
        // The notice stands for two seconds, then the nickname view returns. The flag is inverted
        // because ReopenNicknameView asks whether a touch came before, not a key.
        scheduleOnce([this, byKey](float) { ReopenNicknameView(!byKey); }, 2.0f, kNicknameInvalidTimer);
        return;
    }
    CUser::GetInstance()->SetUserNickName(text.c_str());
    m_ownNickname->setString(text);
    CloseFocusing(m_leftButtons[0]);
}

// Puts back the account's nickname instead of the refused text and attaches the keyboard at once,
// so that typing can go on. The field has the focus here, which is why both buttons are plain.
void CArenaLiveSsfivScene::ReopenNicknameView(bool afterTouch) {
    ShowView(kNicknameView);
    m_nicknameBgNormal->setVisible(false);
    m_nicknameBgFocus->setVisible(true);
    m_nicknameField->setString(CUser::GetInstance()->GetUserNickName());
    m_nicknameField->setFocused(true);
    m_nicknameField->attachWithIME();
    Plain({m_nicknameYes, m_nicknameNo});
    // The same box that OpenNicknameView gives the field when opened by touch; after a key the
    // size is left alone.
    if (afterTouch) m_nicknameField->setContentSize(engine::Size(350, 26));
}

// Sends nothing itself. A signed-up viewer gets the sign-out question with the focus on No; anyone
// else gets the sign-up-disabled view.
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
        // Stopped first, because a second endless rotation on top of a running one would add to
        // its speed. One turn takes a second.
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 360)));
    }
    CUser::GetInstance()->JoinQueue();
}

// By touch the request goes out without looking at m_signedUp, and the pictures are not changed
// here. By key it goes out only while signed up, and the sign-up pictures return at once. Neither
// way alters m_signedUp itself.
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

// The button shows what pressing it would lead to, so being signed up loads the sign-out pair.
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
    // The view opens even when no arena record can be had; its contents then stay as they were.
    if (std::unique_ptr<arena_t> arena = Snapshot(&CUser::GetUserArenaInfo)) FillOnStage(*arena);
}

// The waiting view goes up before the request is made. For the event label, 1 gives "up1" and any
// other number "up2".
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
    // Opened by touch, the tab's title is lit as well; by key it stays unlit, since the focus lies
    // on m_recordsYes.
    SetTabTitle(m_winRankTab, !byKey);
    SetTabTitle(m_comboRankTab, false);
    LoadRecords(true);
}

// Works in three steps: adds the rows the panel lacks, removes those beyond kRecordRows, then
// fills each one from the chosen list. Running it again for the other tab reuses the rows, because
// they are found by name.
void CArenaLiveSsfivScene::LoadRecords(bool winRank) {
    std::unique_ptr<game_t> game = Snapshot(&CUser::GetUserGameInfo);
    engine::ui::Widget* content = Widget(m_views.Node(kViewRows[kRecordsView].name), "panel_arenalivessfiv_records_content");
    engine::ui::Widget* rows = Widget(content, "panel_arenalivessfiv_records_content_content");
    if (!rows) return;
    rows->ignoreContentAdaptWithSize(false);  // fixed: the rows do not resize it
    rows->setContentSize(engine::Size(560, 260));
    const std::string prefix = "panel_arenalivessfiv_records_content_content_";
    // The child count stands for the number of rows, so the panel must hold nothing else. With 3
    // rows present, the loop adds from index 3 on.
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
            // The box must stay fixed for the alignment to show: a label shrunk to its text has no
            // spare room to align in.
            text->ignoreContentAdaptWithSize(false);
            text->setContentSize(engine::Size(260, 26));
            text->setTextHorizontalAlignment(part.second);
            text->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
            text->setFontSize(22);
            // A long nickname keeps to its one row: shrunk, then cut with an ellipsis.
            if (part.second == engine::TextHAlignment::LEFT) text->setFitFloor(13);
            // With centred anchors the two 260-wide boxes span 10 to 270 and 290 to 550, side by
            // side in the 560-wide row.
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
        // Row 0 sits at 240 and each next one 24 lower, so index 10 would land on 0. Set for every
        // row, so those from the layout and those added here line up.
        row->setPosition(Vec2(0, float((10 - j) * 24)));
        const std::string base = "text_arenalivessfiv_records_content_content_" + std::to_string(j);
        engine::ui::Text* name = Text(row, base + "_nickname");
        engine::ui::Text* number = Text(row, base + "_number");
        if (!name || !number) continue;
        // Both lists must have at least kRecordRows entries, as the index is checked against
        // nothing else. Without a game record every row shows an empty name and 0.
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
    // The focus goes to No, so leaving takes a deliberate move to the other button.
    OpenView(kExitView, m_exitNo);
}

void CArenaLiveSsfivScene::Leave() {
    if (m_leaving) return;
    // Comes first, so that no arena event is handled while the screen is taking itself down.
    UnRegEventListener();
    CUser::GetInstance()->SetUserArenaId(-1);
    CloseViews();
    SetFocusButton(m_leftButtons[6]);
    // m_leaving is set only when the change of screen was accepted; after a refusal the buttons
    // still answer and Leave can be tried again.
    if (kit::GoToScreen(kArenaListScreen, kit::Slide::None, this)) m_leaving = true;
}

void CArenaLiveSsfivScene::SendEvent(const char* label) { GoogleAnalytics::SendEvent("player", "click", label, 0); }

// --- Comments -------------------------------------------------------------------------------------

bool CArenaLiveSsfivScene::CommentViewsVisible() const {
    if (!m_quickComments) return false;
    SpitslotInput* input = m_quickComments->getSpitslotInput();
    // The input view has its own visibility and can show while the list is hidden, so both are
    // asked, and HideCommentViews hides both.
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
    // The list comes first when both are visible, so a key never reaches the two together.
    if (m_quickComments->isVisible()) m_quickComments->keyEvent(code);
    else if (input && input->isVisible()) input->keyEvent(code);
}

// The left column gives up its focus and the open views close before the list appears, so it does
// not come up among them. Only opening by key also calls for the cell highlight.
void CArenaLiveSsfivScene::OpenComments(bool byKey) {
    SetFocusButton(nullptr);
    CloseViews();
    m_quickComments->setVisible(true);
    if (byKey) m_quickComments->tableCellHighlightKeyCode();
}
