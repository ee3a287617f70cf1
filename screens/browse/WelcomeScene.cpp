#include "WelcomeScene.h"

#include <cstring>
#include <string>

#include "ArenaDialog.h"
#include "DeviceFacts.h"
#include "Hit.h"
#include "MainScene.h"
#include "Sender.h"
#include "Updater.h"
#include "User.h"
#include "XMLParser.h"
#include "2d/Transition.h"
#include "base/EventCustom.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

using browse::FocusAction;

namespace {

// The seven events this screen listens to while it is on stage.
constexpr const char* kUpdateSuccess = "get_update_success";
constexpr const char* kUpdateFail = "get_update_fail";
constexpr const char* kUpdateTimeout = "get_update_timeout";
constexpr const char* kLoginOk = "login_ok";
constexpr const char* kLoginFailed = "login_failed";
constexpr const char* kGameListOk = "gamelist_ok";
constexpr const char* kGameListFailed = "gamelist_failed";
const char* const kEvents[] = {kUpdateSuccess, kUpdateFail, kUpdateTimeout, kLoginOk,
                               kLoginFailed, kGameListOk, kGameListFailed};

std::string PayloadText(engine::EventCustom* event) {
    const char* text = event ? static_cast<const char*>(event->getUserData()) : nullptr;
    return text ? text : "";
}

void SendScreenView(const char* name) {
    auto* hit = new GoogleAnalytics::ScreenViewHit();
    hit->SetScreenViewParam(name);
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
}

void SendEvent(const char* category, const char* action, const char* label, int value) {
    auto* hit = new GoogleAnalytics::EventHit();
    hit->SetEventParam(category, action, label, value);
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
}

}  // namespace

CWelcomeScene* CWelcomeScene::create() {
    auto* scene = new CWelcomeScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool CWelcomeScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("welcomescene.csb");
    if (!layout) return false;
    addChild(layout);
    m_pUser = CUser::GetInstance();

    m_pLoginDialog = ArenaTwoDialog::create();
    m_pUpdateRetryDialog = ArenaTwoDialog::create();
    m_pUpdateDialog = ArenaUpdateDialog::create();
    if (!m_pLoginDialog || !m_pUpdateRetryDialog || !m_pUpdateDialog) return false;
    for (ArenaTwoDialog* dialog : {m_pLoginDialog, m_pUpdateRetryDialog}) {
        dialog->m_pOkBtn->loadTextures("general/img/dialog_repety_normal.png", "general/img/dialog_repety_select.png", "");
        dialog->m_pCancelBtn->loadTextures("general/img/dialog_exit_normal.png", "general/img/dialog_exit_select.png", "");
    }
    m_pUpdateDialog->m_pOkBtn->loadTextures("general/img/dialog_update_normal.png", "general/img/dialog_update_select.png", "");
    engine::ui::Button* buttons[] = {m_pLoginDialog->m_pOkBtn, m_pLoginDialog->m_pCancelBtn,
                                     m_pUpdateRetryDialog->m_pOkBtn, m_pUpdateRetryDialog->m_pCancelBtn,
                                     m_pUpdateDialog->m_pOkBtn, m_pUpdateDialog->m_pCancelBtn};
    for (engine::ui::Button* button : buttons)
        button->addClickEventListener([this, button](engine::Ref*) { ClickButton(button); });
    m_pLoginDialog->setName("dialog_welcome_login");
    m_pUpdateRetryDialog->setName("dialog_welcome_updateretry");
    m_pUpdateDialog->setName("dialog_welcome_update");
    for (engine::Node* dialog : std::initializer_list<engine::Node*>{m_pLoginDialog, m_pUpdateRetryDialog, m_pUpdateDialog}) {
        addChild(dialog, 10);
        dialog->setVisible(false);
    }
    m_pUpdater = CUpdater::GetInstance();
    return true;
}

void CWelcomeScene::onEnter() {
    Scene::onEnter();
    SendScreenView("welcome");
    m_listeners = browse::RegisterInput(this);
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addCustomEventListener(kUpdateSuccess, [this](engine::EventCustom* e) { OnUpdateSuccess(e); });
    dispatcher->addCustomEventListener(kUpdateFail, [this](engine::EventCustom* e) {
        OpenDialog(m_pUpdateRetryDialog, "update_retry_title", PayloadText(e));
    });
    dispatcher->addCustomEventListener(kUpdateTimeout, [this](engine::EventCustom*) {
        OpenDialog(m_pUpdateRetryDialog, "update_retry_title", shell::LocalizedString("update_timeout"));
    });
    dispatcher->addCustomEventListener(kLoginOk, [](engine::EventCustom*) { SendEvent("account", "auto", "loginsuccess", 0); });
    dispatcher->addCustomEventListener(kLoginFailed, [this](engine::EventCustom* e) {
        OpenDialog(m_pLoginDialog, "login_retry_title", PayloadText(e));
        SendEvent("account", "auto", "loginfailed", 0);
    });
    dispatcher->addCustomEventListener(kGameListOk, [this](engine::EventCustom* e) { OnGameListOk(e); });
    dispatcher->addCustomEventListener(kGameListFailed, [this](engine::EventCustom*) {
        OpenDialog(m_pLoginDialog, "login_retry_title", shell::LocalizedString("login_fail"));
    });
    CheckForUpdate();
}

void CWelcomeScene::onExit() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : kEvents) dispatcher->removeCustomEventListeners(name);
    browse::RemoveInput(&m_listeners);
    Scene::onExit();
}

void CWelcomeScene::CheckForUpdate() { m_pUpdater->GetVersionInfoFromServer(kUpdateSuccess, kUpdateFail, kUpdateTimeout); }

void CWelcomeScene::Login() {
    // After a failed game list the model is still logged in and a login would send nothing, so the
    // retry asks for the game list again instead.
    if (m_pUser->RequestGameList()) return;
    m_pUser->Login(g_deviceuuid, g_clienttype, g_clientversion, g_clientpid, "");
}

void CWelcomeScene::LeaveApp() { engine::Director::getInstance()->popScene(); }

void CWelcomeScene::OpenDialog(ArenaTwoDialog* dialog, const char* titleKey, const std::string& content) {
    RemoveAllFoucs();
    dialog->setTitleText(shell::LocalizedString(titleKey));
    dialog->setContentText(content);
    dialog->setVisible(true);
    browse::GiveFocus(dialog->m_pOkBtn);
}

void CWelcomeScene::OnUpdateSuccess(engine::EventCustom*) {
    if (!m_pUpdater->NeedsUpdate()) {
        Login();
        return;
    }
    OfferUpdate();
}

void CWelcomeScene::OfferUpdate() {
    m_pUpdater->GetLatestVersionInfo(&m_latestVersion);
    RemoveAllFoucs();
    m_bTop = false;
    m_pUpdateDialog->setTitleText(shell::LocalizedString("update_dialog_title"));
    m_pUpdateDialog->setContentText(m_latestVersion.description);
    if (m_latestVersion.mandatory)
        m_pUpdateDialog->m_pCancelBtn->loadTextures("general/img/dialog_exit_normal.png", "general/img/dialog_exit_select.png", "");
    if (m_pUpdateDialog->isLongContent()) browse::GiveFocus(m_pUpdateDialog->m_pScrollView, false);
    else browse::GiveFocus(m_pUpdateDialog->m_pOkBtn);
    m_pUpdateDialog->setVisible(true);
}

void CWelcomeScene::OnGameListOk(engine::EventCustom*) {
    // A second game list during the slide (a retry racing a late reply) must not stack a second screen.
    if (m_bLeaving) return;
    engine::Scene* main = CArenaMainScene::create();
    if (!main) return;
    m_bLeaving = true;
    engine::Director::getInstance()->replaceScene(engine::TransitionSlideInR::create(0.5f, main));
}

bool CWelcomeScene::UpdateDialogShown() const { return m_pUpdateDialog->isVisible(); }

void CWelcomeScene::RemoveAllFoucs() {
    browse::ClearFocus({m_pLoginDialog->m_pOkBtn, m_pLoginDialog->m_pCancelBtn, m_pUpdateRetryDialog->m_pOkBtn,
                        m_pUpdateRetryDialog->m_pCancelBtn, m_pUpdateDialog->m_pOkBtn, m_pUpdateDialog->m_pCancelBtn});
    m_pUpdateDialog->m_pScrollView->setFocused(false);
}

void CWelcomeScene::ClickButton(engine::ui::Widget* button) {
    RemoveAllFoucs();
    browse::GiveFocus(button);
    FocusEnter();
}

void CWelcomeScene::FocusMoveLeft() {
    std::vector<browse::FocusEdge> graph;
    for (ArenaTwoDialog* d : {m_pLoginDialog, m_pUpdateRetryDialog})
        if (d->isVisible()) graph.push_back({d->m_pCancelBtn, FocusAction::Left, d->m_pOkBtn});
    if (UpdateDialogShown()) graph.push_back({m_pUpdateDialog->m_pCancelBtn, FocusAction::Left, m_pUpdateDialog->m_pOkBtn});
    if (engine::ui::Widget* to = browse::FocusTarget(graph, FocusAction::Left)) {
        RemoveAllFoucs();
        browse::GiveFocus(to);
    }
}

void CWelcomeScene::FocusMoveRight() {
    std::vector<browse::FocusEdge> graph;
    for (ArenaTwoDialog* d : {m_pLoginDialog, m_pUpdateRetryDialog})
        if (d->isVisible()) graph.push_back({d->m_pOkBtn, FocusAction::Right, d->m_pCancelBtn});
    if (UpdateDialogShown()) graph.push_back({m_pUpdateDialog->m_pOkBtn, FocusAction::Right, m_pUpdateDialog->m_pCancelBtn});
    if (engine::ui::Widget* to = browse::FocusTarget(graph, FocusAction::Right)) {
        RemoveAllFoucs();
        browse::GiveFocus(to);
    }
}

void CWelcomeScene::FocusMoveUp() {
    if (!UpdateDialogShown() || !m_pUpdateDialog->isLongContent()) return;
    engine::ui::ScrollView* text = m_pUpdateDialog->m_pScrollView;
    if (!text->isFocused()) {
        RemoveAllFoucs();
        browse::GiveFocus(text, false);
    } else if (!m_bTop) {
        m_bTop = true;
        text->jumpToTop();
    }
}

void CWelcomeScene::FocusMoveDown() {
    if (!UpdateDialogShown() || !m_pUpdateDialog->isLongContent()) return;
    engine::ui::ScrollView* text = m_pUpdateDialog->m_pScrollView;
    if (!text->isFocused()) return;
    if (m_bTop) {
        m_bTop = false;
        text->jumpToBottom();
    } else {
        RemoveAllFoucs();
        browse::GiveFocus(m_pUpdateDialog->m_pOkBtn);
    }
}

void CWelcomeScene::FocusEnter() {
    if (m_pLoginDialog->isVisible()) {
        if (m_pLoginDialog->m_pOkBtn->isFocused()) {
            RemoveAllFoucs();
            m_pLoginDialog->setVisible(false);
            Login();
        } else if (m_pLoginDialog->m_pCancelBtn->isFocused()) {
            LeaveApp();
        }
        return;
    }
    if (m_pUpdateRetryDialog->isVisible()) {
        if (m_pUpdateRetryDialog->m_pOkBtn->isFocused()) {
            RemoveAllFoucs();
            m_pUpdateRetryDialog->setVisible(false);
            CheckForUpdate();
        } else if (m_pUpdateRetryDialog->m_pCancelBtn->isFocused()) {
            LeaveApp();
        }
        return;
    }
    if (UpdateDialogShown()) {
        if (m_pUpdateDialog->m_pOkBtn->isFocused()) {
            RemoveAllFoucs();
            m_pUpdateDialog->setVisible(false);
            if (!m_pUpdater->Update()) Login();
            SendEvent("player", "click", "update", 0);
        } else if (m_pUpdateDialog->m_pCancelBtn->isFocused()) {
            if (m_latestVersion.mandatory) {
                LeaveApp();
            } else {
                RemoveAllFoucs();
                m_pUpdateDialog->setVisible(false);
                Login();
            }
        }
    }
}

void CWelcomeScene::keyBackClicked() {
    if (UpdateDialogShown() && !m_latestVersion.mandatory) {
        RemoveAllFoucs();
        m_pUpdateDialog->setVisible(false);
        Login();
        return;
    }
    LeaveApp();
}

void CWelcomeScene::OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    browse::Perform(this, browse::ActionForKey(int(keyCode)));
}

void CWelcomeScene::OnGameControllerKeyDown(engine::Controller*, int keyCode, engine::Event*) {
    browse::Perform(this, browse::ActionForPadKey(keyCode));
}

void CWelcomeScene::OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event*) {
    browse::Perform(this, browse::ActionForAxis(axisCode, browse::AxisValue(controller, axisCode)));
}
