/*
 * Builds the hub from its layout and runs its two focus areas, the cards and the bottom row, with
 * two dialogs over them. Key moves go through m_focus to the edges of m_table, and edges that need
 * more than a change of focus call TurnPage, DownToBottomRow or UpToCards. A tap that acts focuses
 * its control and then calls FocusEnter, so keys and taps share one action path, which looks at
 * open dialogs before the page. Page turns come back through pageViewEvent, which updates
 * background, frames and card positions. The marker's place is kept apart from the remembered
 * button, which after init only sideways key moves change.
 */
#include "MainScene.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "AnyImageView.h"
#include "ArenaDialog.h"
#include "BuildChannel.h"
#include "Records.h"
#include "ScreenRegistry.h"
#include "Track.h"
#include "User.h"
#include "XMLParser.h"
#include "2d/ActionInterval.h"
#include "base/Director.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/PageView.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Widget;
using kit::FocusAction;

namespace {

constexpr const char* kPageView = "pageView_arenaregionscene";
// The order here is the position 0 to 3 used throughout: it indexes m_pBottomBtn and
// kBottomScreens, and the marker's travel is computed from it. Reordering one without the others
// sends a button to the wrong screen.
constexpr const char* kBottomNames[] = {"button_arenaregionscene_set", "button_arenaregionscene_rule",
                                        "button_arenaregionscene_more", "button_arenaregionscene_exit"};
constexpr const char* kTipsView = "dialog_arenaregionscene_tips";
constexpr const char* kExitView = "dialog_arenaregionscene_exit";
// Both dialogs use this button name, so the name alone does not tell them apart; FocusEnter first
// asks which dialog is shown.
constexpr const char* kOk = "button_arenadialog_ok";
constexpr const char* kCancel = "button_arenadialog_cancel";
constexpr const char* kBackgroundPlaceholder = "general/img/welcome_bk.png";
// Screens reached from the bottom row and the cards, by class name.
const char* const kBottomScreens[] = {"SetScene", "ArenaRuleScene", "CMoreGameScene"};
constexpr const char* kArenaListScreen = "CRegionScene";

// Yields null both when the name is missing and when the widget has another type, so one null test
// at the caller covers a changed layout.
template <typename T>
T* Find(engine::Node* root, const char* name) {
    return dynamic_cast<T*>(engine::ui::Helper::seekWidgetByName(root, name));
}

// Two-phase creation: a failed init deletes the object directly, since it has not been
// autoreleased yet. On success the caller gets an autoreleased pointer and must not delete it.
template <typename T>
T* Make() {
    auto* object = new T();
    if (!object->init()) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace

// --- CArenaMainItemLayer --------------------------------------------------------------------------

CArenaMainItemLayer* CArenaMainItemLayer::create() { return Make<CArenaMainItemLayer>(); }

// Fails unless the frame, picture panel and mask are all found, so the other methods use the three
// pointers without testing them.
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

void CArenaMainItemLayer::SetCurrent(bool current) {
    m_pMask->setVisible(current);
    m_pFrame->setHighlighted(current);
}

// --- CArenaMainScene: building --------------------------------------------------------------------

Vec2 CArenaMainScene::CardPosition(int i, int c) {
    // The current card sits at 0 and the others are measured from it. To the right, the first is
    // at 523.494 + 66 = 589.494 and the second at 458 + 523.494 + 132 = 1113.494; to the left,
    // they are at -523.494 and -981.494, with no kGap added.
    if (i == c) return Vec2(0, 0);
    if (i > c) return Vec2(float((i - c - 1) * double(kPitch) + kEnlargedWidth + (i - c) * double(kGap)), 0);
    return Vec2(float(-kEnlargedWidth - (c - i - 1) * double(kPitch)), 0);
}

CArenaMainScene* CArenaMainScene::create() { return Make<CArenaMainScene>(); }

bool CArenaMainScene::init() {
    if (!Scene::init()) return false;
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    m_pBackground = AnyImageView::create();
    if (!m_pBackground) return false;
    // Lets the size set next stand; otherwise the widget would take its texture's size and not
    // fill the visible area.
    m_pBackground->ignoreContentAdaptWithSize(false);
    m_pBackground->setContentSize(m_visibleSize);
    m_pBackground->setAnchorPoint(Vec2(0, 0));
    m_pBackground->setName("image_arenaregionscene_gamebk");

    engine::Node* layout = engine::CSLoader::createNode("arenamainscene.csb");
    if (!layout) return false;
    Widget* backgroundPanel = engine::ui::Helper::seekWidgetByName(layout, "panel_arenaregionscene_gamebk");
    m_pPageView = Find<engine::ui::PageView>(layout, kPageView);
    m_pMove = Find<engine::ui::ImageView>(layout, "image_arenaregionscene_move");
    if (!backgroundPanel || !m_pPageView || !m_pMove) return false;

    // The focus graph: the cards turn and lead down to the remembered button; the bottom row
    // steps sideways without wrapping and leads up to the cards.
    auto up = [this] { UpToCards(); };
    // Edges that name two buttons just move the focus. Those with a function need more: Down from
    // the cards has no fixed target, because it goes to m_pRememberBtn at the time of the press.
    // The first button has no Left edge and the last no Right edge, which is what stops the row
    // from wrapping.
    if (!m_table.Build(layout, {{kPageView, FocusAction::Left, "", [this] { TurnPage(-1); }},
                                {kPageView, FocusAction::Right, "", [this] { TurnPage(+1); }},
                                {kPageView, FocusAction::Down, "", [this] { DownToBottomRow(); }},
                                {kBottomNames[0], FocusAction::Right, kBottomNames[1]},
                                {kBottomNames[1], FocusAction::Right, kBottomNames[2]},
                                {kBottomNames[2], FocusAction::Right, kBottomNames[3]},
                                {kBottomNames[3], FocusAction::Left, kBottomNames[2]},
                                {kBottomNames[2], FocusAction::Left, kBottomNames[1]},
                                {kBottomNames[1], FocusAction::Left, kBottomNames[0]},
                                {kBottomNames[0], FocusAction::Up, "", up},
                                {kBottomNames[1], FocusAction::Up, "", up},
                                {kBottomNames[2], FocusAction::Up, "", up},
                                {kBottomNames[3], FocusAction::Up, "", up}}))
        return false;
    m_focus.SetScreenTable(&m_table);
    // The marker follows the focus on the bottom row, whoever moved it (keys or a tap).
    m_table.SetOnFocus([this](Widget* w) { OnBottomFocused(w); });
    for (int t = 0; t < 4; ++t) {
        m_pBottomBtn[t] = dynamic_cast<Button*>(m_table.Get(kBottomNames[t]));
        if (!m_pBottomBtn[t]) return false;
        // t is captured by value because the listener runs long after the loop has ended.
        m_pBottomBtn[t]->addClickEventListener([this, t](engine::Ref*) { OnBottomClicked(t); });
    }
    m_pRememberBtn = m_pBottomBtn[0];
    m_iBottomIndex = 0;
    // Later moves are relative to this start, so the layout has to place the marker under button
    // 0, matching m_iBottomIndex = 0.
    m_fMarkerTargetX = m_pMove->getPositionX();

    if (browse::BuildChannelIs("xiaomi"))
        m_pBottomBtn[2]->loadTextures("general/img/arenaregionscene_about_bk.png", "general/img/arenaregionscene_about_bk.png", "");

    m_pMove->setVisible(false);
    m_pPageView->addEventListener([this](engine::Ref* sender, engine::ui::PageView::EventType type) {
        pageViewEvent(sender, int(type));
    });
    // The cover flow lays the cards out at every step of a turn, a drag and a snap-back.
    m_pPageView->setPagePlacer([this](float position) { PlaceCards(position); });
    m_table.FocusOn(m_pPageView);
    // The page view already has its listener and placer when the cards are added.
    if (!BuildCards(backgroundPanel)) return false;
    addChild(layout);

    if (!m_views.Build(this, &m_focus,
                       {{kTipsView, [] { return static_cast<engine::Node*>(ArenaDialog::create()); }, "", {kOk}, {}},
                        {kExitView, [] { return static_cast<engine::Node*>(ArenaTwoDialog::create()); }, "",
                         {kCancel, kOk},
                         {{kCancel, FocusAction::Left, kOk}, {kOk, FocusAction::Right, kCancel}}}}))
        return false;
    // Used without a null test: this relies on Build having returned true and on kExitView being
    // created as an ArenaTwoDialog. The texts never change, so they are set once here, unlike
    // those of the tips dialog.
    auto* exit = m_views.View<ArenaTwoDialog>(kExitView);
    exit->setTitleText(shell::LocalizedString("exit_dialog_title"));
    exit->setContentText(shell::LocalizedString("exit_dialog_content"));
    // A tap on a dialog button focuses it and runs Enter, as the keys do.
    m_views.RouteClicks([this] { FocusEnter(); });
    return true;
}

// Makes one page per game the user object can deliver; a game that cannot be read is skipped,
// while a card or picture that cannot be created fails the whole screen.
bool CArenaMainScene::BuildCards(Widget* backgroundPanel) {
    CUser* user = CUser::GetInstance();
    const int count = user->GetGameCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
        game_t& game = *copy;
        if (!user->GetGameAtIndex(i, &game)) continue;
        CArenaMainItemLayer* card = CArenaMainItemLayer::create();
        AnyImageView* picture = AnyImageView::create();
        if (!card || !picture) return false;
        card->setAnchorPoint(Vec2(0, 0));
        card->setName("item_arenaregionscene_" + std::to_string(i));
        card->SetCurrent(i == 0);
        // Card 0 starts as the current one, so its background is loaded here rather than waiting
        // for a page event.
        if (i == 0) m_pBackground->loadTexture(game.bgpicurl, kBackgroundPlaceholder);
        picture->ignoreContentAdaptWithSize(false);
        picture->setContentSize(engine::Size(kCardWidth, kCardHeight));
        picture->setAnchorPoint(Vec2(0, 0));
        picture->setName("image_arenamainscene_item_pic");
        picture->loadTexture(game.gamepicurl, "");
        card->m_pPicPanel->addChild(picture);
        card->m_pPicPanel->addClickEventListener([this, i](engine::Ref*) { OnCardClicked(i); });
        m_pPageView->addPage(card);
    }
    // With no games the loop never loads a background, so the placeholder is requested here.
    if (count == 0) m_pBackground->loadTexture("", kBackgroundPlaceholder);
    backgroundPanel->addChild(m_pBackground);
    return true;
}

void CArenaMainScene::onEnter() {
    // Input is attached after the base class has entered and detached before it exits, so handlers
    // are bound only while the scene is entered.
    Scene::onEnter();
    GoogleAnalytics::SendScreenView("main");
    m_input.Attach(this);
}

void CArenaMainScene::onExit() {
    m_input.Detach();
    Scene::onExit();
}

// --- Cards ----------------------------------------------------------------------------------------

CArenaMainItemLayer* CArenaMainScene::Card(int index) const {
    // Null when the item is not a card; the callers test for that before using the result.
    return dynamic_cast<CArenaMainItemLayer*>(m_pPageView->getItem(index));
}

// Callers treat a negative value as no current page.
int CArenaMainScene::CurrentPage() const { return int(m_pPageView->getCurrentPageIndex()); }

void CArenaMainScene::PlaceCards(float position) {
    const int count = int(m_pPageView->getPageCount());
    if (count == 0) return;
    // A drag can ask for a place beyond either end; clamping keeps both neighbouring pages valid.
    // On the last page from and to are equal and f is 0, so the cards rest exactly in place.
    position = std::fmin(std::fmax(position, 0.0f), float(count - 1));
    const int from = int(std::floor(position));
    const int to = std::min(from + 1, count - 1);
    const float f = position - float(from);
    for (int i = 0; i < count; ++i) {
        CArenaMainItemLayer* card = Card(i);
        if (!card) continue;
        // Blends the layout for page `from` with that for page `to`. At position 1.25, f is 0.25:
        // card 1 moves from 0 to about -130.9 and shrinks to about 1.107, while card 2 moves from
        // 589.494 to about 442.1 and grows to about 1.036.
        const float x0 = CardPosition(i, from).x, x1 = CardPosition(i, to).x;
        card->setPosition(Vec2(x0 + (x1 - x0) * f, 0));
        card->setScale(CardScale(i, from) + (CardScale(i, to) - CardScale(i, from)) * f);
    }
}

void CArenaMainScene::ShowBackground(int index) {
    std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
    game_t& game = *copy;
    // If the game cannot be read, the previous background stays.
    if (CUser::GetInstance()->GetGameAtIndex(index, &game)) m_pBackground->loadTexture(game.bgpicurl, kBackgroundPlaceholder);
}

// The event type is ignored: whatever the event, the state is rebuilt from the current page.
// Exactly the card at index c is marked and the cards are laid out at a whole position, which ends
// any partial blend.
void CArenaMainScene::pageViewEvent(engine::Ref*, int) {
    const int c = CurrentPage();
    if (c < 0) return;
    ShowBackground(c);
    for (int i = 0; i < int(m_pPageView->getPageCount()); ++i)
        if (CArenaMainItemLayer* card = Card(i)) card->SetCurrent(i == c);
    PlaceCards(float(c));
}

void CArenaMainScene::TurnPage(int delta) {
    const int target = CurrentPage() + delta;
    // Turns past either end are dropped, so the cards do not wrap. The separate test of the
    // current page matters for an empty view: -1 with a step of +1 would give target 0.
    if (CurrentPage() >= 0 && target >= 0 && target < int(m_pPageView->getPageCount())) m_pPageView->scrollToPage(target);
}

// --- Bottom row and marker ------------------------------------------------------------------------

int CArenaMainScene::BottomPosition(const Widget* button) const {
    for (int t = 0; t < 4; ++t)
        if (button && button == m_pBottomBtn[t]) return t;
    return -1;
}

engine::ActionInterval* CArenaMainScene::ButtonMoveBy(const Vec2& offset) { return engine::MoveBy::create(0.2f, offset); }

void CArenaMainScene::MoveMarkerBy(float dx) {
    // Moves do not stack in this engine: a move still running is finished at once, so quick key
    // presses never lose a step.
    m_pMove->stopAllActions();
    // Jumps to where the stopped move would have ended. With the marker starting at x, two quick
    // steps right set the target to x + 162 and then x + 324; the second move starts from x + 162
    // even if the first was only halfway.
    m_pMove->setPositionX(m_fMarkerTargetX);
    m_fMarkerTargetX += dx;
    m_pMove->runAction(ButtonMoveBy(Vec2(dx, 0)));
}

void CArenaMainScene::OnBottomFocused(Widget* button) {
    const int t = BottomPosition(button);
    // Focus on anything outside the row gives -1 and leaves the marker alone, and focusing the
    // button it already stands under starts no move.
    if (t < 0 || t == m_iBottomIndex) return;
    // The distance follows from the index difference, so a tap may cross several buttons at once:
    // from 0 to 3 it is 3 * 162 = 486, and back it is -486.
    MoveMarkerBy(float(t - m_iBottomIndex) * kMarkerStep);
    m_iBottomIndex = t;
}

// Clears the page's own controls but no dialog. The buttons go through kit::ClearFocus, while
// RemoveAllBtnFocuse only resets their focused flag.
void CArenaMainScene::displayFoucseBtn() {
    for (Button* b : m_pBottomBtn) kit::ClearFocus(b);
    m_pPageView->setFocused(false);
}

void CArenaMainScene::RemoveAllBtnFocuse() {
    for (Button* b : m_pBottomBtn) b->setFocused(false);
    m_pPageView->setFocused(false);
}

void CArenaMainScene::RemoveAllFoucs() { m_focus.ClearAll(); }

// Focusing the remembered button also brings the marker back to it. After a tap on button 3 with
// button 0 remembered, the next move down from the cards sends the marker from 3 to 0.
void CArenaMainScene::DownToBottomRow() {
    if (CArenaMainItemLayer* card = Card(CurrentPage())) card->SetCurrent(false);
    displayFoucseBtn();
    m_table.FocusOn(m_pRememberBtn);
    m_pMove->setVisible(true);
}

// Also used when the cards already have the focus, to restore the current card's frame after the
// exit dialog closes.
void CArenaMainScene::UpToCards() {
    displayFoucseBtn();
    m_table.FocusOn(m_pPageView);
    m_pMove->setVisible(false);
    if (CArenaMainItemLayer* card = Card(CurrentPage())) card->SetCurrent(true);
}

// --- Moves ----------------------------------------------------------------------------------------

void CArenaMainScene::FocusMoveLeft() {
    // Remembers the button only when the move succeeded on the page itself and ended on the row.
    // On the cards Left turns a page and the focus stays on the page view, so BottomPosition gives
    // -1 and the memory is kept.
    if (m_focus.Move(FocusAction::Left) && !m_focus.ModalOpen() && BottomPosition(m_table.Focused()) >= 0)
        m_pRememberBtn = static_cast<Button*>(m_table.Focused());
}

void CArenaMainScene::FocusMoveRight() {
    if (m_focus.Move(FocusAction::Right) && !m_focus.ModalOpen() && BottomPosition(m_table.Focused()) >= 0)
        m_pRememberBtn = static_cast<Button*>(m_table.Focused());
}

void CArenaMainScene::FocusMoveDown() { m_focus.Move(FocusAction::Down); }

void CArenaMainScene::FocusMoveUp() {
    // With nothing focused Up also returns to the cards.
    if (!m_focus.Move(FocusAction::Up) && !m_focus.ModalOpen() && !m_table.Focused()) UpToCards();
}

// One dialog serves every message, so both texts are replaced before each showing.
void CArenaMainScene::OpenTips(const char* titleKey, const char* contentKey) {
    auto* tips = m_views.View<ArenaDialog>(kTipsView);
    tips->setTitleText(shell::LocalizedString(titleKey));
    tips->setContentText(shell::LocalizedString(contentKey));
    m_views.Show(kTipsView, kOk);
}

// An open dialog takes the press and the method returns, so nothing beneath it is triggered by the
// same press.
void CArenaMainScene::FocusEnter() {
    if (m_views.IsShown(kTipsView)) {
        m_views.Hide(false);
        // Tips are opened only from the cards, so the focus can go straight back there.
        m_table.FocusOn(m_pPageView);
        return;
    }
    if (m_views.IsShown(kExitView)) {
        const std::string focused = m_views.FocusedName();
        if (focused == kOk) {
            GoogleAnalytics::SendEvent("account", "auto", "logout", 0);
            m_views.Hide(false);
            CUser::GetInstance()->Logout();
            usleep(150);
            std::exit(0);
        } else if (focused == kCancel) {
            CloseExitDialog();
        }
        // Returns even when neither button has the focus, so the page under the dialog does not
        // react.
        return;
    }
    if (m_pPageView->isFocused()) {
        std::unique_ptr<game_t> copy(new game_t);  // off the stack: a game is 430 KB
        game_t& game = *copy;
        if (!CUser::GetInstance()->GetGameAtIndex(CurrentPage(), &game)) return;
        if (game.gamestatus == 1) {
            // The chosen game's id is stored before the switch, so it is already set when the list
            // screen is requested.
            CUser::GetInstance()->SetUserGameId(game.gameid);
            kit::GoToScreen(kArenaListScreen, kit::Slide::FromTop);
        } else {
            // A game coming soon, or one closed for now: the title says the same as the text.
            if (game.gamestatus == 2) OpenTips("look_forward_title", "look_forward");
            else OpenTips("game_disenable_title", "game_disenable");
        }
        return;
    }
    const int t = BottomPosition(m_table.Focused());
    // Positions 0 to 2 index the three bottom screens; position 3 takes the same path as the Back
    // key and opens the exit dialog. With -1 nothing happens.
    if (t >= 0 && t < 3) kit::GoToScreen(kBottomScreens[t], kit::Slide::FromTop);
    else if (t == 3) keyBackClicked();
}

// Back closes whichever dialog is open and otherwise asks about leaving, so pressing it twice on
// the page opens and closes the question. Cancel gets the focus first, so an immediate Enter does
// not quit.
void CArenaMainScene::keyBackClicked() {
    if (m_views.IsShown(kTipsView)) {
        m_views.Hide(false);
        m_table.FocusOn(m_pPageView);
        return;
    }
    if (!m_views.IsShown(kExitView)) {
        if (CArenaMainItemLayer* card = Card(CurrentPage())) card->m_pFrame->setHighlighted(false);
        m_views.Show(kExitView, kCancel);
        return;
    }
    CloseExitDialog();
}

void CArenaMainScene::CloseExitDialog() {
    // The focus goes back to the control that opened the dialog: the cards (with their current
    // card's frame) or the bottom button, whose marker never moved.
    m_views.Hide(true);
    if (m_pPageView->isFocused()) UpToCards();
}

// --- Clicks ---------------------------------------------------------------------------------------

void CArenaMainScene::OnCardClicked(int index) {
    m_pMove->setVisible(false);
    // Dialogs do not swallow touches: under either one a click on the cards would take the focus
    // from the dialog's button or turn pages beneath it.
    if (m_views.AnyShown()) return;
    // A tap on a side card only brings it to the middle; a further tap, once it is the current
    // page, enters the game.
    if (index != CurrentPage()) {
        m_pPageView->scrollToPage(index);
        return;
    }
    // FocusEnter decides by the focused widget, so the page view has to have the focus before the
    // call.
    m_table.FocusOn(m_pPageView);
    FocusEnter();
}

void CArenaMainScene::OnBottomClicked(int t) {
    // As for the cards: a click beneath an open dialog would leave its buttons without the focus.
    if (m_views.AnyShown()) return;
    RemoveAllBtnFocuse();
    m_pMove->setVisible(true);
    // The marker follows the focus; the remembered button stays what the keys made it.
    m_table.FocusOn(m_pBottomBtn[t]);
    // Runs the action of the button focused just above; for position 3 that opens the exit dialog
    // over the row.
    FocusEnter();
}
