/*
 * Builds the page from its layout and drives two buttons through one focus table. init looks the
 * widgets up, wires the moves between the buttons and gives the first focus; keys move that focus
 * and a button click sets it, so both end in FocusEnter, which acts on whichever button is
 * focused. One build channel swaps the pictures and hides the download. Input is attached from
 * onEnter to onExit, so init has to have filled the table by then.
 */
#include "MoreGameScene.h"

#include <vector>

#include "BuildChannel.h"
#include "InstallApk.h"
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
}  // namespace

CMoreGameScene* CMoreGameScene::create() {
    auto* scene = new CMoreGameScene();
    // Until autorelease the scene belongs to this function, so a failed init deletes it here and
    // the caller gets null.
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
    if (!background || !mask) return false;
    addChild(layout);

    // Download on the left or top, cancel on the right or below; a hidden download is no target.
    auto toDownload = [this] {
        // Runs on a key move, after init has set m_pDown, although the lambda is made before that.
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
        // The name is captured as a pointer to a string constant, which outlives the listener.
        m_table.Get(name)->addClickEventListener([this, name](engine::Ref*) {
            RemoveAllFocus();
            m_table.FocusOn(name);
            FocusEnter();
        });
    }
    m_table.FocusOn(kDown);

    if (browse::BuildChannelIs("xiaomi")) {
        background->loadTexture("general/img/moregamescene_about_bk.jpg");
        mask->loadTexture("general/img/moregamescene_about1_bk.png");
        m_pDown->setVisible(false);
        // The download had just taken the focus; hidden, it would leave Enter with nothing to do,
        // so cancel takes over.
        RemoveAllFocus();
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
    m_input.Detach();
    Scene::onExit();
}

void CMoreGameScene::RemoveAllFocus() { m_table.ClearAll(); }

void CMoreGameScene::FocusMoveUp() { m_table.Move(FocusAction::Up); }
void CMoreGameScene::FocusMoveDown() { m_table.Move(FocusAction::Down); }
void CMoreGameScene::FocusMoveLeft() { m_table.Move(FocusAction::Left); }
void CMoreGameScene::FocusMoveRight() { m_table.Move(FocusAction::Right); }

void CMoreGameScene::FocusEnter() {
    engine::ui::Widget* focused = m_table.Focused();
    if (focused == m_pDown && m_pDown->isVisible()) downloadZarnoGame();
    else if (focused == m_pCancel) keyBackClicked();
}

void CMoreGameScene::downloadZarnoGame() {
    // The event goes out before the host call, so it counts presses and not finished installs.
    GoogleAnalytics::SendEvent("player", "click", "downloadclient", 0);
    // The host fetches and installs the package the page advertises; the screen stays as it is.
    shell::CallInstallApk("");
}

void CMoreGameScene::keyBackClicked() { kit::GoToScreen(kMainScreen, kit::Slide::FromBottom); }
