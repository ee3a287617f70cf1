// The free-text comment input: a text field on its background, ok and cancel. Keys come from the
// screen as SpitslotKeyCode values; ok sends the typed text (SpitslotSending.h), ok and cancel
// close the view and dispatch "saysthbutton". Main-thread only.
//
// Usage: the quick-comment list makes it (SpitslotView::createSpitslotInput) and opens it from its
// last cell; while it is visible the screen passes its keys: input->keyEvent(SPITSLOT_KEY_LEFT).
#pragma once
#include "2d/Layer.h"
#include "ui/Widget.h"

namespace engine {
namespace ui {
class Button;
class ImageView;
class TextField;
}  // namespace ui
}  // namespace engine

// The keys the screens pass to both comment views.
enum SpitslotKeyCode {
    SPITSLOT_KEY_UP = 0,
    SPITSLOT_KEY_DOWN = 1,
    SPITSLOT_KEY_LEFT = 2,
    SPITSLOT_KEY_RIGHT = 3,
    SPITSLOT_KEY_ENTER = 4,
    SPITSLOT_KEY_BACK = 5,
};

class SpitslotInput : public engine::Layer {
public:
    static constexpr const char* kLayout = "arenalivessfiv_spitslot_input_view.csb";
    static constexpr const char* kFieldPicture = "general/img/spitslot_input_bg_normal.png";
    static constexpr const char* kFieldFocusPicture = "general/img/spitslot_input_bg_select.png";
    // The focused control, also the controls' tags.
    enum Control { kField = 0, kOk = 1, kCancel = 2 };

    static SpitslotInput* create();
    bool init() override;
    const char* getTypeName() const override { return "SpitslotInput"; }

    // Up: from ok or cancel to the field (opening the keyboard); Down: field to ok; Left: cancel to
    // ok; Right: ok to cancel. Other moves stay.
    void setHighLight(int code);
    // 0-3 moves, 4 acts on the focused control, 5 closes.
    void keyEvent(int code);
    // Ended touches only: ok sends a non-empty text and closes, cancel closes, the field's
    // background opens the keyboard.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int getFocusedControl() const { return m_iFocused; }
    engine::ui::TextField* getTextField() const { return m_pTextField; }
    void setText(const std::string& text);
    // Hiding the view, by whoever, also closes the on-screen keyboard, so no typing goes into a
    // field nobody sees.
    void setVisible(bool visible) override;
    // Hides the view (closing the keyboard) and dispatches "saysthbutton".
    void Close();

protected:
    SpitslotInput() = default;

private:
    engine::ui::Widget* ControlWidget(int control) const;
    void Focus(int control, bool on);

    engine::ui::TextField* m_pTextField = nullptr;
    engine::ui::ImageView* m_pFieldBg = nullptr;
    engine::ui::Button* m_pOk = nullptr;
    engine::ui::Button* m_pCancel = nullptr;
    int m_iFocused = kCancel;
};
