// The arena list of the game chosen on the main screen: a top bar with the game's name, the all tab
// and the way back to the games, and one page of arena cards (`CRegionLay`) fetched anew on every
// entry. An open arena leads to the arena live screen; any other shows why in a tips dialog.
// Keys follow the focus convention (ScreenInput.h, KeyMap.h). Main-thread only.
#pragma once
#include <string>

#include "2d/Scene.h"
#include "DialogViews.h"
#include "EventDecl.h"
#include "FocusTable.h"
#include "Records.h"
#include "ScreenInput.h"

class CRegionLay;
class ArenaDialog;
namespace engine {
namespace ui {
class Button;
class ImageView;
class PageView;
class Text;
}  // namespace ui
}  // namespace engine

class CRegionScene : public engine::Scene, public kit::ConventionInput<CRegionScene> {
public:
    // PressDirectKey's directions.
    static constexpr int kUp = -1, kDown = 1, kLeft = -2, kRight = 2, kFromTop = 0;

    static CRegionScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CRegionScene"; }
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Shows the game's arenas as one fresh page.
    virtual void setGameinfo(const game_t& game);

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void PressDirectKey(CRegionLay* lay, int direction);
    void setFocusedFalse();
    void pageViewEvent(engine::Ref* sender, int type);


    CRegionScene() = default;  // use create()

private:
    CRegionLay* CurrentPage() const;
    void ShowGameName(const char* name);
    void OpenTips(const char* contentKey);
    void CloseTips();
    void FetchArenas();
    void OnArenaListFailed(const char* text);
    void OnAllTabEntered();
    void OnCardTouched(int index, bool enter);
    // The arrows beside the grid show where more cards lie.
    void UpdateMoreHints();

    engine::ui::PageView* m_pPageView = nullptr;
    engine::ui::Text* m_pGameName = nullptr;
    engine::ui::ImageView* m_pTitleBk = nullptr;
    engine::ui::Button* m_pOtherGame = nullptr;
    engine::ui::Button* m_pAllTab = nullptr;
    engine::ui::ImageView* m_pUnderline = nullptr;
    engine::ui::ImageView* m_pMoreLeft = nullptr;
    engine::ui::ImageView* m_pMoreRight = nullptr;
    ArenaDialog* m_pTipsDialog = nullptr;
    bool m_bFetching = false;     // an arena list was asked for and has not answered
    bool m_bListFailed = false;   // the last answer was a failure: entering the all tab asks again
    bool m_bClosingTips = false;  // the tips' close gives the all tab the focus without a fetch
    bool m_bFailureShown = false;  // the tips dialog shows the list's failure (closed when a list comes)
    float m_retrySeconds = 0;      // until the next fetch of a failed list by itself; grows to a cap
    std::string m_gameNameFormat;  // the layout's own string
    kit::FocusOwner m_focus;
    kit::FocusTable m_table;
    kit::DialogViews m_views;
    kit::ScreenInput m_input;
    events::EventListeners m_events;
};
