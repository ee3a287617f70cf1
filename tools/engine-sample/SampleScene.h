// The engine sample's one screen: every widget kind, the layout file "sample.csb" with its timeline,
// a particle system, a table view and key navigation between the buttons.
#pragma once

#include <sys/types.h>

#include "2d/Scene.h"
#include "ui/TableView.h"

namespace engine {
namespace ui {
class Button;
class PageView;
class ScrollView;
class Text;
class TextField;
}  // namespace ui
}  // namespace engine

class SampleScene : public engine::Scene, public engine::ui::TableViewDataSource, public engine::ui::TableViewDelegate {
public:
    static SampleScene* create();
    bool init() override;
    const char* getTypeName() const override { return "Scene"; }

    // Table view data source and delegate.
    engine::Size tableCellSizeForIndex(engine::ui::TableView* table, ssize_t idx) override;
    engine::ui::TableViewCell* tableCellAtIndex(engine::ui::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(engine::ui::TableView* table) override;
    void tableCellTouched(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;
    void tableCellHighlight(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;
    void tableCellUnhighlight(engine::ui::TableView* table, engine::ui::TableViewCell* cell) override;

private:
    SampleScene() = default;
    engine::ui::Button* addButton(engine::Node* parent, const char* name, const char* title, const engine::Vec2& at);
    void press(engine::ui::Button* button);
    void onKey(int code);

    engine::Node* m_root = nullptr;
    engine::ui::Text* m_clicks = nullptr;
    engine::ui::Text* m_echo = nullptr;
    engine::ui::Text* m_picked = nullptr;
    engine::ui::TextField* m_field = nullptr;
    engine::ui::ScrollView* m_scroll = nullptr;
    engine::ui::PageView* m_pages = nullptr;
    int m_clickCount = 0;
    bool m_scrolledDown = false;
};
