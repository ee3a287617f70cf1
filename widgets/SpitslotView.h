// The quick-comment list: a table of twelve ready-made comments ("spitslot_0" .. "spitslot_11")
// in a window of six rows; choosing one sends it (SpitslotSending.h), the last opens the free-text
// input. Keys come from the screen as SpitslotKeyCode values; the cursor keeps its row in the
// window and the table scrolls one row when it would leave it. Main-thread only.
//
// Usage (live screen, CreateViews):
//   SpitslotView* list = SpitslotView::create();   // resets the send limit
//   list->setVisible(false);
//   root->addChild(list);
//   list->createSpitslotInput(root);               // the free-text input, hidden, in `root`
//   // opening it from the say-something button:
//   list->setVisible(true); list->tableCellHighlightKeyCode();
//   // while it is visible: list->keyEvent(SPITSLOT_KEY_DOWN) ...; listen for "saysthbutton".
#pragma once
#include "2d/Layer.h"
#include "SpitslotInput.h"
#include "ui/TableView.h"

namespace engine {
class EventListenerTouchOneByOne;
class Sprite;
namespace ui {
class Widget;
}
}  // namespace engine

// The list's cell: a background sprite (tag 789) and a label (tag 123).
class CustomTableViewCell : public engine::ui::TableViewCell {
public:
    static constexpr int kSpriteTag = 789;
    static constexpr int kLabelTag = 123;
    static CustomTableViewCell* create();
    const char* getTypeName() const override { return "CustomTableViewCell"; }

protected:
    CustomTableViewCell() = default;
};

class SpitslotView : public engine::Layer,
                     public engine::ui::TableViewDataSource,
                     public engine::ui::TableViewDelegate {
public:
    static constexpr const char* kLayout = "arenalivessfiv_spitslot_quick_view.csb";
    static constexpr const char* kNormalPicture = "general/img/spitslot_listview_normal.png";
    static constexpr const char* kSelectPicture = "general/img/spitslot_listview_select.png";
    static constexpr int kCellCount = 12;
    static constexpr int kWindowRows = 6;
    static constexpr float kCellWidth = 338;
    static constexpr float kCellHeight = 50;

    static SpitslotView* create();
    bool init() override;
    const char* getTypeName() const override { return "SpitslotView"; }

    // --- Data source and delegate -------------------------------------------------------------
    ssize_t numberOfCellsInTableView(engine::ui::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::ui::TableView* table, ssize_t idx) override;
    engine::ui::TableViewCell* tableCellAtIndex(engine::ui::TableView* table, ssize_t idx) override;
    void tableCellTouched(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;
    void tableCellHighlight(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;
    void tableCellUnhighlight(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;

    void setCellState(engine::ui::TableViewCell* cell, bool selected);
    // Selects the cursor's cell (the screens call it when they open the list).
    void tableCellHighlightKeyCode();
    // 0 up, 1 down, 4 choose the cursor's cell, 5 close; others nothing.
    void keyEvent(int code);
    void oneSecondUpdate(float dt);

    // Makes the input view, hidden, in `layout`; false when it cannot be made.
    bool createSpitslotInput(engine::Node* layout);
    void removeSpitslotInput();
    SpitslotInput* getSpitslotInput() const { return m_pInput; }
    // Cursor back to the first cell (and the table to the top); shows or hides the input view.
    void setVisibleSpitslotInput(bool visible);

    int getCursor() const { return m_iCursor; }
    int getCursorRow() const { return m_iCursorRow; }
    engine::ui::TableView* getTableView() const { return m_pTable; }

protected:
    SpitslotView() = default;
    ~SpitslotView() override;

private:
    // Cell `index` chosen (key or touch): the last opens the input, the others are sent.
    void Choose(int index);
    void Select(int index, bool selected);
    // Where cell `index` sits in the table's view (its lower-left corner), scrolled as it is now.
    float CellViewY(int index) const;
    void ScrollBy(float dy);
    // The lowest and highest index of the cells the table holds in view; false when none.
    bool HeldRange(int* first, int* last) const;
    bool IsShown() const;
    bool OnLayoutTouch(engine::Touch* touch);

    engine::ui::TableView* m_pTable = nullptr;
    engine::ui::Widget* m_pBackground = nullptr;
    SpitslotInput* m_pInput = nullptr;          // owned by its layout once made
    engine::EventListenerTouchOneByOne* m_pTouchListener = nullptr;  // retained while registered
    int m_iCursor = 0;
    int m_iCursorRow = 0;
    bool m_bTouchSync = false;    // a touch highlighted a cell since the last key
    bool m_bTouchActive = false;  // a cell is highlighted by a touch right now
    float m_fFirstRefY = 0;       // cell 0's and cell 5's place in the view after the first load
    float m_fSixthRefY = 0;
};
