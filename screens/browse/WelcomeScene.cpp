#include "WelcomeScene.h"

#include "ArenaDialog.h"
#include "CheckedFormat.h"
#include "CheckedFormat.h"
#include "DeviceFacts.h"
#include "DeviceIdentity.h"
#include "DownloadProgress.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "Updater.h"
#include "User.h"
#include "XMLParser.h"
#include "base/Director.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ScrollView.h"

using kit::FocusAction;

namespace {

constexpr const char* kLoginView = "dialog_welcome_login";
constexpr const char* kRetryView = "dialog_welcome_updateretry";
constexpr const char* kUpdateView = "dialog_welcome_update";
constexpr const char* kSavedView = "dialog_welcome_updatesaved";
constexpr const char* kIdentityView = "dialog_welcome_identity";
constexpr const char* kResetView = "dialog_welcome_storereset";
constexpr const char* kOk = "button_arenadialog_ok";
constexpr const char* kCancel = "button_arenadialog_cancel";
constexpr const char* kText = "scrollView_arenadialog";
constexpr const char* kProgressTimer = "updateprogresstimer";
constexpr float kTextStepSeconds = 0.2f;

const std::vector<kit::FocusEdge> kOkCancel = {{kCancel, FocusAction::Left, kOk}, {kOk, FocusAction::Right, kCancel}};

void SetPictures(engine::Node* dialog, const char* button, const char* normal, const char* pressed) {
    if (auto* b = dynamic_cast<engine::ui::Button*>(engine::ui::Helper::seekWidgetByName(dialog, button)))
        b->loadTextures(normal, pressed, "");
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

    std::vector<kit::FocusEdge> updateEdges = kOkCancel;
    for (const char* button : {kOk, kCancel}) updateEdges.push_back({button, FocusAction::Up, "", [this] { TextUp(); }});
    updateEdges.push_back({kText, FocusAction::Up, "", [this] { TextUp(); }});
    updateEdges.push_back({kText, FocusAction::Down, "", [this] { TextDown(); }});
    auto two = [] { return static_cast<engine::Node*>(ArenaTwoDialog::create()); };
    if (!m_views.Build(this, &m_focus,
                       {{kLoginView, two, "", {kOk, kCancel}, kOkCancel},
                        {kRetryView, two, "", {kOk, kCancel}, kOkCancel},
                        {kIdentityView, two, "", {kOk, kCancel}, kOkCancel},
                        {kResetView, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "", {kOk}, {}},
                        {kUpdateView, [] { return static_cast<engine::Node*>(ArenaUpdateDialog::create()); }, "",
                         {kOk, kCancel, kText}, updateEdges},
                        {kSavedView, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "", {kOk}, {}}}))
        return false;
    for (const char* view : {kLoginView, kRetryView, kIdentityView}) {
        SetPictures(m_views.Node(view), kOk, "general/img/dialog_repety_normal.png", "general/img/dialog_repety_select.png");
        SetPictures(m_views.Node(view), kCancel, "general/img/dialog_exit_normal.png", "general/img/dialog_exit_select.png");
    }
    SetPictures(m_views.Node(kUpdateView), kOk, "general/img/dialog_update_normal.png", "general/img/dialog_update_select.png");
    auto* update = m_views.View<ArenaUpdateDialog>(kUpdateView);
    m_views.Table(kUpdateView)->SetOnFocus(
        [update](engine::ui::Widget* w) { update->setBodyFocusLook(w == update->m_pScrollView); });
    m_views.RouteClicks([this] { FocusEnter(); });
    m_pProgress = DownloadProgress::create();
    if (!m_pProgress) return false;
    m_pProgress->setTitleText(shell::LocalizedString("update_downloading"));
    m_pProgress->setHintText(shell::LocalizedString("update_download_hint"));
    m_pProgress->setVisible(false);
    addChild(m_pProgress, 20);
    m_pUpdater = CUpdater::GetInstance();
    return true;
}

void CWelcomeScene::onEnter() {
    Scene::onEnter();
    GoogleAnalytics::SendScreenView("welcome");
    m_input.Attach(this);
    m_events.Listen(events::kUpdateSuccess, [this](const char*) { OnUpdateSuccess(); });
    m_events.Listen(events::kUpdateFail, [this](const char* text) { OpenRetry(kRetryView, "update_retry_title", text ? text : ""); });
    m_events.Listen(events::kUpdateTimeout, [this] {
        OpenRetry(kRetryView, "update_retry_title", shell::LocalizedString("update_timeout"));
    });
    m_events.Listen(events::kLoginOk, [](const char*) { GoogleAnalytics::SendEvent("account", "auto", "loginsuccess", 0); });
    m_events.Listen(events::kLoginFailed, [this](const char* text) {
        // A refusal without words (a reply that said nothing usable) still tells the user something.
        OpenRetry(kLoginView, "login_retry_title", text && *text ? text : shell::LocalizedString("login_fail"));
        GoogleAnalytics::SendEvent("account", "auto", "loginfailed", 0);
    });
    m_events.Listen(events::kUpdateDownloadFailed, [this](const char*) {
        EndUpdateView();
        Login();
    });
    m_events.Listen(events::kUpdateDownloadSaved, [this](const char* path) { OnUpdateSaved(path ? path : ""); });
    m_events.Listen(events::kGameListOk, [this](const char*) { OnGameListOk(); });
    m_events.Listen(events::kGameListFailed, [this](const char*) {
        OpenRetry(kLoginView, "login_retry_title", shell::LocalizedString("login_fail"));
    });
    Begin();
}

void CWelcomeScene::Begin() {
    const shell::IdentityOutcome& identity = shell::CurrentIdentity();
    if (identity.Unsaved()) {
        OpenIdentityDialog();
        return;
    }
    if (identity.storeReset && !m_bResetTold) {
        m_bResetTold = true;
        // A reset that took the identity with it (no side copy yet) makes this start a new player.
        const bool kept = identity.source != shell::IdentitySource::Fresh;
        auto* dialog = m_views.View<ArenaDialog>(kResetView);
        dialog->setTitleText(shell::LocalizedString("store_reset_title"));
        dialog->setContentText(CheckedFormat(shell::LocalizedString(kept ? "store_reset_kept" : "store_reset_lost"),
                                             {identity.folder, identity.keptAside.substr(identity.keptAside.find_last_of('/') + 1)}));
        m_views.Show(kResetView, kOk);
        return;
    }
    CheckForUpdate();
}

void CWelcomeScene::OpenIdentityDialog() {
    const shell::IdentityOutcome& identity = shell::CurrentIdentity();
    OpenRetry(kIdentityView, "identity_unsaved_title",
              CheckedFormat(shell::LocalizedString("identity_unsaved"), {identity.folder, shell::IdentityFailureReason(identity)}));
}

void CWelcomeScene::RetryIdentity() {
    if (shell::RetryKeepDeviceIdentity().Unsaved()) {
        OpenIdentityDialog();  // the reason may have changed
        return;
    }
    m_views.Hide(false);
    Begin();
}

// The timer and the listeners capture this scene, so both are removed before it leaves.
void CWelcomeScene::onExit() {
    unschedule(kProgressTimer);
    m_events.RemoveAll();
    m_input.Detach();
    Scene::onExit();
}

void CWelcomeScene::CheckForUpdate() {
    m_pUpdater->GetVersionInfoFromServer(events::kUpdateSuccess.name, events::kUpdateFail.name, events::kUpdateTimeout.name);
}

void CWelcomeScene::Login() {
    // After a failed game list the model is still logged in and a login would send nothing, so the
    // retry asks for the game list again instead.
    if (m_pUser->RequestGameList()) return;
    m_pUser->Login(g_deviceuuid, g_clienttype, g_clientversion, g_clientpid, "");
}

void CWelcomeScene::LeaveApp() { engine::Director::getInstance()->popScene(); }

// The view must be one of the two retry views, as only these are made as ArenaTwoDialog and the
// cast yields null for another type.
void CWelcomeScene::OpenRetry(const char* view, const char* titleKey, const std::string& content) {
    auto* dialog = m_views.View<ArenaTwoDialog>(view);
    dialog->setTitleText(shell::LocalizedString(titleKey));
    dialog->setContentText(content);
    m_views.Show(view, kOk);
}

// Success means that the version info has arrived, not that an update was installed.
void CWelcomeScene::OnUpdateSuccess() {
    if (!m_pUpdater->NeedsUpdate()) {
        Login();
        return;
    }
    OfferUpdate();
}

void CWelcomeScene::OfferUpdate() {
    m_pUpdater->GetLatestVersionInfo(&m_latestVersion);
    auto* dialog = m_views.View<ArenaUpdateDialog>(kUpdateView);
    dialog->setTitleText(shell::LocalizedString("update_dialog_title"));
    dialog->setContentText(m_latestVersion.description);
    if (m_latestVersion.mandatory)
        SetPictures(dialog, kCancel, "general/img/dialog_exit_normal.png", "general/img/dialog_exit_select.png");
    // A long description takes the focus first, at its top; its frame shows the focus.
    m_views.Show(kUpdateView, dialog->isLongContent() ? kText : kOk);
}

void CWelcomeScene::OnGameListOk() {
    // A second game list during the slide (a retry racing a late reply) must not stack a second screen.
    if (m_bLeaving) return;
    // Takes the result of GoToScreen, so when that returns false a later game list can try again.
    m_bLeaving = kit::GoToScreen("CArenaMainScene", kit::Slide::FromRight);
}

void CWelcomeScene::TextUp() {
    auto* dialog = m_views.View<ArenaUpdateDialog>(kUpdateView);
    if (!dialog->isLongContent()) return;
    // From a button the focus goes back to the text where it was; on the text Up reads back.
    if (!dialog->m_pScrollView->isFocused()) m_views.Table(kUpdateView)->FocusOn(kText);
    else dialog->Scroller().StepUp(kTextStepSeconds);
}

void CWelcomeScene::TextDown() {
    auto* dialog = m_views.View<ArenaUpdateDialog>(kUpdateView);
    if (!dialog->isLongContent()) return;
    // Down reads on; past the last line it goes to the update button.
    if (!dialog->Scroller().StepDown(kTextStepSeconds)) m_views.Table(kUpdateView)->FocusOn(kOk);
}

void CWelcomeScene::OnUpdateSaved(const std::string& path) {
    // The desktop keeps the package instead of installing it: say where it is, then leave.
    EndUpdateView();
    auto* dialog = m_views.View<ArenaDialog>(kSavedView);
    dialog->setTitleText(shell::LocalizedString("update_saved_title"));
    dialog->setDetailText(CheckedFormat(shell::LocalizedString("update_saved"), {path}));
    m_views.Show(kSavedView, kOk);
}

void CWelcomeScene::FocusEnter() {
    const std::string shown = m_views.Shown();
    const std::string focused = m_views.FocusedName();
    if (shown == kSavedView) {
        LeaveApp();
        return;
    }
    if (shown == kIdentityView) {
        if (focused == kOk) RetryIdentity();
        else if (focused == kCancel) LeaveApp();
    } else if (shown == kResetView) {
        if (focused == kOk) {
            m_views.Hide(false);
            Begin();
        }
    } else if (shown == kLoginView || shown == kRetryView) {
        if (focused == kOk) {
            m_views.Hide(false);
            if (shown == kLoginView) Login();
            else CheckForUpdate();
        } else if (focused == kCancel) {
            LeaveApp();
        }
    } else if (shown == kUpdateView) {
        if (focused == kText) {
            // Enter on the text is never dead: it goes to the update button.
            m_views.Table(kUpdateView)->FocusOn(kOk);
        } else if (focused == kOk) {
            m_views.Hide(false);
            StartUpdate();
            GoogleAnalytics::SendEvent("player", "click", "update", 0);
        } else if (focused == kCancel) {
            if (m_latestVersion.mandatory) {
                LeaveApp();
            } else {
                m_views.Hide(false);
                Login();
            }
        }
    }
}

void CWelcomeScene::keyBackClicked() {
    if (m_pUpdater->IsUpdating()) {
        // Back cancels the download; without a mandatory update the app goes on as it is.
        m_pUpdater->CancelUpdate();
        EndUpdateView();
        if (m_latestVersion.mandatory) LeaveApp();
        else Login();
        return;
    }
    if (m_views.IsShown(kResetView)) {
        // Read and put away: the start goes on.
        m_views.Hide(false);
        Begin();
        return;
    }
    if (m_views.IsShown(kUpdateView) && !m_latestVersion.mandatory) {
        m_views.Hide(false);
        Login();
        return;
    }
    LeaveApp();
}

void CWelcomeScene::StartUpdate() {
    // Done, the process ends; failed, the failure event logs in. Not started: log in at once.
    if (!m_pUpdater->StartUpdate(events::kUpdateDownloadFailed.name, events::kUpdateDownloadSaved.name)) {
        Login();
        return;
    }
    RefreshProgress();
    m_pProgress->setVisible(true);
    schedule([this](float) { RefreshProgress(); }, kProgressTimer);
}

void CWelcomeScene::EndUpdateView() {
    unschedule(kProgressTimer);
    m_pProgress->setVisible(false);
}

void CWelcomeScene::RefreshProgress() {
    long long done = 0, total = -1;
    m_pUpdater->GetUpdateProgress(&done, &total);
    m_pProgress->SetProgress(done, total);
}
