// Settings: three wheels side by side (the profile, which leads to the profile screen; the video
// decoder; the network protocol) and the way back. Turning the decoder or protocol wheel stores
// its position through the account model at once, so the choice holds in the next run too.
// Keys follow the focus convention. Main-thread only.
#pragma once
#include "2d/Scene.h"
#include "FocusTable.h"
#include "ScreenInput.h"

class WheelView;
namespace engine {
namespace ui {
class Button;
}
}  // namespace engine

class SetScene : public engine::Scene, public kit::ConventionInput<SetScene> {
public:
    static SetScene* create();
    bool init() override;
    const char* getTypeName() const override { return "SetScene"; }
    void onEnter() override;
    void onExit() override;

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFocus();


    SetScene() = default;  // use create()

private:
    enum Wheel { kProfile, kDecoder, kProtocol, kWheels };
    // Focuses a wheel: its glass and its item frame show.
    void FocusWheel(Wheel w);
    // Turns the decoder or protocol wheel by `step` and stores where it stands.
    void Turn(Wheel w, int step);

    WheelView* m_pWheels[kWheels] = {nullptr, nullptr, nullptr};
    engine::ui::Button* m_pBack = nullptr;
    kit::FocusTable m_table;
    kit::ScreenInput m_input;
};
