#include "MainScene.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AnyImageView.h"
#include "ArenaDialog.h"
#include "Hit.h"
#include "Records.h"
#include "ScreenRegistry.h"
#include "Sender.h"
#include "User.h"
#include "XMLParser.h"
#include "2d/ActionInterval.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Helper;

namespace {

constexpr const char* kBackgroundPlaceholder = "general/img/welcome_bk.png";
// Screens reached from the bottom row and the cards, by class name.
const char* const kBottomScreens[] = {"SetScene", "ArenaRuleScene", "CMoreGameScene"};
constexpr const char* kArenaListScreen = "CRegionScene";

template <typename T>
T* Find(engine::Node* root, const char* name) {
    return dynamic_cast<T*>(Helper::seekWidgetByName(root, name));
}

void SendEvent(const char* category, const char* action, const char* label, int value) {
    auto* hit = new GoogleAnalytics::EventHit();
    hit->SetEventParam(category, action, label, value);
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
}

bool ChannelIs(const char* channel) {
    shell::XMLParser* table = shell::XMLParser::parseWithFile("version.xml", "version/");
    const char* value = table ? table->getString("channel") : nullptr;
    return value && std::string(value) == channel;
}

}  // namespace

// --- CArenaMainItemLayer --------------------------------------------------------------------------

CArenaMainItemLayer* CArenaMainItemLayer::create() {
    auto* card = new CArenaMainItemLayer();
    if (!card->init()) {
        delete card;
        return nullptr;
    }
    card->autorelease();
    return card;
}

bool CArenaMainItemLayer::init() {
    if (!Layout::init()) return false;
    engine::Node* root = engine::CSLoader::createNode("arenamainscene_itemlayer.csb");
    if (!root) return false;
    m_pFrame = Find<Button>(root, "button_arenamainscene_item_bk");
    m_pPicPanel = Find<engine::ui::Layout>(root, "panel_arenamainscene_item");
    m_pMask = Find<engine::ui::ImageView>(root, "image_arenamainscene_itemmask");
    if (!m_pFrame || !m_pPicPanel || !m_pMask) return false;
    addChild(root);
    setContentSize(engine::Size(CArenaMainScene::kCardWidth, CArenaMainScene::kCardHeight));
    return true;
}

// --- CArenaMainScene ------------------------------------------------------------------------------

Vec2 CArenaMainScene::CardPosition(int i, int c) {
    if (i == c) return Vec2(0, 0);
    if (i > c) return Vec2(float((i - c - 1) * double(kPitch) + kEnlargedWidth + (i - c) * double(kGap)), 0);
    return Vec2(float(-kEnlargedWidth - (c - i - 1) * double(kPitch)), 0);
}

CArenaMainScene* CArenaMainScene::create() {
    auto* scene = new CArenaMainScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool CArenaMainScene::init() {
    if (!Scene::init()) return false;
    m_pTipsDialog = ArenaDialog::create();
    if (!m_pTipsDialog) return false;
    m_pTipsDialog->m_pOkBtn->addClickEventListener([this](engine::Ref*) { FocusEnter(); });
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    m_pBackground = AnyImageView::create();
    if (!m_pBackground) return false;
    m_pBackground->ignoreContentAdaptWithSize(false);
    m_pBackground->setContentSize(m_visibleSize);
    m_pBackground->setAnchorPoint(Vec2(0, 0));
    m_pBackground->setName("image_arenaregionscene_gamebk");

    engine::Node* layout = engine::CSLoader::createNode("arenamainscene.csb");
    if (!layout) return false;
    engine::ui::Widget* backgroundPanel = Helper::seekWidgetByName(layout, "panel_arenaregionscene_gamebk");
    m_pPageView = Find<engine::ui::PageView>(layout, "pageView_arenaregionscene");
    engine::ui::Widget* bottom = Helper::seekWidgetByName(layout, "panel_arenaregionscene_bottom_bk");
    if (!backgroundPanel || !m_pPageView || !bottom) return false;
    const char* names[] = {"button_arenaregionscene_set", "button_arenaregionscene_rule", "button_arenaregionscene_more",
                           "button_arenaregionscene_exit"};
    for (int t = 0; t < 4; ++t) {
        m_pBottomBtn[t] = Find<Button>(bottom, names[t]);
        if (!m_pBottomBtn[t]) return false;
        m_pBottomBtn[t]->addClickEventListener([this, t](engine::Ref*) { OnBottomClicked(t); });
    }
    m_pMove = Find<engine::ui::ImageView>(bottom, "image_arenaregionscene_move");
    if (!m_pMove) return false;
    m_pRememberBtn = m_pBottomBtn[0];
    m_iBottomIndex = 0;
    m_fMarkerTargetX = m_pMove->getPositionX();

    if (ChannelIs("xiaomi"))
        m_pBottomBtn[2]->loadTextures("general/img/arenaregionscene_about_bk.png", "general/img/arenaregionscene_about_bk.png", "");

    m_pMove->setVisible(false);
    m_pPageView->addEventListener([this](engine::Ref* sender, engine::ui::PageView::EventType type) {
        pageViewEvent(sender, int(type));
    });
    browse::GiveFocus(m_pPageView, false);

    CUser* user = CUser::GetInstance();
    const int count = user->GetGameCount();
    for (int i = 0; i < count; ++i) {
        game_t game;
        if (!user->GetGameAtIndex(i, &game)) continue;
        CArenaMainItemLayer* card = CArenaMainItemLayer::create();
        if (!card) return false;
        card->setAnchorPoint(Vec2(0, 0));
        card->setName("item_arenaregionscene_" + std::to_string(i));
        if (i == 0) {
            card->m_pMask->setVisible(true);
            card->m_pFrame->setHighlighted(true);
            card->setScale(kEnlarged);
            m_pBackground->loadTexture(game.bgpicurl, kBackgroundPlaceholder);
            backgroundPanel->addChild(m_pBackground);
        } else {
            card->m_pMask->setVisible(false);
            card->m_pFrame->setHighlighted(false);
            card->setScale(1.0f);
        }
        AnyImageView* picture = AnyImageView::create();
        if (!picture) return false;
        picture->ignoreContentAdaptWithSize(false);
        picture->setContentSize(engine::Size(kCardWidth, kCardHeight));
        picture->setAnchorPoint(Vec2(0, 0));
        picture->setName("image_arenamainscene_item_pic");
        picture->loadTexture(game.gamepicurl, "");
        card->m_pPicPanel->addChild(picture);
        card->m_pPicPanel->addClickEventListener([this, i](engine::Ref*) { OnCardClicked(i); });
        m_pPageView->addPage(card);
    }
    if (!m_pBackground->getParent()) {
        m_pBackground->loadTexture("", kBackgroundPlaceholder);
        backgroundPanel->addChild(m_pBackground);
    }
    // The page view spaces its pages evenly; the cover flow puts them where the page turn does.
    LayOutCards(false);

    addChild(layout);
    addChild(m_pTipsDialog, 10);
    m_pTipsDialog->setName("dialog_arenaregionscene_tips");
    m_pTipsDialog->setVisible(false);
    m_pExitDialog = ArenaTwoDialog::create();
    if (!m_pExitDialog) return false;
    m_pExitDialog->setName("dialog_arenaregionscene_exit");
    m_pExitDialog->setTitleText(shell::LocalizedString("exit_dialog_title"));
    m_pExitDialog->setContentText(shell::LocalizedString("exit_dialog_content"));
    addChild(m_pExitDialog, 10);
    m_pExitDialog->setVisible(false);
    Button* ok = m_pExitDialog->m_pOkBtn;
    Button* cancel = m_pExitDialog->m_pCancelBtn;
    ok->addClickEventListener([this, ok, cancel](engine::Ref*) {
        ok->setHighlighted(true);
        cancel->setHighlighted(false);
        cancel->setFocused(false);
        browse::GiveFocus(ok);
        FocusEnter();
    });
    cancel->addClickEventListener([this, ok, cancel](engine::Ref*) {
        cancel->setHighlighted(true);
        ok->setHighlighted(false);
        ok->setFocused(false);
        browse::GiveFocus(cancel);
        FocusEnter();
    });
    return true;
}

void CArenaMainScene::onEnter() {
    Scene::onEnter();
    auto* hit = new GoogleAnalytics::ScreenViewHit();
    hit->SetScreenViewParam("main");
    GoogleAnalytics::Sender::GetInstance()->Send(hit);
    m_listeners = browse::RegisterInput(this);
}

void CArenaMainScene::onExit() {
    browse::RemoveInput(&m_listeners);
    Scene::onExit();
}

CArenaMainItemLayer* CArenaMainScene::Card(int index) const {
    return dynamic_cast<CArenaMainItemLayer*>(m_pPageView->getItem(index));
}

int CArenaMainScene::CurrentPage() const { return int(m_pPageView->getCurrentPageIndex()); }

bool CArenaMainScene::DialogShown() const { return m_pTipsDialog->isVisible() || m_pExitDialog->isVisible(); }

void CArenaMainScene::ShowBackground(int index) {
    game_t game;
    if (CUser::GetInstance()->GetGameAtIndex(index, &game)) m_pBackground->loadTexture(game.bgpicurl, kBackgroundPlaceholder);
}

void CArenaMainScene::LayOutCards(bool instantly) {
    const int c = CurrentPage();
    const int count = int(m_pPageView->getPageCount());
    for (int i = 0; i < count; ++i) {
        CArenaMainItemLayer* card = Card(i);
        if (!card) continue;
        card->m_pMask->setVisible(i == c);
        card->m_pFrame->setHighlighted(i == c);
        card->stopAllActions();
        if (instantly) {
            card->runAction(engine::Spawn::create(engine::MoveTo::create(0, CardPosition(i, c)),
                                                  engine::ScaleTo::create(0, CardScale(i, c))));
        } else {
            card->setPosition(CardPosition(i, c));
            card->setScale(CardScale(i, c));
        }
    }
}

void CArenaMainScene::pageViewEvent(engine::Ref*, int) {
    const int c = CurrentPage();
    if (c < 0) return;
    ShowBackground(c);
    LayOutCards(true);
}

engine::ActionInterval* CArenaMainScene::ButtonMoveBy(const Vec2& offset) { return engine::MoveBy::create(0.2f, offset); }

void CArenaMainScene::MoveMarkerBy(float dx) {
    // Moves do not stack in this engine: a move still running is finished at once, so quick key
    // presses never lose a step.
    m_pMove->stopAllActions();
    m_pMove->setPositionX(m_fMarkerTargetX);
    m_fMarkerTargetX += dx;
    m_pMove->runAction(ButtonMoveBy(Vec2(dx, 0)));
}

void CArenaMainScene::displayFoucseBtn() {
    for (Button* b : m_pBottomBtn) {
        b->setHighlighted(false);
        b->setFocused(false);
    }
    m_pPageView->setFocused(false);
}

void CArenaMainScene::RemoveAllBtnFocuse() {
    for (Button* b : m_pBottomBtn) b->setFocused(false);
    m_pPageView->setFocused(false);
}

void CArenaMainScene::RemoveAllFoucs() {
    displayFoucseBtn();
    browse::ClearFocus({m_pTipsDialog->m_pOkBtn, m_pExitDialog->m_pOkBtn, m_pExitDialog->m_pCancelBtn});
}

void CArenaMainScene::FocusMoveLeft() {
    if (m_pExitDialog->isVisible()) {
        Button* ok = m_pExitDialog->m_pOkBtn;
        Button* cancel = m_pExitDialog->m_pCancelBtn;
        if (cancel->isFocused()) {
            browse::ClearFocus(cancel);
            browse::GiveFocus(ok);
        }
        return;
    }
    if (m_pTipsDialog->isVisible()) return;
    if (m_pPageView->isFocused()) {
        if (CurrentPage() > 0) m_pPageView->scrollToPage(CurrentPage() - 1);
        return;
    }
    for (int t = 1; t < 4; ++t) {
        if (!m_pBottomBtn[t]->isFocused()) continue;
        m_pBottomBtn[t]->setHighlighted(false);
        m_pBottomBtn[t]->setFocused(false);
        browse::GiveFocus(m_pBottomBtn[t - 1]);
        m_pRememberBtn = m_pBottomBtn[t - 1];
        m_iBottomIndex = t - 1;
        MoveMarkerBy(-kMarkerStep);
        return;
    }
}

void CArenaMainScene::FocusMoveRight() {
    if (m_pExitDialog->isVisible()) {
        Button* ok = m_pExitDialog->m_pOkBtn;
        Button* cancel = m_pExitDialog->m_pCancelBtn;
        if (ok->isFocused()) {
            browse::ClearFocus(ok);
            browse::GiveFocus(cancel);
        }
        return;
    }
    if (m_pTipsDialog->isVisible()) return;
    if (m_pPageView->isFocused()) {
        const int c = CurrentPage();
        if (c >= 0 && c + 1 < int(m_pPageView->getPageCount())) m_pPageView->scrollToPage(c + 1);
        return;
    }
    for (int t = 0; t < 3; ++t) {
        if (!m_pBottomBtn[t]->isFocused()) continue;
        m_pBottomBtn[t]->setHighlighted(false);
        m_pBottomBtn[t]->setFocused(false);
        browse::GiveFocus(m_pBottomBtn[t + 1]);
        m_pRememberBtn = m_pBottomBtn[t + 1];
        m_iBottomIndex = t + 1;
        MoveMarkerBy(kMarkerStep);
        return;
    }
}

void CArenaMainScene::FocusMoveDown() {
    if (DialogShown() || !m_pPageView->isFocused()) return;
    if (CArenaMainItemLayer* card = Card(CurrentPage())) {
        card->m_pFrame->setHighlighted(false);
        card->m_pMask->setVisible(false);
    }
    displayFoucseBtn();
    browse::GiveFocus(m_pRememberBtn);
    m_pMove->setVisible(true);
}

void CArenaMainScene::FocusMoveUp() {
    if (DialogShown() || m_pPageView->isFocused()) return;
    displayFoucseBtn();
    browse::GiveFocus(m_pPageView, false);
    m_pMove->setVisible(false);
    if (CArenaMainItemLayer* card = Card(CurrentPage())) {
        card->m_pFrame->setHighlighted(true);
        card->m_pMask->setVisible(true);
    }
}

void CArenaMainScene::OpenTips(const char* contentKey) {
    m_pTipsDialog->setTitleText(shell::LocalizedString("look_forward_title"));
    m_pTipsDialog->setContentText(shell::LocalizedString(contentKey));
    m_pTipsDialog->setVisible(true);
    RemoveAllBtnFocuse();
    browse::GiveFocus(m_pTipsDialog->m_pOkBtn);
}

void CArenaMainScene::FocusEnter() {
    if (m_pTipsDialog->isVisible()) {
        m_pTipsDialog->m_pOkBtn->setFocused(false);
        m_pTipsDialog->setVisible(false);
        browse::GiveFocus(m_pPageView, false);
        return;
    }
    if (m_pExitDialog->isVisible()) {
        Button* ok = m_pExitDialog->m_pOkBtn;
        Button* cancel = m_pExitDialog->m_pCancelBtn;
        if (ok->isFocused()) {
            SendEvent("account", "auto", "logout", 0);
            browse::ClearFocus({ok, cancel});
            m_pExitDialog->setVisible(false);
            CUser::GetInstance()->Logout();
            usleep(150);
            std::exit(0);
        } else if (cancel->isFocused()) {
            m_pExitDialog->setVisible(false);
            browse::ClearFocus({ok, cancel});
        }
        return;
    }
    if (m_pPageView->isFocused()) {
        game_t game;
        if (!CUser::GetInstance()->GetGameAtIndex(CurrentPage(), &game)) return;
        if (game.gamestatus == 1) {
            CUser::GetInstance()->SetUserGameId(game.gameid);
            kit::GoToScreen(kArenaListScreen, kit::Slide::FromTop);
        } else {
            OpenTips(game.gamestatus == 2 ? "look_forward" : "game_disenable");
        }
        return;
    }
    for (int t = 0; t < 3; ++t)
        if (m_pBottomBtn[t]->isFocused()) {
            kit::GoToScreen(kBottomScreens[t], kit::Slide::FromTop);
            return;
        }
    if (m_pBottomBtn[3]->isFocused()) keyBackClicked();
}

void CArenaMainScene::keyBackClicked() {
    if (m_pTipsDialog->isVisible()) {
        m_pTipsDialog->setVisible(false);
        browse::GiveFocus(m_pPageView, false);
        return;
    }
    Button* ok = m_pExitDialog->m_pOkBtn;
    Button* cancel = m_pExitDialog->m_pCancelBtn;
    if (!m_pExitDialog->isVisible()) {
        if (CArenaMainItemLayer* card = Card(CurrentPage())) card->m_pFrame->setHighlighted(false);
        m_pExitDialog->setVisible(true);
        browse::ClearFocus(ok);
        browse::GiveFocus(cancel);
        return;
    }
    browse::ClearFocus({ok, cancel});
    m_pExitDialog->setVisible(false);
}

void CArenaMainScene::OnCardClicked(int index) {
    m_pMove->setVisible(false);
    // Under either dialog: a click on the cards would take the focus from the dialog's button and
    // leave it unanswerable by Enter, or turn pages beneath it.
    if (m_pTipsDialog->isVisible() || m_pExitDialog->isVisible()) return;
    if (index != CurrentPage()) {
        m_pPageView->scrollToPage(index);
        return;
    }
    displayFoucseBtn();
    browse::GiveFocus(m_pPageView, false);
    FocusEnter();
}

void CArenaMainScene::OnBottomClicked(int t) {
    RemoveAllBtnFocuse();
    m_pMove->setVisible(true);
    if (t != m_iBottomIndex) MoveMarkerBy((t - m_iBottomIndex) * kMarkerStep);
    for (Button* b : m_pBottomBtn) b->setHighlighted(false);
    browse::GiveFocus(m_pBottomBtn[t]);
    FocusEnter();
    m_iBottomIndex = t;
}

void CArenaMainScene::OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    browse::Perform(this, browse::ActionForKey(int(keyCode)));
}

void CArenaMainScene::OnGameControllerKeyDown(engine::Controller*, int keyCode, engine::Event*) {
    browse::Perform(this, browse::ActionForPadKey(keyCode));
}

void CArenaMainScene::OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event*) {
    browse::Perform(this, browse::ActionForAxis(axisCode, browse::AxisValue(controller, axisCode)));
}
