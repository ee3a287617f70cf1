// The battle screen: the viewer whose turn has come plays the fight. The base runs the game
// connection, its video and sound; this screen lays the two fighter panels, the start countdown,
// the exit and kicked dialogs, the game-over animation, the exit, closing and network tips and the
// comment barrage over it, and turns keys, pad buttons, sticks and triggers into the whole
// game-pad state sent to the game. Every way out leads to a new arena live screen, or, once the
// arena has closed, to the battle close screen.
//
// Files: this header and ArenaBattleSsfivScene.cpp (building, entering, leaving, every frame, the
// game's messages); battle/BattleInputHandlers.cpp (the input and the dialogs) and
// battle/BattleArenaInfo.cpp (the panels, the exit tip and the arena closing).
//
// Threads: everything runs on the engine thread except OnPostMessage (the library's network
// thread), which sets the atomic leave flag and hands the countdown to the engine thread as an
// event.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "ArenaBattleScene.h"
#include "BattleCountdown.h"
#include "BattleInput.h"
#include "DialogViews.h"
#include "FocusTable.h"
#include "ScreenInput.h"
#include "EventDecl.h"

struct arena_t;
class FighterPanels;
class Spitslot;
class TextTip;
namespace engine {
class Controller;
class Event;
class Sprite;
namespace ui {
class ImageView;
}
}  // namespace engine

class CArenaBattleSsfivScene : public CArenaBattleScene {
public:
    static constexpr const char* kScreenName = "arenabattlessfiv";
    static constexpr float kExitTipSeconds = 10;       // the exit tip's blink after a new battle
    static constexpr float kNoFighterSeconds = 20;     // a fighter missing this long: the long blink
    static constexpr float kLongBlinkSeconds = 36000;  // once a second for 10 hours
    static constexpr float kTipGap = 6;                // between the exit tip and the closing tip

    static CArenaBattleSsfivScene* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    const char* getTypeName() const override { return "CArenaBattleSsfivScene"; }

    // Base messages first, then 1 (leave) and 12 (the countdown, unless the game has ended).
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override;

    // The exit or the kicked dialog shows: input drives it instead of the game.
    bool IsUiEnabled() const;
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusMoveUp() {}
    void FocusMoveDown() {}
    // Enter or A pressed on a dialog.
    void FocusChoose();

    void OnKeyDown(engine::EventKeyboard::KeyCode key, engine::Event* event);
    void OnKeyUp(engine::EventKeyboard::KeyCode key, engine::Event* event);
    void OnGameControllerKeyDown(engine::Controller* controller, int key, engine::Event* event);
    void OnGameControllerKeyUp(engine::Controller* controller, int key, engine::Event* event);
    void OnGameControllerKeyRepeat(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerAxis(engine::Controller* controller, int axis, engine::Event* event);
    void OnGameControllerConnected(engine::Controller*, engine::Event*) {}
    // A pad that goes away releases what it held (the game would see it held for ever otherwise).
    void OnGameControllerDisconnected(engine::Controller* controller, engine::Event* event);

    void OnArenaInfoUpdate();
    void closeArena(const arena_t& arena);

protected:
    CArenaBattleSsfivScene();
    ~CArenaBattleSsfivScene() override;

private:
    bool CreateViews();
    void RegEventListener();
    void UnRegEventListener();
    // Entering failed: the first frame leaves for a new live screen.
    void FailEnter();

    // Game input: the state changed by one event goes to the game whole.
    void SendPad(int controllerIndex);
    // The dialogs take over: no bit stays held in the game while they show or after.
    void ReleaseAllInput();
    void StartExitHold();
    void CancelExitHold();
    void OpenExitView();
    void DialogInput(arena::DialogInput input);
    // Enter or A released on a dialog.
    void DialogRelease();

    void ShowKicked();
    void PlayGameOver();
    void ShowNetworkBad();
    void BlinkExitTip(float seconds, int blinks);
    void OnNoFighterTimer();
    void OnCountdown(const Ostrel::gs_countdown_t& message);
    void CountdownStep();
    // Replaces this screen by a new arena live screen, without transition.
    void GoLive();

    std::atomic<bool> leaveRequested{false};  // set on the network thread too; read each frame
    std::atomic<bool> m_gameEnded{false};     // network thread: the game was rejected or ended
    int lastBattleId = -1;
    // A screen change was asked for and accepted: later ways out change nothing (the close
    // screen's still may, once, over a way back to the live screen).
    bool m_leaving = false;
    bool m_closing = false;
    kit::ScreenInput m_input;
    arena::GamePad padState{};
    int m_lastPadIndex = 0;  // the controller index of the last state sent
    arena::PadSources m_padSources;  // what each source holds of padState

    engine::Node* m_root = nullptr;  // child: "arenabattlessfivscene.csb"
    CVideoView* m_videoView = nullptr;  // child, below the root layout
    std::unique_ptr<FighterPanels> m_panels;
    engine::Node* m_countPanel = nullptr;
    engine::ui::ImageView* m_tensImage = nullptr;
    engine::ui::ImageView* m_unitsImage = nullptr;
    arena::BattleCountdown m_countdown;

    kit::FocusOwner m_focus;
    kit::DialogViews m_views;  // the exit view and the kicked view
    engine::Node* m_gameOver = nullptr;
    TextTip* m_networkTip = nullptr;
    bool exitTipShown = false;
    engine::ui::ImageView* m_exitTip = nullptr;
    engine::Sprite* closeTip = nullptr;  // on the running scene once created
    Spitslot* m_barrage = nullptr;

    events::EventListeners m_baseEvents;     // the game's events, from onEnter to onExit
    events::EventListeners m_accountEvents;  // RegEventListener .. UnRegEventListener
};
