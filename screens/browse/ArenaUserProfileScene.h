// The profile: the signed-in player's nickname, id, coins and contact, with the way to change the
// nickname and the way back to the settings. Keys follow the focus convention. Main-thread only.
#pragma once
#include <string>

#include "2d/Scene.h"
#include "FocusTable.h"
#include "ScreenInput.h"

class ArenaUserProfileScene : public engine::Scene, public kit::ConventionInput<ArenaUserProfileScene> {
public:
    static ArenaUserProfileScene* create();
    bool init() override;
    const char* getTypeName() const override { return "ArenaUserProfileScene"; }
    void onEnter() override;
    void onExit() override;

    // The contact line's values: mail, a separator ("|" when both are present, else empty), phone.
    // Empty when the account has neither (the contact lines are then hidden).
    static std::string ContactLine(const std::string& format, const std::string& mail, const std::string& phone);

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFocus();


    ArenaUserProfileScene() = default;  // use create()

private:
    kit::FocusTable m_table;
    kit::ScreenInput m_input;
};
