// The first screen: checks for a newer client, logs the device in and, once the game list has
// arrived, hands over to the main screen. Everything else here is failure handling: retry dialogs
// for the update check and the login, and the update offer (which may be mandatory).
// Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "ArenaEvents.h"
#include "DialogViews.h"
#include "FocusTable.h"
#include "Records.h"
#include "ScreenInput.h"

class CUpdater;
class CUser;
class DownloadProgress;

class CWelcomeScene : public engine::Scene, public kit::ConventionInput<CWelcomeScene> {
public:
    static CWelcomeScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CWelcomeScene"; }
    void onEnter() override;
    void onExit() override;

    // The focus convention.
    void FocusMoveUp() { m_focus.Move(kit::FocusAction::Up); }
    void FocusMoveDown() { m_focus.Move(kit::FocusAction::Down); }
    void FocusMoveLeft() { m_focus.Move(kit::FocusAction::Left); }
    void FocusMoveRight() { m_focus.Move(kit::FocusAction::Right); }
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFoucs() { m_focus.ClearAll(); }
    void displayFoucseBtn() {}

    CWelcomeScene() = default;  // use create()

private:
    // What comes before the update check: the player's identity must be stored (otherwise the
    // identity dialog, and nothing else happens until it is), and a store that was started over
    // is told of once.
    void Begin();
    void OpenIdentityDialog();
    void RetryIdentity();
    void Login();
    // Asks the updater with this screen's three event names.
    void CheckForUpdate();
    // Leaves the app: the welcome screen is the only scene.
    void LeaveApp();
    void OpenRetry(const char* view, const char* titleKey, const std::string& content);
    void OfferUpdate();
    void OnUpdateSuccess();
    void OnGameListOk();
    void OnUpdateSaved(const std::string& path);
    // The update text's Up and Down while the body is long.
    void TextUp();
    void TextDown();
    // The update: downloaded on a worker while the progress view shows the size done and the
    // total; Back cancels it, a failed download goes on to the login.
    void StartUpdate();
    void EndUpdateView();
    void RefreshProgress();

    CUpdater* m_pUpdater = nullptr;
    CUser* m_pUser = nullptr;
    version_t m_latestVersion{};
    bool m_bLeaving = false;  // the main screen is sliding in
    bool m_bResetTold = false;  // the store-reset notice was shown this run
    DownloadProgress* m_pProgress = nullptr;  // owned by the node tree; visible while downloading

    kit::FocusOwner m_focus;   // no focus of its own: only the dialogs'
    kit::DialogViews m_views;  // login retry, update retry, update offer, identity, store reset
    kit::ScreenInput m_input;
    events::EventListeners m_events;
};
