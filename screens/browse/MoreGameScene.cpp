/*
 * Runs a two-button page whose main action is a package download through m_download. Enter or a
 * tap on the download button leads to downloadZarnoGame, which starts the task, shows the progress
 * and sets a timer to refresh it. The task reports to OnDownloadFinished, which takes the progress
 * down and, unless the download was cancelled, opens the outcome dialog. Enter, Back and taps look
 * for a running download and an open dialog before they act on the page.
 */
#include "MoreGameScene.h"

#include <vector>

#include "ArenaDialog.h"
#include "BuildChannel.h"
#include "CheckedFormat.h"
#include "DownloadProgress.h"
#include "InstallApk.h"
#include "XMLParser.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"

using kit::FocusAction;

namespace {
constexpr const char* kMainScreen = "CArenaMainScene";
constexpr const char* kDown = "button_moregamescene_down";
constexpr const char* kCancel = "button_moregamescene_cancel";
constexpr const char* kOutcomeView = "dialog_moregamescene_tips";
constexpr const char* kOk = "button_arenadialog_ok";
constexpr const char* kProgressTimer = "moregameprogresstimer";
}  // namespace

CMoreGameScene* CMoreGameScene::create() {
    auto* scene = new CMoreGameScene();
    // Until init succeeds the object is not autoreleased, so a failure has to delete it here.
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool CMoreGameScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("arenamoregamescene.csb");
    if (!layout) return false;
    auto* background = dynamic_cast<engine::ui::ImageView*>(engine::ui::Helper::seekWidgetByName(layout, "image_moregamescene_bk"));
    auto* mask = dynamic_cast<engine::ui::ImageView*>(engine::ui::Helper::seekWidgetByName(layout, "image_moregamescene_mask"));
    // Both images are swapped on one build channel only, but a layout lacking either fails on
    // every channel.
    if (!background || !mask) return false;
    addChild(layout);

    // Download on the left or top, cancel on the right or below; a hidden download is no target.
    auto toDownload = [this] {
        // Tested at the time of the key press: init hides the button only later, and m_pDown is
        // not yet set when this function is created.
        if (m_pDown->isVisible()) m_table.FocusOn(kDown);
    };
    const std::vector<kit::FocusEdge> edges = {
        {kDown, FocusAction::Down, kCancel},
        {kDown, FocusAction::Right, kCancel},
        {kCancel, FocusAction::Up, "", toDownload},
        {kCancel, FocusAction::Left, "", toDownload},
    };
    if (!m_table.Build(layout, edges)) return false;
    m_pDown = dynamic_cast<engine::ui::Button*>(m_table.Get(kDown));
    m_pCancel = dynamic_cast<engine::ui::Button*>(m_table.Get(kCancel));
    if (!m_pDown || !m_pCancel) return false;
    for (const char* name : {kDown, kCancel}) {
        // Capturing the pointer is enough, because the names are string literals that outlive the
        // listener.
        m_table.Get(name)->addClickEventListener([this, name](engine::Ref*) {
            // Under the progress or the outcome a tap on the page changes nothing.
            if (IsDownloading() || m_views.AnyShown()) return;
            RemoveAllFocus();
            m_table.FocusOn(name);
            FocusEnter();
        });
    }
    m_table.FocusOn(kDown);
    m_focus.SetScreenTable(&m_table);
    if (!m_views.Build(this, &m_focus,
                       {{kOutcomeView, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "", {kOk}, {}}}))
        return false;
    m_views.RouteClicks([this] { FocusEnter(); });
    m_pProgress = DownloadProgress::create();
    if (!m_pProgress) return false;
    m_pProgress->setTitleText(shell::LocalizedString("moregame_downloading"));
    m_pProgress->setHintText(shell::LocalizedString("moregame_download_hint"));
    m_pProgress->setName("progress_moregamescene");
    m_pProgress->setVisible(false);
    // Order 20 draws the progress above the layout, which was added with the default order.
    addChild(m_pProgress, 20);

    if (browse::BuildChannelIs("xiaomi")) {
        background->loadTexture("general/img/moregamescene_about_bk.jpg");
        mask->loadTexture("general/img/moregamescene_about1_bk.png");
        m_pDown->setVisible(false);
        RemoveAllFocus();
        // The focus was put on the download button earlier in init; with that button hidden it has
        // to move to the one that remains.
        m_table.FocusOn(kCancel);
    }
    return true;
}

void CMoreGameScene::onEnter() {
    Scene::onEnter();
    GoogleAnalytics::SendScreenView("moregame");
    m_input.Attach(this);
}

void CMoreGameScene::onExit() {
    // The timer's function uses this screen, so it is stopped when the screen leaves, even if the
    // download has not reported yet.
    unschedule(kProgressTimer);
    m_input.Detach();
    Scene::onExit();
}

void CMoreGameScene::RemoveAllFocus() { m_table.ClearAll(); }

// While the download runs its progress covers the page: the keys wait for it (Back cancels).
void CMoreGameScene::FocusMoveUp() {
    if (!IsDownloading()) m_focus.Move(FocusAction::Up);
}
void CMoreGameScene::FocusMoveDown() {
    if (!IsDownloading()) m_focus.Move(FocusAction::Down);
}
void CMoreGameScene::FocusMoveLeft() {
    if (!IsDownloading()) m_focus.Move(FocusAction::Left);
}
void CMoreGameScene::FocusMoveRight() {
    if (!IsDownloading()) m_focus.Move(FocusAction::Right);
}

void CMoreGameScene::FocusEnter() {
    // The dialog is tested first, so the press that dismisses an outcome does not also start
    // another download.
    if (m_views.AnyShown()) {
        m_views.Hide();  // back to the download button
        return;
    }
    if (IsDownloading()) return;
    engine::ui::Widget* focused = m_table.Focused();
    // The visibility test keeps a hidden download button from starting anything, even if it holds
    // the focus.
    if (focused == m_pDown && m_pDown->isVisible()) downloadZarnoGame();
    else if (focused == m_pCancel) keyBackClicked();
}

void CMoreGameScene::downloadZarnoGame() {
    if (IsDownloading()) return;  // a press while it runs is not a second download
    // Sent before the checks below, so a press is counted even where no download can start.
    GoogleAnalytics::SendEvent("player", "click", "downloadclient", 0);
    if (!shell::HasInstallApk()) return;
    // The host fetches the package the page advertises (the desktop saves it, a device installs it).
    if (!m_download.Start("", [this](shell::InstallApkTask::Outcome outcome) { OnDownloadFinished(outcome); })) return;
    // Called once before the progress appears, so it does not open with the figures of an earlier
    // download.
    RefreshProgress();
    m_pProgress->setVisible(true);
    // EndProgress and onExit stop the timer by this same key.
    schedule([this](float) { RefreshProgress(); }, kProgressTimer);
}

void CMoreGameScene::RefreshProgress() { m_pProgress->SetProgress(m_download.Done(), m_download.Total()); }

void CMoreGameScene::EndProgress() {
    unschedule(kProgressTimer);
    m_pProgress->setVisible(false);
}

void CMoreGameScene::OnDownloadFinished(shell::InstallApkTask::Outcome outcome) {
    // Runs for every outcome, so the timer and the progress never outlast the download.
    EndProgress();
    using Outcome = shell::InstallApkTask::Outcome;
    // The user asked for this one, so no dialog follows.
    if (outcome == Outcome::Cancelled) return;
    if (outcome == Outcome::Installed) {
        const std::string saved = m_download.SavedPath();
        // With a saved path the text names it; an empty path selects the text that needs none.
        ShowOutcome("moregame_saved_title", saved.empty() ? shell::LocalizedString("moregame_handed")
                                                          : CheckedFormat(shell::LocalizedString("moregame_saved"), {saved}));
        return;
    }
    std::string why = m_download.FailureText();
    // Keeps the message from ending in a blank when the task gives no reason.
    if (why.empty()) why = "-";
    ShowOutcome("moregame_failed_title", CheckedFormat(shell::LocalizedString("moregame_failed"), {why}));
}

// The texts are set before the dialog is shown, because the same dialog serves success and
// failure.
void CMoreGameScene::ShowOutcome(const char* titleKey, const std::string& text) {
    auto* dialog = m_views.View<ArenaDialog>(kOutcomeView);
    dialog->setTitleText(shell::LocalizedString(titleKey));
    dialog->setDetailText(text);
    m_views.Show(kOutcomeView, kOk);
}

// Each press undoes one layer: a running download, then an open outcome, then the page itself.
// Back during a download therefore stays on this screen, and a further press after the cancelled
// outcome has arrived returns to the hub.
void CMoreGameScene::keyBackClicked() {
    if (IsDownloading()) {
        m_download.Cancel();  // the outcome, Cancelled, hides the progress
        return;
    }
    if (m_views.AnyShown()) {
        m_views.Hide();
        return;
    }
    kit::GoToScreen(kMainScreen, kit::Slide::FromBottom);
}
