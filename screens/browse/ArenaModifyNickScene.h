// Changing the nickname: a text field in its frame, ok and cancel below. Ok sends the text with
// every space removed and waits behind a busy indicator; the answer returns to the profile screen
// or shows the server's refusal in a tips dialog. Keys follow the focus convention. Main-thread only.
#pragma once
#include <string>

#include "2d/Scene.h"
#include "DialogViews.h"
#include "EventDecl.h"
#include "FocusTable.h"
#include "ScreenInput.h"

class ArenaDialog;
class CProgressDialog;
namespace engine {
class EventListenerTouchOneByOne;
namespace ui {
class Button;
class TextField;
}  // namespace ui
}  // namespace engine

class ArenaModifyNickScene : public engine::Scene, public kit::ConventionInput<ArenaModifyNickScene> {
public:
    static constexpr float kBusyX = 523, kBusyY = 243;

    static ArenaModifyNickScene* create();
    bool init() override;
    const char* getTypeName() const override { return "ArenaModifyNickScene"; }
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // `text` without any space character (" "), inner ones included; other white space stays.
    static std::string trim(const std::string& text);

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFocus();


    ArenaModifyNickScene() = default;  // use create()

private:
    // Focus on the field with its frame lit and the keyboard open.
    void FocusField();
    void OpenTips(const std::string& content);

    engine::ui::TextField* m_pField = nullptr;
    engine::ui::Button* m_pFieldFrame = nullptr;
    CProgressDialog* m_pBusy = nullptr;
    ArenaDialog* m_pTipsDialog = nullptr;
    std::string m_text;    // the field's text when ok was last pressed
    bool m_bBusy = false;  // a nickname request is out
    engine::EventListenerTouchOneByOne* m_pTouch = nullptr;  // retained while registered
    kit::FocusOwner m_focus;
    kit::FocusTable m_table;
    kit::DialogViews m_views;
    kit::ScreenInput m_input;
    events::EventListeners m_events;
};
