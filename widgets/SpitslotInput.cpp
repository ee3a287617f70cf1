/*
 * Loads the widgets from a layout and keeps a small focus state over three of them, each tagged
 * with its Control value. Arrow keys move the focus, and Enter becomes an ended touch on the
 * focused widget, so keys and touches meet in one switch on the tag. m_iFocused holds the state;
 * Focus changes only the look, so code that moves the focus has to do both. Ok, cancel and Back
 * leave through Close, while a bare setVisible(false) hides the view without the event.
 */
#include "SpitslotInput.h"

#include "SpitslotSending.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"

using engine::ui::Widget;

SpitslotInput* SpitslotInput::create() {
    auto* input = new SpitslotInput();
    if (!input->init()) {
        delete input;
        return nullptr;
    }
    input->autorelease();
    return input;
}

bool SpitslotInput::init() {
    if (!Layer::init()) return false;
    engine::Node* root = engine::CSLoader::createNode(kLayout);
    if (!root) return false;
    using engine::ui::Helper;
    m_pTextField = dynamic_cast<engine::ui::TextField*>(Helper::seekWidgetByName(root, "spitslot_input_textfield"));
    m_pFieldBg = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(root, "spitslot_input_textfield_bg"));
    m_pOk = dynamic_cast<engine::ui::Button*>(Helper::seekWidgetByName(root, "spitslot_input_ok"));
    m_pCancel = dynamic_cast<engine::ui::Button*>(Helper::seekWidgetByName(root, "spitslot_input_canel"));
    // One missing widget fails init, and create then returns null, so the methods used afterwards
    // can take these pointers as set.
    if (!m_pTextField || !m_pFieldBg || !m_pOk || !m_pCancel) return false;
    m_pTextField->setPositionY(m_pTextField->getPositionY() + 5);
    m_pTextField->setMaxLengthEnabled(true);
    m_pTextField->setMaxLength(spitslot::kMaxTextChars);
    m_pFieldBg->setTag(kField);
    m_pOk->setTag(kOk);
    m_pCancel->setTag(kCancel);
    // The background takes the touches on behalf of the text field, and all three share one
    // handler that tells them apart by tag.
    for (Widget* control : {static_cast<Widget*>(m_pFieldBg), static_cast<Widget*>(m_pOk),
                            static_cast<Widget*>(m_pCancel)}) {
        control->setTouchEnabled(true);
        control->addTouchEventListener([this](engine::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
    }
    addChild(root);
    // Focus does not write m_iFocused, hence the assignment after these calls. Starting on cancel
    // means that an Enter pressed first closes the view without sending.
    Focus(kField, false);
    Focus(kOk, false);
    Focus(kCancel, true);
    m_iFocused = kCancel;
    return true;
}

Widget* SpitslotInput::ControlWidget(int control) const {
    switch (control) {
        case kField: return m_pFieldBg;
        case kOk: return m_pOk;
        case kCancel: return m_pCancel;
        default: return nullptr;
    }
}

void SpitslotInput::Focus(int control, bool on) {
    Widget* widget = ControlWidget(control);
    if (!widget) return;
    widget->setFocused(on);
    widget->setHighlighted(on);
    if (on) widget->requestFocus();
    // An image view has no highlighted look of its own: the field's frame changes picture.
    if (control == kField) m_pFieldBg->loadTexture(on ? kFieldFocusPicture : kFieldPicture);
}

// Each case checks where the focus is before it changes anything, then turns the old control off,
// the new one on, and records the move last. Down lands on ok even if Up came from cancel: cancel,
// Up, Down runs through 2, 0, 1.
void SpitslotInput::setHighLight(int code) {
    switch (code) {
        case SPITSLOT_KEY_UP:
            if (m_iFocused != kOk && m_iFocused != kCancel) return;
            Focus(m_iFocused, false);
            Focus(kField, true);
            m_pTextField->attachWithIME();
            m_iFocused = kField;
            break;
        case SPITSLOT_KEY_DOWN:
            if (m_iFocused != kField) return;
            m_pTextField->detachWithIME();
            Focus(kField, false);
            Focus(kOk, true);
            m_iFocused = kOk;
            break;
        case SPITSLOT_KEY_LEFT:
            if (m_iFocused != kCancel) return;
            Focus(kCancel, false);
            Focus(kOk, true);
            m_iFocused = kOk;
            break;
        case SPITSLOT_KEY_RIGHT:
            if (m_iFocused != kOk) return;
            Focus(kOk, false);
            Focus(kCancel, true);
            m_iFocused = kCancel;
            break;
        default: break;
    }
}

void SpitslotInput::keyEvent(int code) {
    switch (code) {
        case SPITSLOT_KEY_UP:
        case SPITSLOT_KEY_DOWN:
        case SPITSLOT_KEY_LEFT:
        case SPITSLOT_KEY_RIGHT: setHighLight(code); break;
        case SPITSLOT_KEY_ENTER: touchEvent(ControlWidget(m_iFocused), Widget::TouchEventType::ENDED); break;
        case SPITSLOT_KEY_BACK: Close(); break;
        default: break;
    }
}

void SpitslotInput::touchEvent(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* widget = dynamic_cast<Widget*>(sender);
    if (!widget) return;
    switch (widget->getTag()) {
        case kOk:
            // An empty text is not passed on, so it neither starts the send interval nor brings up
            // the toast. The view closes whatever Send returns.
            if (!m_pTextField->getString().empty()) spitslot::Send(Ostrel::ALS_COMMENT_TEXT, m_pTextField->getString());
            Close();
            break;
        case kCancel: Close(); break;
        case kField: m_pTextField->attachWithIME(); break;
        default: break;
    }
}

void SpitslotInput::setText(const std::string& text) { m_pTextField->setString(text); }

void SpitslotInput::setVisible(bool visible) {
    // The field is null until init has found it, so a hide before that must not ask for its
    // keyboard state.
    if (!visible && m_pTextField && m_pTextField->isAttachedWithIME()) m_pTextField->detachWithIME();
    Layer::setVisible(visible);
}

void SpitslotInput::Close() {
    // Hiding comes first, so whoever handles the event finds the view gone and the keyboard
    // closed.
    setVisible(false);
    spitslot::DispatchClosed();
}
