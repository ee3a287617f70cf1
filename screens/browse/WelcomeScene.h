// The first screen: checks for a newer client, logs the device in and, once the game list has
// arrived, hands over to the main screen. Everything else here is failure handling: retry dialogs
// for the update check and the login, and the update offer (which may be mandatory).
// Keys follow the browsing screens' convention (KeyConvention.h). Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "KeyConvention.h"
#include "Records.h"

class ArenaTwoDialog;
class ArenaUpdateDialog;
class CUpdater;
class CUser;
namespace engine {
class EventCustom;
}

class CWelcomeScene : public engine::Scene {
public:
    static CWelcomeScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CWelcomeScene"; }
    void onEnter() override;
    void onExit() override;

    // The focus convention.
    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFoucs();
    void displayFoucseBtn() {}
    void OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    void OnKeyUp(engine::EventKeyboard::KeyCode, engine::Event*) {}
    void OnGameControllerKeyDown(engine::Controller* controller, int keyCode, engine::Event* event);
    void OnGameControllerKeyUp(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event* event);

    ArenaTwoDialog* m_pLoginDialog = nullptr;        // login retry
    ArenaTwoDialog* m_pUpdateRetryDialog = nullptr;  // update check retry
    ArenaUpdateDialog* m_pUpdateDialog = nullptr;    // the update offer

    CWelcomeScene() = default;  // use create()

private:
    void Login();
    // Asks the updater with this screen's three event names.
    void CheckForUpdate();
    // Leaves the app: the welcome screen is the only scene.
    void LeaveApp();
    void OpenDialog(ArenaTwoDialog* dialog, const char* titleKey, const std::string& content);
    void OfferUpdate();
    void OnUpdateSuccess(engine::EventCustom* event);
    void OnGameListOk(engine::EventCustom* event);
    // The click of a dialog button: focus it, then act as Enter does.
    void ClickButton(engine::ui::Widget* button);
    bool UpdateDialogShown() const;

    CUpdater* m_pUpdater = nullptr;
    CUser* m_pUser = nullptr;
    version_t m_latestVersion{};
    bool m_bTop = false;  // Up has scrolled the update text to its top
    bool m_bLeaving = false;  // the main screen is sliding in
    browse::InputListeners m_listeners;
};
