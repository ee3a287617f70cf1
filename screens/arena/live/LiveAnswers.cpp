// The live server's answers on the live screen: the events it listens to and their handlers (the
// queue, support and comment answers).
#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "Spitslot.h"
#include "ui/Helper.h"
#include "ui/TextField.h"

using engine::ui::Helper;
using namespace live;

// Turns the live server's answers into changes on the live screen. Each event is bound to a lambda
// that calls a handler of this screen. The queue handlers keep m_signedUp and the sign-up pictures
// in step with the server, then open a result view or hand the focus back. The support handlers do
// nothing once the battle sequence runs. The lambdas hold a raw this, so UnRegEventListener must
// run before the screen goes away.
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
    // Focus returns to the left button that FocusChoose opens the comments from.
    m_events.Listen(events::kSaySomethingClosed, [this] { SetFocusButton(m_leftButtons[5]); });
}

void CArenaLiveSsfivScene::UnRegEventListener() { m_events.RemoveAll(); }

namespace {

// A name that is not found, or is not a TextField, makes the cast null and the call does nothing.
// A null result writes an empty text, so the words of an earlier answer do not stay.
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
    // The blink started in HideOverlay has to stop first, since a running blink would switch the
    // panel's visibility again.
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
    // A late answer must not open a view over the start animation, which has just closed the
    // views.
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

// Kind 0 is ignored, kind 1 runs next, every other kind waits its turn.
void CArenaLiveSsfivScene::OnCommentUpdate(const Ostrel::als_comment_t* comment) {
    if (comment) Spitslot::OnComment(*comment);
}
