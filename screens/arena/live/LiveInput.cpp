// The live screen's keys, pad buttons and sticks, and the choice of the focused item (Enter or A)
// in the left panel or in the open view.
#include "ArenaLiveSsfivScene.h"
#include "LiveNames.h"
#include "KeyMap.h"
#include "base/Director.h"
#include "ui/Button.h"

using kit::FocusAction;
using namespace live;

// Turns keys, pad buttons and sticks into focus moves, choices and the showing or hiding of the
// overlay. Enter and A come here whether or not the overlay is shown; other input first wakes a
// hidden overlay and is otherwise used up. A choice goes to the open view, else to the focused
// left button, else to the comment views. The handlers ignore input while the screen is leaving,
// the battle is starting or there is no root.
void CArenaLiveSsfivScene::FocusChoose() {
    // With the overlay hidden, one press signs up directly. The four sign-up views are excepted so
    // that the press reaches ChooseInView: it closes a result, and during kSigningUpView it does
    // nothing, so no second request goes out.
    if (!m_overlayShown && !m_signedUp &&
        !AnyVisible({kSigningUpView, kSignUpOkView, kSignUpFailedView, kSignUpDisabledView}))
        return SendSignUp();
    const View view = VisibleView();
    if (m_overlayShown && view == kNoView && !CommentViewsVisible()) {
        engine::ui::Button* const focused = FocusedLeftButton();
        // Without a focused button the press only sets the focus; the next press chooses.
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
    // An open view takes the press before the comment views do.
    if (view != kNoView) return ChooseInView(view);
    if (CommentViewsVisible()) PassCommentKey(4);
}

// Acts on the button focused in the view. Closing a view gives the focus back to the left button
// it belongs to, for example index 3 for the records and 6 for the exit, so these indexes must
// match the order used in FocusChoose.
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
                // Any focus other than the combo tab counts as the win tab. The same flag goes to
                // both calls, so the marked tab and the loaded list agree.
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
    // BackSpace is Back too, unless a text field takes the typing (there it deletes).
    const bool backSpace = keyCode == K::KEY_BACKSPACE && !engine::Director::getInstance()->isTextInputActive();
    const int key = backSpace ? int(K::KEY_BACK) : int(keyCode);
    // Tested before the overlay check because FocusChoose handles the hidden overlay itself;
    // further down, Enter would only wake it.
    if (key == int(K::KEY_ENTER)) return FocusChoose();
    if (!m_overlayShown) {
        // The waking key does nothing else: a first Left shows the overlay, a second one moves the
        // focus.
        if (!WakeBlocked(false)) ShowOverlay();
        return;
    }
    switch (key) {
        case int(K::KEY_BACK):
            // While one of these views is open, Back leaves both the view and the overlay as they
            // are here.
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
    // The view is checked as well as the focus, so an Enter released elsewhere on the screen does
    // not leave.
    if (int(keyCode) == int(engine::EventKeyboard::KeyCode::KEY_ENTER) && IsVisible(kExitView) && m_exitYes->isFocused())
        Leave();
}

void CArenaLiveSsfivScene::OnGameControllerKeyDown(engine::Controller*, int keyCode, engine::Event*) {
    if (m_leaving || m_battleStarting || !m_root) return;
    using C = engine::Controller::Key;
    if (keyCode == C::BUTTON_A) return FocusChoose();
    if (!m_overlayShown) {
        // Comes before WakeBlocked, which reports these same two views as blocking. B closes the
        // result and the overlay stays hidden.
        if (keyCode == C::BUTTON_B && AnyVisible({kSignUpOkView, kSignUpFailedView})) return CloseViews();
        if (!WakeBlocked(true)) ShowOverlay();
        return;
    }
    switch (keyCode) {
        case C::BUTTON_B:
            if (AnyVisible({kNicknameView, kSignUpOkView, kSignUpFailedView, kSignOutView, kRecordsView, kRulesView,
                            kExitView}))
                return;
            // Both buttons of this view send support in ChooseInView, so B is the pad's way to
            // close it without choosing.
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
        // Scaled to a fraction of full deflection, so half way gives 0.5 or -0.5. Values between
        // the two thresholds move nothing, and positive means right or up.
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
