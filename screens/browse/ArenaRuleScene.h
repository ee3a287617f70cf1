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

class ArenaRuleScene : public engine::Scene {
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

    void OnKeyDown(kit::KeyCode key, engine::Event*) { kit::ConventionKeyDown(this, key); }
    void OnKeyUp(kit::KeyCode, engine::Event*) {}
    void OnGameControllerKeyDown(engine::Controller*, int key, engine::Event*) { kit::ConventionPadDown(this, key); }
    void OnGameControllerKeyUp(engine::Controller*, int, engine::Event*) {}
    void OnGameControllerAxis(engine::Controller* pad, int axis, engine::Event*) { kit::ConventionAxis(this, pad, axis); }

    ArenaRuleScene() = default;  // use create()

private:
    engine::ui::ScrollView* m_pScrollView = nullptr;
    engine::ui::Button* m_pBack = nullptr;
    engine::ui::Button* m_pFrame = nullptr;  // lit while the text has the focus
    widgets::TextScroller m_scroller;        // the rules, read by steps
    kit::FocusTable m_table;
    kit::ScreenInput m_input;
};
