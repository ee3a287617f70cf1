// The hub after login: the games as a cover flow of cards in a page view (the current card
// enlarged and framed, the screen behind it showing the current game's background), a bottom row
// leading to settings, rules, more games and out of the app, with a marker under the focused
// button, a tips dialog for games that cannot be entered yet and an exit confirmation.
// Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "DialogViews.h"
#include "FocusTable.h"
#include "ScreenInput.h"
#include "ui/Layout.h"

class AnyImageView;
namespace engine {
class ActionInterval;
namespace ui {
class Button;
class ImageView;
class PageView;
}  // namespace ui
}  // namespace engine

// One game card, from "arenamainscene_itemlayer.csb".
class CArenaMainItemLayer : public engine::ui::Layout {
public:
    static CArenaMainItemLayer* create();
    bool init() override;
    const char* getTypeName() const override { return "CArenaMainItemLayer"; }
    // The current card: framed (highlighted style) and masked.
    void SetCurrent(bool current);

    engine::ui::Button* m_pFrame = nullptr;      // highlighted on the current card
    engine::ui::Layout* m_pPicPanel = nullptr;   // holds the game picture, takes clicks
    engine::ui::ImageView* m_pMask = nullptr;    // shown on the current card only

    CArenaMainItemLayer() = default;  // use create()
};

class CArenaMainScene : public engine::Scene, public kit::ConventionInput<CArenaMainScene> {
public:
    // Card geometry.
    static constexpr float kCardWidth = 448;
    static constexpr float kCardHeight = 252;
    static constexpr float kPitch = 458;
    static constexpr float kGap = 66;
    static constexpr float kEnlarged = 1.143f;
    static constexpr double kEnlargedWidth = 523.494;  // kCardWidth * kEnlarged
    static constexpr float kMarkerStep = 162;

    // Where card i sits, and at what scale, while card `current` is the current page.
    static engine::Vec2 CardPosition(int i, int current);
    static float CardScale(int i, int current) { return i == current ? kEnlarged : 1.0f; }

    static CArenaMainScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CArenaMainScene"; }
    void onEnter() override;
    void onExit() override;

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    engine::ActionInterval* ButtonMoveBy(const engine::Vec2& offset);
    void displayFoucseBtn();
    void RemoveAllBtnFocuse();
    // Clears focus and highlight on every focusable control: the bottom row, the cards and both dialogs.
    void RemoveAllFoucs();
    void pageViewEvent(engine::Ref* sender, int type);

    CArenaMainScene() = default;  // use create()

private:
    bool BuildCards(engine::ui::Widget* backgroundPanel);
    CArenaMainItemLayer* Card(int index) const;
    int CurrentPage() const;
    // The cover flow at a position in pages (fractions between two pages interpolate).
    void PlaceCards(float position);
    void ShowBackground(int index);
    void TurnPage(int delta);
    void DownToBottomRow();
    void CloseExitDialog();
    void UpToCards();
    void OnBottomFocused(engine::ui::Widget* button);
    void OpenTips(const char* titleKey, const char* contentKey);
    void MoveMarkerBy(float dx);
    void OnCardClicked(int index);
    void OnBottomClicked(int position);
    int BottomPosition(const engine::ui::Widget* button) const;  // 0 set .. 3 exit, -1 other

    engine::ui::PageView* m_pPageView = nullptr;
    engine::ui::Button* m_pBottomBtn[4] = {nullptr, nullptr, nullptr, nullptr};  // set, rule, more, exit
    engine::ui::ImageView* m_pMove = nullptr;     // the marker under the focused bottom button
    engine::ui::Button* m_pRememberBtn = nullptr; // takes the focus when moving down from the cards
    int m_iBottomIndex = 0;                       // where the marker stands (0 set .. 3 exit)
    float m_fMarkerTargetX = 0;                   // where the marker's last move ends
    AnyImageView* m_pBackground = nullptr;
    engine::Size m_visibleSize;

    kit::FocusTable m_table;  // the cards (page view) and the bottom row
    kit::FocusOwner m_focus;
    kit::DialogViews m_views;  // tips, exit
    kit::ScreenInput m_input;
};
