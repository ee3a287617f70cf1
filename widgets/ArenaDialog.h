// The app's three dialogs, loaded from layout files. They are passive: the owning screen attaches
// the click handlers, moves the focus between the buttons and routes keys to them; a dialog owns no
// listener and does not swallow touches. Each finds its widgets inside the panel
// "panel_arenadialog_content_bk" and adds the whole layout as its only child. Main-thread only.
#pragma once
#include <string>

#include "2d/Layer.h"

namespace engine {
namespace ui {
class Button;
class ScrollView;
class Text;
}  // namespace ui
}  // namespace engine

// One button ("arenatipsdialog.csb"); its ok button starts in the highlighted style.
class ArenaDialog : public engine::Layer {
public:
    static ArenaDialog* create();
    bool init() override;
    void setTitleText(const std::string& text);
    // Sets the text and fixes the content text's size to 400 x 110.
    void setContentText(const std::string& text);

    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::Text* m_pContent = nullptr;
    engine::ui::Button* m_pOkBtn = nullptr;

    ArenaDialog() = default;  // use create()
};

// Two buttons ("arenatwobtndialog.csb"), both in the normal style.
class ArenaTwoDialog : public engine::Layer {
public:
    static ArenaTwoDialog* create();
    bool init() override;
    void setTitleText(const std::string& text);
    void setContentText(const std::string& text);

    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::Text* m_pContent = nullptr;
    engine::ui::Button* m_pOkBtn = nullptr;
    engine::ui::Button* m_pCancelBtn = nullptr;

    ArenaTwoDialog() = default;  // use create()
};

// Two buttons and a scrolling body ("arenaupdatedialog.csb").
class ArenaUpdateDialog : public engine::Layer {
public:
    // The body area: texts up to this height show at once.
    static constexpr int kBodyHeight = 180;
    static constexpr int kBodyWidth = 560;

    static ArenaUpdateDialog* create();
    bool init() override;
    void setTitleText(const std::string& text);
    // Lays the body out; a body of kBodyHeight or more sets the long-content flag and makes the
    // scroll view's inner container tall enough to scroll through it.
    void setContentText(const std::string& text);
    bool isLongContent() const { return m_bLongContent; }

    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::Text* m_pContent = nullptr;
    engine::ui::Button* m_pOkBtn = nullptr;
    engine::ui::Button* m_pCancelBtn = nullptr;
    engine::ui::ScrollView* m_pScrollView = nullptr;
    bool m_bLongContent = false;

    ArenaUpdateDialog() = default;  // use create()
};

// The update body geometry for a text `height` points high (exposed for tests).
struct UpdateBodyLayout {
    float textY;
    float areaHeight;
    float innerHeight;  // 0 when the text fits
    bool longContent;
};
UpdateBodyLayout ComputeUpdateBodyLayout(float height);
