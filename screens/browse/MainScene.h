// The hub after login: the games as a cover flow of cards in a page view (the current card
// enlarged and framed, the screen behind it showing the current game's background), a bottom row
// leading to settings, rules, more games and out of the app, a tips dialog for games that cannot be
// entered yet and an exit confirmation. Keys follow KeyConvention.h. Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "KeyConvention.h"
#include "ui/Layout.h"

class AnyImageView;
class ArenaDialog;
class ArenaTwoDialog;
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

    engine::ui::Button* m_pFrame = nullptr;      // highlighted on the current card
    engine::ui::Layout* m_pPicPanel = nullptr;   // holds the game picture, takes clicks
    engine::ui::ImageView* m_pMask = nullptr;    // shown on the current card only

    CArenaMainItemLayer() = default;  // use create()
};

class CArenaMainScene : public engine::Scene {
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
    void OnKeyDown(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    void OnKeyUp(engine::EventKeyboard::KeyCode, engine::Event*) {}
    void OnGameControllerKeyDown(engine::Controller* controller, int keyCode, engine::Event* event);
    void OnGameControllerKeyUp(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerAxis(engine::Controller* controller, int axisCode, engine::Event* event);
    // The click handlers of the cards' picture panels and of the bottom buttons (0 set .. 3 exit).
    void OnCardClicked(int index);
    void OnBottomClicked(int position);

    engine::ui::PageView* m_pPageView = nullptr;
    engine::ui::Button* m_pBottomBtn[4] = {nullptr, nullptr, nullptr, nullptr};  // set, rule, more, exit
    engine::ui::ImageView* m_pMove = nullptr;  // the marker under the focused bottom button
    engine::ui::Button* m_pRememberBtn = nullptr;
    int m_iBottomIndex = 0;
    AnyImageView* m_pBackground = nullptr;
    ArenaDialog* m_pTipsDialog = nullptr;
    ArenaTwoDialog* m_pExitDialog = nullptr;

    CArenaMainScene() = default;  // use create()

private:
    CArenaMainItemLayer* Card(int index) const;
    int CurrentPage() const;
    // Places every card for the current page (frame, mask, position, scale).
    void LayOutCards(bool instantly);
    void ShowBackground(int index);
    void OpenTips(const char* contentKey);
    bool DialogShown() const;
    void MoveMarkerBy(float dx);

    engine::Size m_visibleSize;
    float m_fMarkerTargetX = 0;  // where the marker's last move ends
    browse::InputListeners m_listeners;
};
