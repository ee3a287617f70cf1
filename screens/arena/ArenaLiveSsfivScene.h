// The arena live screen: an overlay over the arena's live fight (the base plays the stream into the
// video view). The viewer's own panel with seven actions at the left, the queue and the champion at
// the right, the two fighters at the top, fourteen dialog views, the comment strip. The overlay
// slides away after 30 s without input and comes back on a key. When the viewer is called as a
// fighter the start animation plays and the battle screen replaces this one; when the arena closes
// the close screen does. Main-thread only, apart from what the base does on its own threads.
//
// One class, its files by concern: this header and ArenaLiveSsfivScene.cpp (building, entering,
// leaving), and under live/ the views and focus edges (LiveViews), the overlay and the battle start
// (LiveOverlay), the panels (LivePanels), the input (LiveInput), the actions (LiveActions) and the
// live server's answers (LiveAnswers).
#pragma once
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ArenaEvents.h"
#include "ArenaLiveScene.h"
#include "DialogViews.h"
#include "FighterPanels.h"
#include "FocusTable.h"
#include "Records.h"
#include "ScreenInput.h"
#include "base/Controller.h"
#include "base/EventKeyboard.h"

namespace live {
enum class FocusStep : int;  // the named steps of the views' focus edges (live/LiveViews.cpp)
}
class AnyImageView;
class Spitslot;
class SpitslotView;
namespace engine {
class Event;
class Node;
class Sprite;
namespace ui {
class Button;
class Layout;
class Text;
class TextField;
class Widget;
}  // namespace ui
}  // namespace engine

class CArenaLiveSsfivScene : public CArenaLiveScene {
public:
    // The dialog views, in the order the screen holds them.
    enum View {
        kNicknameView,
        kNicknameInvalidView,
        kSigningUpView,
        kSignUpOkView,
        kSignUpFailedView,
        kSignUpDisabledView,
        kSignOutView,
        kOnStageView,
        kSupportingView,
        kSupportOkView,
        kSupportFailedView,
        kRecordsView,
        kRulesView,
        kExitView,
        kViewCount,
        kNoView = kViewCount
    };
    // One queue slot of the right panel.
    struct READY_PERSON {
        engine::ui::Widget* headBg = nullptr;
        AnyImageView* head = nullptr;
        engine::ui::Text* nickname = nullptr;
    };

    static constexpr const char* kIdleTimer = "arenalivessfivtimer";
    static constexpr const char* kNicknameInvalidTimer = "nicknameinvalidviewtimer";
    static constexpr const char* kReconnectTimer = "arenalivessfivreconnecttimer";
    static constexpr const char* kPictureFlowingName = "node_arenalivessfiv_pictureflowing";
    static constexpr float kIdleSeconds = 30;
    static constexpr float kSlideSeconds = 0.3f;
    static constexpr int kQueueSlots = 6;
    static constexpr int kRecordRows = 10;
    // The tip about the picture appears once no frame came for this long.
    static constexpr int kReconnectTipSeconds = 3;

    static CArenaLiveSsfivScene* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    const char* getTypeName() const override { return "CArenaLiveSsfivScene"; }

    bool CreateViews();
    // The payload is not read: the snapshots come from the account model.
    void OnArenaInfoUpdate();
    void closeArena(const arena_t& arena);
    void RestartArenaLiveSsfivTimer();
    void RegEventListener();
    void UnRegEventListener();
    void ShowView(View view);
    void SetFocusButton(engine::ui::Button* button);
    void LoadRecords(bool winRank);

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusChoose();

    void OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    void OnKeyUp(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    void OnGameControllerKeyDown(engine::Controller* controller, int keyCode, engine::Event* event);
    void OnGameControllerKeyUp(engine::Controller* controller, int keyCode, engine::Event* event);
    void OnGameControllerKeyRepeat(engine::Controller* controller, int keyCode, engine::Event* event);
    void OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event* event);
    void OnGameControllerConnected(engine::Controller*, engine::Event*) {}
    void OnGameControllerDisconnected(engine::Controller*, engine::Event*) {}

    void OnJoinQueueOk();
    void OnJoinQueueFailed(const Ostrel::als_result_t* result);
    void OnLeaveQueueOk();
    void OnLeaveQueueFailed(const Ostrel::als_result_t*) {}
    void OnUpPlayerOk(const Ostrel::als_result_t* result);
    void OnUpPlayerFailed(const Ostrel::als_result_t* result);
    // The fighter panels follow "arenainfo_update".
    void OnUpPlayerUpdate(const Ostrel::als_support_t*) {}
    void OnCommentOk() {}
    void OnCommentFailed() {}
    void OnCommentUpdate(const Ostrel::als_comment_t* comment);
    void OnBattleResultUpdate(const std::string*) {}

    // The library's video thread: counts the frames, so the screen knows when the picture flows.
    void RenderVideo(Ostrel::Video_DATA_OUT* out) override;

    // State a test or the automation reads (no widget is handed out).
    bool IsSignedUp() const { return m_signedUp; }
    bool IsOverlayShown() const { return m_overlayShown; }
    bool IsOverlayMoving() const { return m_overlayMoving; }
    bool IsBattleStarting() const { return m_battleStarting; }
    // The visible dialog view, or kNoView.
    View VisibleView() const;

protected:
    CArenaLiveSsfivScene() = default;
    ~CArenaLiveSsfivScene() override;

private:
    enum class Trigger { Timer, BackKey, PadB };

    // --- building
    AnyImageView* ReplaceHead(engine::Node* root, const std::string& name, float size, float x, float y);
    // Own panel, queue column, champion (live/LivePanels.cpp).
    bool BuildPanels();
    // The views' focus tables from the one table of edges (live/LiveViews.cpp).
    bool BuildFocus();
    void RunFocusStep(live::FocusStep step);
    engine::ui::Widget* Widget(engine::Node* root, const std::string& name) const;
    engine::ui::Button* Button(engine::Node* root, const std::string& name) const;
    engine::ui::Text* Text(engine::Node* root, const std::string& name) const;
    void AttachButtonHandlers();
    // Every phase of a touch restarts the idle timer (unless told not to); the action runs when it ends.
    void OnTouch(engine::ui::Button* button, std::function<void()> action, bool restartsTimer = true);

    // --- arena info
    void UpdateOwnPanel();
    void UpdateQueue(const arena_t& arena);
    void UpdateChampion(const game_t& game);
    void FillOnStage(const arena_t& arena);
    void UpdateReconnectTip();

    // --- overlay
    void HideOverlay(Trigger trigger);
    void ShowOverlay();
    // Every moving part of the overlay to its shown or hidden place; the P1 panel's slide ends the move.
    void SlideOverlay(bool shown);
    bool WakeBlocked(bool fromPad) const;
    void StartBattleSequence();
    void GoToBattle();

    // --- views and focus
    bool IsVisible(View view) const;
    bool AnyVisible(std::initializer_list<View> views) const;
    bool CommentViewsVisible() const;
    void HideCommentViews();
    void CloseViews() { ShowView(kNoView); }
    // Opens a view with `first` focused (null: none); the left panel loses the focus.
    void OpenView(View view, engine::ui::Widget* first);
    void Focus(engine::ui::Widget* widget);
    void Plain(std::initializer_list<engine::ui::Widget*> widgets);
    engine::ui::Button* FocusedLeftButton() const;
    void MoveFocus(kit::FocusAction move);
    void ChooseInView(View view);
    void FocusTextField();
    void ReleaseTextField();
    // From the text field (or from nowhere) to yes or no: the field released, the other button plain.
    void NicknameToButton(engine::ui::Widget* button);
    // Down from a tab: yes takes the focus, the tab keeps its highlighted look, both titles white.
    void RecordsTabDownToYes(engine::ui::Button* tab);
    void SelectRecordsTab(bool winRank);
    void SetTabTitle(engine::ui::Button* tab, bool green);

    // --- actions (touch and keys)
    // byKey: chosen by Enter or A (the text field keeps its layout size).
    void OpenNicknameView(bool byKey);
    void SubmitNickname(bool byKey);
    void ReopenNicknameView(bool afterTouch);
    void TouchSignUp();
    void SendSignUp();
    void SignOutConfirmed(bool byKey);
    void OpenOnStage();
    void Support(int player);
    void OpenRecords(bool byKey);
    void OpenRules();
    void OpenComments(bool byKey);
    void OpenExit();
    void Leave();
    void CloseFocusing(engine::ui::Button* button);
    void SetSignUpPictures(bool signedUp);
    void PassCommentKey(int code);

    void SendEvent(const char* label);

    bool m_signedUp = false;
    bool m_battleStarting = false;
    engine::ui::Layout* m_root = nullptr;  // not owned: a child of the scene while set
    kit::ScreenInput m_input;              // the keyboard and pad listeners while on stage
    bool m_overlayShown = true;

    AnyImageView* m_ownHead = nullptr;
    engine::ui::Text* m_ownNickname = nullptr;
    engine::ui::Text* m_ownWins = nullptr;
    engine::ui::Text* m_ownCoins = nullptr;
    // nickname, sign-up, on-stage, records, rules, say-something, exit: top to bottom.
    engine::ui::Button* m_leftButtons[7] = {};
    std::vector<READY_PERSON*> m_queueSlots;
    AnyImageView* m_championHead = nullptr;
    engine::ui::Text* m_championNickname = nullptr;
    engine::ui::Text* m_championRecords = nullptr;

    engine::ui::Widget* m_topPanel = nullptr;
    engine::ui::Widget* m_leftPanel = nullptr;
    engine::ui::Widget* m_rightPanel = nullptr;
    engine::ui::Widget* m_p1Panel = nullptr;
    engine::ui::Widget* m_p2Panel = nullptr;
    engine::ui::Widget* m_reconnectTip = nullptr;
    kit::FocusTable m_leftTable;  // the seven buttons
    kit::FocusOwner m_focus;      // the left panel, or the open view's table
    kit::DialogViews m_views;     // the fourteen views, in the order of View
    events::EventListeners m_events;       // RegEventListener's
    events::EventListeners m_battleStart;  // "battle_start", from CreateViews to onExit
    // The views' own controls.
    engine::ui::TextField* m_nicknameField = nullptr;
    engine::ui::Widget* m_nicknameBgNormal = nullptr;
    engine::ui::Widget* m_nicknameBgFocus = nullptr;
    engine::ui::Button* m_nicknameYes = nullptr;
    engine::ui::Button* m_nicknameNo = nullptr;
    engine::ui::Button* m_signUpOkYes = nullptr;
    engine::ui::Button* m_signUpFailedYes = nullptr;
    engine::ui::Button* m_signUpDisabledYes = nullptr;
    engine::ui::Button* m_signOutYes = nullptr;
    engine::ui::Button* m_signOutNo = nullptr;
    engine::ui::Button* m_upP1 = nullptr;
    engine::ui::Button* m_upP2 = nullptr;
    engine::ui::Button* m_upOkYes = nullptr;
    engine::ui::Button* m_upFailedYes = nullptr;
    engine::ui::Button* m_winRankTab = nullptr;
    engine::ui::Button* m_comboRankTab = nullptr;
    engine::ui::Button* m_recordsYes = nullptr;
    engine::ui::Button* m_rulesYes = nullptr;
    engine::ui::Button* m_exitYes = nullptr;
    engine::ui::Button* m_exitNo = nullptr;
    AnyImageView* m_onStageHeads[2] = {};
    bool m_overlayMoving = false;
    std::unique_ptr<FighterPanels> m_panels;  // the two fighter panels and their running sweeps
    engine::Sprite* m_closeTip = nullptr;  // not owned: a child of the running scene once made
    SpitslotView* m_quickComments = nullptr;  // not owned: in the root layout
    Spitslot* m_barrage = nullptr;            // not owned: a child of the scene
    std::atomic<unsigned> m_framesArrived{0};  // written by the video thread, read by the tip's timer
    unsigned m_framesSeen = 0;                  // m_framesArrived at the last tick
    int m_secondsWithoutPicture = 0;
    // An empty node, shown while the live picture flows (frames in the last second): what the
    // automation and the tests wait for. Not owned: the scene's child.
    engine::Node* m_pictureFlowing = nullptr;
    // A replacement scene was asked for: later updates and input change nothing.
    bool m_leaving = false;
};
