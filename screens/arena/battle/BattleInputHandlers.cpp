// The battle screen's input: while playing, every key, pad button, stick and trigger goes to the
// game as the whole pad state; while the exit or the kicked dialog shows, it drives the dialog.
#include <cstring>

#include "ArenaBattleSsfivScene.h"
#include "BattleNames.h"
#include "KeyMap.h"
#include "Track.h"
#include "ui/Button.h"

using namespace battle;

bool CArenaBattleSsfivScene::IsUiEnabled() const { return m_views.AnyShown(); }

// Remembers the index so that ReleaseAllInput can address the pad the game heard from last.
// Keyboard input goes out as index 0.
void CArenaBattleSsfivScene::SendPad(int controllerIndex) {
    m_lastPadIndex = controllerIndex;
    SendGamePadEvent(controllerIndex, padState);
}

// While a dialog shows, key releases no longer reach the game, so a button held at that moment
// would stay pressed there; sending the empty state lets it go. The merged state and the
// per-source states are cleared together because a disconnect works from both.
void CArenaBattleSsfivScene::ReleaseAllInput() {
    CancelExitHold();
    padState = arena::GamePad{};
    m_padSources.Clear();
    SendPad(m_lastPadIndex);
}

void CArenaBattleSsfivScene::StartExitHold() {
    // A held key's repeats come through here too; the check keeps the first deadline, where
    // rescheduling would push it back each time.
    if (!isScheduled(kExitTimer)) scheduleOnce([this](float) { OpenExitView(); }, arena::kExitHoldSeconds, kExitTimer);
}

void CArenaBattleSsfivScene::CancelExitHold() {
    if (isScheduled(kExitTimer)) unschedule(kExitTimer);
}

void CArenaBattleSsfivScene::OpenExitView() {
    if (IsUiEnabled()) return;  // the kicked dialog stays in charge
    ReleaseAllInput();
    // Focus starts on No, so pressing Choose straight away only closes the dialog.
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
    // Read while the view is still up, before Hide takes it away.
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

// Answers the release of Choose. The exit dialog is normally answered by the press in FocusChoose,
// but a key already down when it opened can still be released into it; with No focused that
// changes nothing. The kicked dialog is answered only here, whatever has the focus.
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
    // A key the pad does not use ends here, without touching the sources or the exit hold.
    if (!arena::ApplyKey(&padState, code, true)) return;
    // The keyboard's share is kept apart from the merged padState, as is each controller's, for
    // working out what remains when a controller goes.
    arena::ApplyKey(m_padSources.Of(arena::PadSources::kKeyboard), code, true);
    if (arena::IsExitHoldKey(code)) StartExitHold();
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(0);
}

void CArenaBattleSsfivScene::OnKeyUp(engine::EventKeyboard::KeyCode key, engine::Event*) {
    const int code = int(key);
    if (IsUiEnabled()) {
        // Only the release of Choose matters to a dialog; other releases are dropped, as opening
        // the exit dialog has already emptied the pad state.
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
    // Without a controller object the merged state still changes and goes out as index 0, but
    // there is no device to record it under.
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
    // Read before the dialog test because both the dialog and the pad work from the raw value.
    const float raw = kit::AxisValue(controller, axis);
    if (IsUiEnabled()) return DialogInput(arena::DialogInputForAxis(axis, raw));
    const arena::GamePad before = padState;
    if (!arena::ApplyAxis(&padState, axis, raw)) return;
    if (controller) arena::ApplyAxis(m_padSources.Of(controller->getDeviceId()), axis, raw);
    // An axis event that leaves the resulting pad state the same is not sent on.
    if (std::memcmp(&before, &padState, sizeof before) != 0) SendPad(controller ? controller->getDeviceId() : 0);
}

void CArenaBattleSsfivScene::OnGameControllerDisconnected(engine::Controller* controller, engine::Event*) {
    if (!controller) return;
    const int id = controller->getDeviceId();
    const arena::GamePad before = padState;
    // The state is updated even while a dialog shows; only the sending below is held back then.
    // The copy in before is needed for both tests that follow.
    padState = m_padSources.Release(padState, id);
    // A Start let go with its pad ends the hold that opens the exit dialog.
    if ((before.wButtons & arena::padbit::kStart) && !(padState.wButtons & arena::padbit::kStart)) CancelExitHold();
    if (!IsUiEnabled() && std::memcmp(&before, &padState, sizeof before) != 0) SendPad(id);
}
