// The app's three dialogs, loaded from layout files. They are passive: the owning screen attaches
// the click handlers, moves the focus between the buttons and routes keys to them; a dialog owns no
// listener and does not swallow touches. Each finds its widgets inside the panel
// "panel_arenadialog_content_bk" and adds the whole layout as its only child. Main-thread only.
#pragma once
#include <string>

#include "2d/Layer.h"
#include "TextScroller.h"

namespace engine {
namespace ui {
class Button;
class ScrollView;
class Text;
}  // namespace ui
}  // namespace engine

// What the three dialogs share: a title and a content text and an ok button (a cancel button for
// the two-button ones), found in the content panel of the dialog's layout file.
class ArenaDialogBase : public engine::Layer {
public:
    void setTitleText(const std::string& text);

    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::Text* m_pContent = nullptr;
    engine::ui::Button* m_pOkBtn = nullptr;
    engine::ui::Button* m_pCancelBtn = nullptr;  // null in the one-button dialog

protected:
    ArenaDialogBase() = default;
    // Loads `file` and finds the widgets inside its content panel (the content text inside
    // `contentHolder` when given, and the cancel button when `withCancel`); adds the layout as the
    // only child. False, adding nothing, when the file or a widget is missing.
    bool LoadLayout(const char* file, bool withCancel, const char* contentHolder = nullptr);
    engine::Node* m_pPanel = nullptr;  // "panel_arenadialog_content_bk"
};

// One button ("arenatipsdialog.csb"); its ok button starts in the highlighted style.
class ArenaDialog : public ArenaDialogBase {
public:
    static ArenaDialog* create();
    bool init() override;
    // Sets the text and fixes the content text's size to 400 x 110.
    void setContentText(const std::string& text);
    // A longer message (one that names a file's path): a wider, taller area in a smaller font.
    void setDetailText(const std::string& text);
    static constexpr float kContentFontSize = 24, kDetailFontSize = 19;

    ArenaDialog() = default;  // use create()
};

// Two buttons ("arenatwobtndialog.csb"), both in the normal style.
class ArenaTwoDialog : public ArenaDialogBase {
public:
    static ArenaTwoDialog* create();
    bool init() override;
    void setContentText(const std::string& text);

    ArenaTwoDialog() = default;  // use create()
};

// Two buttons and a scrolling body ("arenaupdatedialog.csb"). A body taller than the view is read
// by steps (Scroller()); the frame around the body shows when the body has the focus.
class ArenaUpdateDialog : public ArenaDialogBase {
public:
    // The body area: texts up to this height show at once.
    static constexpr int kBodyHeight = 180;
    static constexpr int kBodyWidth = 560;

    static ArenaUpdateDialog* create();
    bool init() override;
    // Lays the body out at the top of the scroll view; a body taller than kBodyHeight sets the
    // long-content flag, and the scroll view then holds exactly the text.
    void setContentText(const std::string& text);
    bool isLongContent() const { return m_bLongContent; }
    // The focus look of the body (its frame highlighted).
    void setBodyFocusLook(bool focused);
    widgets::TextScroller& Scroller() { return m_scroller; }

    engine::ui::ScrollView* m_pScrollView = nullptr;
    engine::ui::Button* m_pBodyFrame = nullptr;  // "button_arenadialog_bodyframe", not focusable
    bool m_bLongContent = false;

    ArenaUpdateDialog() = default;  // use create()

private:
    widgets::TextScroller m_scroller;
};
