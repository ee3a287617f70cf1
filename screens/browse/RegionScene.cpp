#include "RegionScene.h"

#include <algorithm>
#include <memory>

#include "ArenaDialog.h"
#include "ArenaEvents.h"
#include "CheckedFormat.h"
#include "RegionItemLayer.h"
#include "RegionLay.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "User.h"
#include "XMLParser.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

using kit::FocusAction;

namespace {

constexpr const char* kMainScreen = "CArenaMainScene";
constexpr const char* kTips = "dialog_regionscene_tips";
// A failed list is asked for again by itself while the screen stays without it (the server may be
// back in a moment): after 2 s, then twice as long each time, at most every 16 s.
constexpr const char* kRetryTimer = "regionscene_list_retry";
constexpr float kFirstRetrySeconds = 2.0f;
constexpr float kLastRetrySeconds = 16.0f;
constexpr const char* kPage = "pageView_retionscene";
constexpr const char* kAll = "button_arenaregion_all";
constexpr const char* kOtherGame = "button_regionscene_othergame";
constexpr float kTitlePadding = 20;

template <typename T>
T* Find(engine::Node* root, const char* name) {
    return dynamic_cast<T*>(engine::ui::Helper::seekWidgetByName(root, name));
}

}  // namespace

CRegionScene* CRegionScene::create() {
    auto* scene = new CRegionScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool CRegionScene::init() {
    if (!Scene::init()) return false;
    engine::Node* layout = engine::CSLoader::createNode("arenaregionscene.csb");
    if (!layout) return false;
    m_pPageView = Find<engine::ui::PageView>(layout, kPage);
    m_pGameName = Find<engine::ui::Text>(layout, "text_regionscene_gamename");
    m_pTitleBk = Find<engine::ui::ImageView>(layout, "image_regionscene_toptitle_bk");
    m_pOtherGame = Find<engine::ui::Button>(layout, kOtherGame);
    engine::Node* panel = Find<engine::ui::Layout>(layout, "panel_regeionscene");
    m_pMoreLeft = Find<engine::ui::ImageView>(layout, "image_regionscene_more_left");
    m_pMoreRight = Find<engine::ui::ImageView>(layout, "image_regionscene_more_right");
    if (!m_pPageView || !m_pGameName || !m_pTitleBk || !m_pOtherGame || !panel || !m_pMoreLeft || !m_pMoreRight)
        return false;
    m_pAllTab = Find<engine::ui::Button>(panel, kAll);
    m_pUnderline = Find<engine::ui::ImageView>(panel, "image_regionscene_top_select_line");
    if (!m_pAllTab || !m_pUnderline) return false;
    addChild(layout);

    // The list: moves inside it are page moves; the top bar's moves are plain edges.
    auto page = [this](int d) { return [this, d] { if (CRegionLay* lay = CurrentPage()) PressDirectKey(lay, d); }; };
    const std::vector<kit::FocusEdge> edges = {
        {kPage, FocusAction::Up, "", page(kUp)},
        {kPage, FocusAction::Down, "", page(kDown)},
        {kPage, FocusAction::Left, "", page(kLeft)},
        {kPage, FocusAction::Right, "", page(kRight)},
        {kAll, FocusAction::Down, "",
         [this] {
             // An empty page takes no focus: the top bar keeps it.
             CRegionLay* lay = CurrentPage();
             if (lay && lay->cardCount() > 0) {
                 setFocusedFalse();
                 m_table.FocusOn(kPage);
                 PressDirectKey(lay, kFromTop);
             }
         }},
        {kAll, FocusAction::Up, kOtherGame},
        {kAll, FocusAction::Right, kOtherGame},
        {kOtherGame, FocusAction::Left, kAll},
        {kOtherGame, FocusAction::Down, "",
         [this] {
             setFocusedFalse();
             m_table.FocusOn(kAll);
             if (CRegionLay* lay = CurrentPage()) lay->removeAllFoucseFlag();
         }},
    };
    std::string error;
    if (!m_table.Build(layout, edges, {}, &error)) return false;
    // The underline marks the all tab whenever it has the focus.
    m_table.SetOnFocus([this](engine::ui::Widget* w) {
        m_pUnderline->setVisible(w == m_pAllTab);
        if (w == m_pAllTab && !m_bClosingTips) OnAllTabEntered();
    });
    m_focus.SetScreenTable(&m_table);

    if (!m_views.Build(this, &m_focus,
                       {{kTips, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "",
                         {"button_arenadialog_ok"}, {}}},
                       &error))
        return false;
    m_pTipsDialog = m_views.View<ArenaDialog>(kTips);
    if (!m_pTipsDialog) return false;
    m_pTipsDialog->setTitleText(shell::LocalizedString("region_tips_title"));
    m_views.RouteClicks([this] { FocusEnter(); });

    m_pOtherGame->addClickEventListener([this](engine::Ref*) {
        if (m_views.AnyShown()) return;
        setFocusedFalse();
        m_table.FocusOn(kOtherGame);
        FocusEnter();
    });
    m_pAllTab->addClickEventListener([this](engine::Ref*) {
        if (m_views.AnyShown()) return;
        setFocusedFalse();
        m_table.FocusOn(kAll);
        if (CRegionLay* lay = CurrentPage()) lay->removeAllFoucseFlag();
    });

    m_pPageView->setPassFocusToChild(true);
    m_table.FocusOn(kAll);

    m_gameNameFormat = m_pGameName->getString();
    std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
    game_t& game = *copy;
    ShowGameName(CUser::GetInstance()->GetUserGameInfo(&game) ? game.gamename : "");
    return true;
}

void CRegionScene::onEnterTransitionDidFinish() {
    Scene::onEnterTransitionDidFinish();
    GoogleAnalytics::SendScreenView("arenalist");
    m_pPageView->addEventListener(
        [this](engine::Ref* sender, engine::ui::PageView::EventType type) { pageViewEvent(sender, int(type)); });
    m_input.Attach(this);
    m_events.Listen(events::kArenaListOk, [this](const char*) {
        m_bFetching = false;
        m_bListFailed = false;
        m_retrySeconds = 0;
        unschedule(kRetryTimer);
        std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
        game_t& game = *copy;
        if (CUser::GetInstance()->GetUserGameInfo(&game)) setGameinfo(game);
        if (m_bFailureShown) CloseTips();  // the failure it told of is over
    });
    // A failed fetch says why and asks again by itself a little later; entering the all-arenas tab
    // again fetches again at once.
    m_events.Listen(events::kArenaListFailed, [this](const char* text) { OnArenaListFailed(text); });
    FetchArenas();
}

void CRegionScene::FetchArenas() {
    std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
    game_t& game = *copy;
    if (!CUser::GetInstance()->GetUserGameInfo(&game)) return;
    m_bListFailed = false;
    m_bFetching = true;
    unschedule(kRetryTimer);  // this fetch is the retry
    CUser::GetInstance()->GetArenaListForGameFromServer(game.gameid);
}

void CRegionScene::OnArenaListFailed(const char* text) {
    m_bFetching = false;
    m_bListFailed = true;
    m_retrySeconds = m_retrySeconds <= 0 ? kFirstRetrySeconds : std::min(m_retrySeconds * 2, kLastRetrySeconds);
    scheduleOnce([this](float) {
        if (m_bListFailed && !m_bFetching) FetchArenas();
    }, m_retrySeconds, kRetryTimer);
    const std::string why = text && *text ? text : shell::LocalizedString("arenalist_timeout");
    m_pTipsDialog->setTitleText(shell::LocalizedString("arenalist_failed_title"));
    m_pTipsDialog->setContentText(why);
    m_views.Show(kTips);
    m_bFailureShown = true;
    setFocusedFalse();
}

void CRegionScene::OnAllTabEntered() {
    if (m_bListFailed && !m_bFetching) FetchArenas();
}

void CRegionScene::onExit() {
    unschedule(kRetryTimer);
    m_input.Detach();
    m_events.RemoveAll();
    Scene::onExit();
}

void CRegionScene::ShowGameName(const char* name) {
    m_pGameName->setString(CheckedFormat(m_gameNameFormat, {name}));
    // The text is set first, because the background's width follows it: a name 180 wide gives 180
    // + 20 = 200.
    const engine::Size bk = m_pTitleBk->getContentSize();
    m_pTitleBk->setContentSize(engine::Size(m_pGameName->getContentSize().width + kTitlePadding, bk.height));
}

CRegionLay* CRegionScene::CurrentPage() const {
    if (m_pPageView->getPageCount() == 0) return nullptr;
    const ssize_t index = m_pPageView->getCurrentPageIndex();
    // A negative index is read as the first page; a page of some other class gives null.
    return dynamic_cast<CRegionLay*>(m_pPageView->getItem(index < 0 ? 0 : index));
}

void CRegionScene::setGameinfo(const game_t& game) {
    ShowGameName(game.gamename);
    m_pPageView->removeAllPages();
    CRegionLay* lay = CRegionLay::create();
    if (!lay) return;
    lay->setName("page_regionscene_0");
    const int n = lay->setData(game);
    const bool tipsShown = m_views.AnyShown();
    if (!tipsShown) {
        setFocusedFalse();
        m_table.FocusOn(n < 1 ? kAll : kPage);
    }
    for (int i = 0; i < n; ++i) {
        engine::ui::Button* surface = lay->card(i)->button();
        // Both listeners keep the index and not the card, which is looked up again on the current
        // page. A click enters the arena; the touch listener does not look at the event type, so
        // each touch event just selects the card.
        surface->addClickEventListener([this, i](engine::Ref*) { OnCardTouched(i, true); });
        surface->addTouchEventListener([this, i](engine::Ref*, engine::ui::Widget::TouchEventType) { OnCardTouched(i, false); });
    }
    m_pPageView->addPage(lay);
    // This page is set up right here, so pageViewEvent has to leave it alone.
    lay->m_bEntered = true;
    lay->scrollView()->addEventListener([this](engine::Ref*, engine::ui::ScrollView::EventType) { UpdateMoreHints(); });
    UpdateMoreHints();
    if (n > 0 && !tipsShown) {
        lay->selectCard(0);
        setFocusedFalse();
        m_table.FocusOn(kPage);
    }
}

void CRegionScene::OnCardTouched(int index, bool enter) {
    // Under the tips dialog a card would take the focus from its ok button.
    if (m_views.AnyShown()) return;
    CRegionLay* lay = CurrentPage();
    if (!lay || !lay->card(index)) return;
    // The highlight has to move first: FocusEnter enters the card that is highlighted and is not
    // told the index.
    lay->selectCard(index);
    lay->m_iCurrentItem = index;
    setFocusedFalse();
    m_table.FocusOn(kPage);
    if (enter) FocusEnter();
}

void CRegionScene::UpdateMoreHints() {
    CRegionLay* lay = CurrentPage();
    bool left = false, right = false;
    if (lay) {
        engine::ui::ScrollView* view = lay->scrollView();
        const float x = view->getInnerContainer()->getPositionX();
        // The container's x turns negative as the list scrolls. With 8 cards, 1388 wide in a view
        // of 1041, x = 0 shows just the right arrow; at x = -347 the right edge is 1041 and just
        // the left arrow remains. The half unit keeps rounding from showing an arrow at an end.
        left = x < -0.5f;
        right = x + view->getInnerContainerSize().width > view->getContentSize().width + 0.5f;
    }
    m_pMoreLeft->setVisible(left);
    m_pMoreRight->setVisible(right);
}

void CRegionScene::setFocusedFalse() {
    m_table.ClearAll();
    m_pUnderline->setVisible(false);
}

// Moves the highlight for one key press. Directions other than kFromTop are added to the card
// index, so the target is t = i + d; a target outside 0 to n - 1 asks for the neighbouring page.
void CRegionScene::PressDirectKey(CRegionLay* lay, int d) {
    const int n = lay ? lay->cardCount() : 0;
    if (n == 0) return;
    // The cards' own pitch, so the last column stays reachable.
    lay->scrollView()->setInnerContainerSize(engine::Size(CRegionLay::InnerWidth(n), 0));
    if (d == kFromTop) {
        // Card 0 is where the list starts: show it, wherever the list was left scrolled.
        lay->scrollView()->scrollToPercentHorizontal(0, 0.2f, true);
        lay->m_iCurrentItem = 0;
        lay->selectCard(0);
        return;
    }
    const int i = lay->highlightedCard();
    if (i < 0) return;
    // Even indexes are the top row, so Up leaves the list for the all tab and drops the card's
    // highlight.
    if (i % 2 == 0 && d == kUp) {
        setFocusedFalse();
        m_table.FocusOn(kAll);
        lay->card(i)->setSelected(false);
        return;
    }
    const int t = i + d;
    if (t >= 0 && t < n) {
        lay->scrollView()->scrollToPercentHorizontal(CRegionLay::PercentForCard(t, n), 0.2f, true);
        lay->m_iCurrentItem = t;
        lay->selectCard(t);
        return;
    }
    const ssize_t current = m_pPageView->getCurrentPageIndex();
    const ssize_t pages = ssize_t(m_pPageView->getPageCount());
    // Cleared for a page being left, and set again when there is no neighbour: with one page,
    // current is 0 and pages - 1 is 0, so both ends stay put.
    lay->m_bEntered = false;
    if (t < 0) {
        if (current <= 0) lay->m_bEntered = true;
        else m_pPageView->scrollToPage(current - 1);
    } else {
        if (current >= pages - 1) lay->m_bEntered = true;
        else m_pPageView->scrollToPage(current + 1);
    }
}

void CRegionScene::pageViewEvent(engine::Ref*, int) {
    CRegionLay* lay = CurrentPage();
    if (!lay || lay->m_bEntered) return;
    lay->m_bEntered = true;
    // A page never moved through or touched has -1 here and starts at card 0; otherwise its old
    // highlight stands.
    if (lay->m_iCurrentItem == -1 && lay->cardCount() > 0) lay->selectCard(0);
}

void CRegionScene::FocusMoveDown() {
    if (m_views.AnyShown()) return;
    if (m_table.Focused()) {
        m_table.Move(FocusAction::Down);
        return;
    }
    // Nothing focused: as from the back-to-games button.
    setFocusedFalse();
    m_table.FocusOn(kAll);
    if (CRegionLay* lay = CurrentPage()) lay->removeAllFoucseFlag();
}

void CRegionScene::FocusMoveUp() {
    if (m_views.AnyShown()) return;
    if (m_table.Focused()) {
        m_table.Move(FocusAction::Up);
        return;
    }
    // With nothing focused, the button is focused just so that Down can run its edge, which ends
    // on the all tab and clears the card highlights. Left and Right borrow this path.
    m_table.FocusOn(kOtherGame);
    FocusMoveDown();
}

void CRegionScene::FocusMoveLeft() {
    if (m_views.AnyShown()) return;
    if (!m_table.Focused()) return FocusMoveUp();
    m_table.Move(FocusAction::Left);
}

void CRegionScene::FocusMoveRight() {
    if (m_views.AnyShown()) return;
    if (!m_table.Focused()) return FocusMoveUp();
    m_table.Move(FocusAction::Right);
}

void CRegionScene::OpenTips(const char* contentKey) {
    m_pTipsDialog->setTitleText(shell::LocalizedString("region_tips_title"));
    m_pTipsDialog->setContentText(shell::LocalizedString(contentKey));
    m_views.Show(kTips);
    m_bFailureShown = false;
    setFocusedFalse();
}

void CRegionScene::CloseTips() {
    m_bFailureShown = false;
    m_views.Hide(false);
    setFocusedFalse();
    // Without arenas (a failed list) the focus waits on the all-arenas tab: entering it again,
    // or Enter on it, fetches again.
    CRegionLay* lay = CurrentPage();
    m_bClosingTips = true;
    m_table.FocusOn(lay && lay->cardCount() > 0 ? kPage : kAll);
    m_bClosingTips = false;
}

void CRegionScene::FocusEnter() {
    if (m_views.AnyShown()) {
        CloseTips();
        return;
    }
    engine::ui::Widget* focused = m_table.Focused();
    if (focused == m_pPageView) {
        CRegionLay* lay = CurrentPage();
        if (!lay) return;
        switch (lay->enterSelect()) {
            case ARENA_STATUS_NOT_OPEN:
            case ARENA_STATUS_CLOSED_FOR_NOW: OpenTips("arena_disenable"); break;
            case ARENA_STATUS_CLOSING:
            case ARENA_STATUS_CLOSED: OpenTips("arena_timeout"); break;
            case ARENA_STATUS_FULL: OpenTips("region_is_full"); break;
            default: break;  // open: the live screen replaces this one; unknown: nothing
        }
        return;
    }
    if (focused == m_pOtherGame) kit::GoToScreen(kMainScreen, kit::Slide::FromBottom);
    else if (focused == m_pAllTab) OnAllTabEntered();
}

void CRegionScene::keyBackClicked() {
    if (m_views.AnyShown()) {
        CloseTips();
        return;
    }
    kit::GoToScreen(kMainScreen, kit::Slide::FromBottom);
}
