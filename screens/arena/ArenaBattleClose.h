// The screen shown when the arena the viewer watched or played in has closed: a full-screen
// background and a notice with one OK button. Enter, pad A or B (on release) or a tap on OK leads
// to the arena list (CRegionScene, by class name through the screen registry). Main-thread only.
//
// Usage (both arena screens, on arena status 4):
//   CUser::GetInstance()->SetUserArenaId(-1);
//   kit::GoToScreen("ArenaBattleClose", kit::Slide::FromTop);   // registered in host/Screens.cpp
#pragma once
#include "2d/Scene.h"
#include "ScreenInput.h"
#include "base/EventKeyboard.h"

namespace engine {
class Controller;
class Event;
}  // namespace engine

class ArenaBattleClose : public engine::Scene {
public:
    static constexpr const char* kBackground = "general/img/arenassfiv_close_bg.jpg";
    static constexpr const char* kNoticeLayout = "arenassfiv_close.csb";
    static constexpr const char* kNoticeName = "arenassfiv_close_close";
    static constexpr const char* kOkButton = "button_arenassfiv_close_ok";
    static constexpr const char* kArenaListScreen = "CRegionScene";

    static ArenaBattleClose* create();
    const char* getTypeName() const override { return "ArenaBattleClose"; }
    void onEnter() override;
    void onExit() override;

    // Hides the notice and replaces the running scene by a new arena list; once only. When the arena
    // list cannot be made the notice stays, so the viewer is never left on a bare background.
    void ReplaceRegionScene();
    void ControllerKeyUp(engine::Controller* controller, int keyCode, engine::Event* event);
    void KeyboardKeyUp(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);

protected:
    ArenaBattleClose() = default;

private:
    kit::ScreenInput m_input;  // key and pad releases while on stage
    bool m_bLeaving = false;
};
