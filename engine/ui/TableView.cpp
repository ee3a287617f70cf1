/*
 * Keeps live cells just for the indexes that overlap the view and reuses the rest. reloadData()
 * turns the data source's sizes into running offsets and resizes the inner container; from then on
 * each container move reaches updateCells() through onInnerContainerMoved(). That method first
 * recycles cells that left the view into m_free, then asks the data source for missing ones, which
 * it can refill from dequeueCell(). Touch handlers track one highlighted cell beside the scroll
 * view's own drag handling and give it up when a drag starts or the cell is recycled.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "base/Touch.h"

namespace engine {
namespace ui {

TableViewCell* TableViewCell::create() {
    TableViewCell* cell = new (std::nothrow) TableViewCell();
    if (cell && cell->init()) {
        cell->autorelease();
        return cell;
    }
    delete cell;
    return nullptr;
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
    TableView* table = new (std::nothrow) TableView();
    if (table && table->initWithViewSize(viewSize)) {
        table->m_dataSource = dataSource;
        table->autorelease();
        table->reloadData();
        return table;
    }
    delete table;
    return nullptr;
}

bool TableView::initWithViewSize(const Size& viewSize) {
    if (!ScrollView::init()) return false;
    setDirection(Direction::VERTICAL);
    setContentSize(viewSize);
    return true;
}

TableView::~TableView() {
    // Only the free list holds references of its own; cells in m_used belong to the inner
    // container as children.
    for (TableViewCell* cell : m_free) cell->release();
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == m_fillOrder) return;
    m_fillOrder = order;
    reloadData();
}

// Callers take the cell out of m_used first. The delegate is told while the cell still has its
// parent and index. The retain must precede the removal, which drops the parent's reference, and
// becomes the free list's own.
void TableView::recycle(TableViewCell* cell) {
    if (cell == m_touchedCell) releaseTouchedCell(false);
    if (m_delegate) m_delegate->tableCellWillRecycle(this, cell);
    cell->retain();
    m_free.push_back(cell);
    cell->removeFromParentAndCleanup(true);
    cell->reset();
}

TableViewCell* TableView::dequeueCell() {
    if (m_free.empty()) return nullptr;
    TableViewCell* cell = m_free.back();
    m_free.pop_back();
    // Hands the free list's reference to the autorelease pool, so a cell that nobody adds to a
    // parent or retains is not leaked.
    cell->autorelease();
    return cell;
}

void TableView::reloadData() {
    std::vector<TableViewCell*> used;
    // Emptying m_used before recycling means delegate calls made meanwhile no longer find the old
    // cells as live ones.
    used.swap(m_used);
    for (TableViewCell* cell : used) recycle(cell);

    ssize_t count = m_dataSource ? m_dataSource->numberOfCellsInTableView(this) : 0;
    m_count = std::clamp<ssize_t>(count, 0, kMaxCells);
    // Running sums with one extra entry for the total: extents 40, 60 and 50 give 0, 40, 100, 150.
    // A negative or non-finite extent counts as 0, so the offsets never decrease.
    m_offsets.assign(size_t(m_count) + 1, 0.0f);
    for (ssize_t i = 0; i < m_count; ++i) {
        Size s = m_dataSource->tableCellSizeForIndex(this, i);
        float extent = vertical() ? s.height : s.width;
        if (!std::isfinite(extent) || extent < 0) extent = 0;
        m_offsets[size_t(i) + 1] = m_offsets[size_t(i)] + extent;
    }
    float total = m_offsets.back();
    const Size& view = getContentSize();
    // setInnerContainerSize keeps the top of the content in place and updates the cells.
    setInnerContainerSize(vertical() ? Size(view.width, total) : Size(total, view.height));
    updateCells();
}

// Top-down order measures from the top of the container, so with extents 40, 60 and 50 in a
// container 150 high, cell 0 sits at 150 - 40 = 110 and cell 2 at 0. In a container stretched to a
// view 200 high, cell 0 sits at 160, keeping short tables at the top. An index out of range gives
// the origin.
Vec2 TableView::offsetFromIndex(ssize_t idx) const {
    if (idx < 0 || idx >= m_count) return Vec2();
    float start = m_offsets[size_t(idx)], end = m_offsets[size_t(idx) + 1];
    if (!vertical()) return Vec2(start, 0);
    if (m_fillOrder == VerticalFillOrder::BOTTOM_UP) return Vec2(0, start);
    return Vec2(0, getInnerContainerSize().height - end);
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const {
    for (TableViewCell* cell : m_used)
        if (cell->getIdx() == idx) return cell;
    return nullptr;
}

// The old cell goes to the back of m_free, so the data source's next dequeueCell() normally gets
// that same cell back to refill.
void TableView::updateCellAtIndex(ssize_t idx) {
    if (idx < 0 || idx >= m_count || !m_dataSource) return;
    if (TableViewCell* old = cellAtIndex(idx)) {
        m_used.erase(std::find(m_used.begin(), m_used.end(), old));
        recycle(old);
    }
    updateCells();
}

void TableView::onInnerContainerMoved() {
    updateCells();
    if (m_delegate) m_delegate->scrollViewDidScroll(this);
}

void TableView::updateCells() {
    // Delegate and data source calls below may scroll the table and come back here; m_updating
    // stops that nested pass. The size check skips calls made during init, before reloadData() has
    // filled m_offsets.
    if (m_updating || !getInnerContainer() || m_offsets.size() != size_t(m_count) + 1) return;
    m_updating = true;
    const Vec2 pos = getInnerContainerPosition();
    const Size& view = getContentSize();
    // The part of the inner container in view, along the table's axis.
    float lo = vertical() ? -pos.y : -pos.x;
    float hi = lo + (vertical() ? view.height : view.width);
    auto inView = [&](ssize_t i) {
        Vec2 o = offsetFromIndex(i);
        float start = vertical() ? o.y : o.x;
        float extent = m_offsets[size_t(i) + 1] - m_offsets[size_t(i)];
        // Strict comparisons leave out cells that only touch an edge: with lo = 200, a cell from
        // 160 to 200 is out of view.
        return start + extent > lo && start < hi;
    };
    // Iterates over a copy because the loop erases from m_used. Recycling comes before the
    // requests below so that freed cells can be reused in the same pass.
    std::vector<TableViewCell*> used = m_used;
    for (TableViewCell* cell : used) {
        if (cell->getIdx() >= 0 && cell->getIdx() < m_count && inView(cell->getIdx())) continue;
        m_used.erase(std::find(m_used.begin(), m_used.end(), cell));
        recycle(cell);
    }
    for (ssize_t i = 0; i < m_count && m_dataSource; ++i) {
        if (!inView(i) || cellAtIndex(i)) continue;
        TableViewCell* cell = m_dataSource->tableCellAtIndex(this, i);
        // An index for which the source returns null stays empty and is asked for again on the
        // next update.
        if (!cell) continue;
        cell->setIdx(i);
        cell->setAnchorPoint(Vec2(0, 0));
        cell->setPosition(offsetFromIndex(i));
        if (cell->getParent() != getInnerContainer()) {
            cell->removeFromParentAndCleanup(false);
            getInnerContainer()->addChild(cell);
        }
        m_used.push_back(cell);
    }
    m_updating = false;
}

void TableView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated)
        startAutoScroll(offset, 0.15f, true);
    else
        setInnerContainerPosition(offset);
}

// Only the position along the table's axis is compared. The range is half-open, so a point on a
// shared border belongs to one cell.
TableViewCell* TableView::cellAtPoint(const Vec2& worldPoint) const {
    Vec2 p = getInnerContainer()->convertToNodeSpace(worldPoint);
    for (TableViewCell* cell : m_used) {
        ssize_t i = cell->getIdx();
        if (i < 0 || i >= m_count) continue;
        Vec2 o = offsetFromIndex(i);
        float extent = m_offsets[size_t(i) + 1] - m_offsets[size_t(i)];
        float along = vertical() ? p.y - o.y : p.x - o.x;
        if (along >= 0 && along < extent) return cell;
    }
    return nullptr;
}

void TableView::releaseTouchedCell(bool touched) {
    TableViewCell* cell = m_touchedCell;
    // Cleared before the delegate is called, so a delegate that reloads the table does not cause a
    // second unhighlight through recycle().
    m_touchedCell = nullptr;
    if (!cell || !m_delegate) return;
    m_delegate->tableCellUnhighlight(this, cell);
    if (touched) m_delegate->tableCellTouched(this, cell);
}

bool TableView::onTouchBegan(Touch* touch) {
    if (!ScrollView::onTouchBegan(touch)) return false;
    m_touchedCell = cellAtPoint(touch->getLocation());
    if (m_touchedCell && m_delegate) m_delegate->tableCellHighlight(this, m_touchedCell);
    return true;
}

void TableView::onTouchMoved(Touch* touch) {
    retain();
    ScrollView::onTouchMoved(touch);
    // Checked after the base call, which may have just started the drag. Without a touched cell,
    // the later lift cannot count as a tap.
    if (isDragging() && m_touchedCell) releaseTouchedCell(false);
    release();
}

void TableView::onTouchEnded(Touch* touch) {
    retain();
    if (m_touchedCell) {
        // A touch lifted over a different cell, or over none, only unhighlights the first one.
        bool same = cellAtPoint(touch->getLocation()) == m_touchedCell;
        releaseTouchedCell(same);
    }
    ScrollView::onTouchEnded(touch);
    release();
}

void TableView::onTouchCancelled(Touch* touch) {
    retain();
    releaseTouchedCell(false);
    ScrollView::onTouchCancelled(touch);
    release();
}

}  // namespace ui
}  // namespace engine
