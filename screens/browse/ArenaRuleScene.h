// The arena rules: fixed text in a frame that the remote scrolls between its top and its bottom,
// and the way back under it. Keys follow the focus convention. Main-thread only.
#pragma once
#include "TextScroller.h"
#include "2d/Scene.h"
#include "FocusTable.h"
#include "ScreenInput.h"

namespace engine {
namespace ui {
class Button;
class ScrollView;
}  // namespace ui
}  // namespace engine

class ArenaRuleScene : public engine::Scene, public kit::ConventionInput<ArenaRuleScene> {
public:
    static constexpr float kScrollTime = 0.2f;

    static ArenaRuleScene* create();
    bool init() override;
    const char* getTypeName() const override { return "ArenaRuleScene"; }
    void onEnter() override;
    void onExit() override;

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft() {}
    void FocusMoveRight() {}
    void FocusEnter();
    virtual void keyBackClicked();


    ArenaRuleScene() = default;  // use create()

private:
    engine::ui::ScrollView* m_pScrollView = nullptr;
    engine::ui::Button* m_pBack = nullptr;
    engine::ui::Button* m_pFrame = nullptr;  // lit while the text has the focus
    widgets::TextScroller m_scroller;        // the rules, read by steps
    kit::FocusTable m_table;
    kit::ScreenInput m_input;
};
