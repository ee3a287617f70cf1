// A table: a scroll view whose content is a column (or row) of cells that a data source supplies on
// demand. Only the cells in view exist; a cell that scrolls out is recycled and handed out again by
// dequeueCell(), so a long list costs as much as one screenful. A delegate hears of touches on cells
// (highlight when a touch goes down on a cell, unhighlight when it lifts or becomes a drag, touched
// when it lifts without dragging) and of scrolling. Vertical tables fill top-down by default (cell
// 0 at the top). Data source and delegate are not owned. Main-thread only.
#pragma once

#include <sys/types.h>

#include <vector>

#include "ui/ScrollView.h"

namespace engine {
namespace ui {

class TableView;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    const char* getTypeName() const override { return "TableViewCell"; }
    ssize_t getIdx() const { return m_idx; }
    void setIdx(ssize_t idx) { m_idx = idx; }
    // Forgets the index (the cell is free for reuse).
    virtual void reset() { m_idx = -1; }

protected:
    TableViewCell() = default;

private:
    ssize_t m_idx = -1;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // Size of the cell at `idx`; by default the same for every cell (cellSizeForTable).
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t idx) {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual Size cellSizeForTable(TableView* table) {
        (void)table;
        return Size();
    }
    // A cell for `idx`: a dequeued one refilled, or a new autoreleased one.
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
    virtual void scrollViewDidZoom(ScrollView* view) { (void)view; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) { (void)table; (void)cell; }
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) { (void)table; (void)cell; }
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) { (void)table; (void)cell; }
};

class TableView : public ScrollView {
public:
    enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };
    // Cells a data source may report; more are not shown.
    static constexpr ssize_t kMaxCells = 1 << 20;

    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
    bool initWithViewSize(const Size& viewSize);
    const char* getTypeName() const override { return "TableView"; }

    void setDataSource(TableViewDataSource* source) { m_dataSource = source; }
    TableViewDataSource* getDataSource() const { return m_dataSource; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }
    TableViewDelegate* getDelegate() const { return m_delegate; }
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return m_fillOrder; }

    // Asks the data source again for the count, the sizes and the cells in view.
    void reloadData();
    // A recycled cell, or null. The caller refills it and returns it from tableCellAtIndex.
    TableViewCell* dequeueCell();
    // The live cell at idx, or null when it is not in view.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    // Asks the data source for the cell at idx again (when it is in view).
    void updateCellAtIndex(ssize_t idx);
    const std::vector<TableViewCell*>& getCellsInView() const { return m_used; }
    ssize_t getNumberOfCells() const { return m_count; }

    // The inner container's position (lower-left corner in the view), kept within range.
    void setContentOffset(const Vec2& offset, bool animated = false);
    Vec2 getContentOffset() const { return getInnerContainerPosition(); }
    Vec2 minContainerOffset() const { return Vec2(minX(), minY()); }
    Vec2 maxContainerOffset() const { return Vec2(0, 0); }
    void setViewSize(const Size& size) { setContentSize(size); }
    const Size& getViewSize() const { return getContentSize(); }
    // Where cell idx sits in the inner container (its lower-left corner).
    Vec2 offsetFromIndex(ssize_t idx) const;

    ~TableView() override;

protected:
    TableView() = default;
    void onInnerContainerMoved() override;
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

private:
    bool vertical() const { return getDirection() != Direction::HORIZONTAL; }
    void updateCells();
    void recycle(TableViewCell* cell);
    TableViewCell* cellAtPoint(const Vec2& worldPoint) const;
    void releaseTouchedCell(bool touched);

    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    VerticalFillOrder m_fillOrder = VerticalFillOrder::TOP_DOWN;
    ssize_t m_count = 0;
    std::vector<float> m_offsets;        // m_offsets[i]: start of cell i along the axis; [count]: total
    std::vector<TableViewCell*> m_used;  // cells in view (children of the inner container)
    std::vector<TableViewCell*> m_free;  // recycled cells, retained
    TableViewCell* m_touchedCell = nullptr;  // under the current touch (one of m_used)
    bool m_updating = false;
};

}  // namespace ui
}  // namespace engine
