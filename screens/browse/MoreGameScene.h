// More games: the page of the game client app with its download button, or, on the "xiaomi"
// build channel, an information page with the way back only. The download asks the host activity
// to fetch and install the client package. Keys follow the focus convention. Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "FocusTable.h"
#include "ScreenInput.h"

namespace engine {
namespace ui {
class Button;
class ImageView;
}  // namespace ui
}  // namespace engine

class CMoreGameScene : public engine::Scene, public kit::ConventionInput<CMoreGameScene> {
public:
    static CMoreGameScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CMoreGameScene"; }
    void onEnter() override;
    void onExit() override;

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFocus();
    // Reports the download and asks the host to install the client package.
    void downloadZarnoGame();


    CMoreGameScene() = default;  // use create()

private:
    engine::ui::Button* m_pDown = nullptr;
    engine::ui::Button* m_pCancel = nullptr;
    kit::FocusTable m_table;
    kit::ScreenInput m_input;
};
