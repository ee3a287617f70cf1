/*
 * Fills a table with ready-made comments and lets both keys and touches pick from it; either way
 * the pick ends in Choose. For keys, the cursor is a pair that must change together: the cell
 * index and its row in the visible window. A touch drops the index and sets m_bTouchSync, and the
 * next Up or Down works the pair out again from the cells in view. A one-second timer runs down
 * the send limit that the free-text input shares.
 */
#include "SpitslotView.h"

#include <algorithm>
#include <cstdio>

#include "SpitslotSending.h"
#include "XMLParser.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Touch.h"
#include "layout/CSLoader.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

using engine::Size;
using engine::Vec2;
using engine::ui::TableView;
using engine::ui::TableViewCell;

namespace {

constexpr const char* kCellFont = "Helvetica";
constexpr float kCellFontSize = 20;
constexpr const char* kOneSecondTimer = "spitslotviewonesecond";

std::string QuickText(ssize_t index) {
    char key[32];
    std::snprintf(key, sizeof key, "spitslot_%d", int(index));
    return shell::LocalizedString(key);
}

}  // namespace

// --- CustomTableViewCell --------------------------------------------------------------------------

CustomTableViewCell* CustomTableViewCell::create() {
    auto* cell = new CustomTableViewCell();
    if (!cell->init()) {
        delete cell;
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

// --- SpitslotView ---------------------------------------------------------------------------------

SpitslotView* SpitslotView::create() {
    auto* view = new SpitslotView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

// The listener's callback captures this, so it is unregistered before the view goes, and release
// balances the retain in init. The table is cut loose too, so it cannot call back into a destroyed
// view. Both checks matter when init failed before making them.
SpitslotView::~SpitslotView() {
    if (m_pTouchListener) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pTouchListener);
        m_pTouchListener->release();
    }
    if (m_pTable) {
        m_pTable->setDelegate(nullptr);
        m_pTable->setDataSource(nullptr);
    }
}

bool SpitslotView::init() {
    if (!Layer::init()) return false;
    g_timeLimit = 0;
    engine::Node* root = engine::CSLoader::createNode(kLayout);
    if (!root) return false;
    m_pBackground = engine::ui::Helper::seekWidgetByName(root, "spitslot_tableview_bg");
    if (!m_pBackground) return false;
    const Size bg = m_pBackground->getContentSize();
    m_pTable = TableView::create(this, Size(bg.width - 2, bg.height - 26));
    if (!m_pTable) return false;
    m_pTable->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    m_pTable->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
    m_pTable->setDelegate(this);
    // The 26 taken off the table's height is shared out as 13 below it and 13 above.
    m_pTable->setPosition(Vec2(0, 13));
    m_pBackground->addChild(m_pTable);
    m_pTable->reloadData();
    addChild(root);
    // Resting places of the window's top and bottom rows, measured after the load and before any
    // scrolling. With rows 50 high the second is 250 lower than the first. keyEvent uses them to
    // line up a table that a touch left between two rows.
    m_fFirstRefY = CellViewY(0);
    m_fSixthRefY = CellViewY(kWindowRows - 1);

    // A touch outside the table while the list is up closes it, as Back would.
    m_pTouchListener = engine::EventListenerTouchOneByOne::create();
    m_pTouchListener->retain();
    m_pTouchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return OnLayoutTouch(touch); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(m_pTouchListener, root);

    schedule([this](float dt) { oneSecondUpdate(dt); }, 1.0f, kOneSecondTimer);
    return true;
}

// A node's own flag says nothing about a hidden parent, so the whole chain up to the root is
// checked.
bool SpitslotView::IsShown() const {
    for (const engine::Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return isRunning();
}

bool SpitslotView::OnLayoutTouch(engine::Touch* touch) {
    // While a touch holds a cell highlighted, a second touch outside the table does not close the
    // list.
    if (!IsShown() || m_bTouchActive) return false;
    const Vec2 local = m_pTable->convertToNodeSpace(touch->getLocation());
    const Size size = m_pTable->getContentSize();
    // The far edges count as outside: a touch at local.x equal to the width closes the list.
    if (local.x >= 0 && local.y >= 0 && local.x < size.width && local.y < size.height) return false;
    setVisible(false);
    spitslot::DispatchClosed();
    return false;  // the touch goes on to whatever lies under it
}

ssize_t SpitslotView::numberOfCellsInTableView(TableView*) { return kCellCount; }

Size SpitslotView::tableCellSizeForIndex(TableView*, ssize_t) { return Size(kCellWidth, kCellHeight); }

// Reuses a cell the table has given up, or builds a new one. The child tags set while building are
// how the reuse path and setCellState find the label and the picture again.
TableViewCell* SpitslotView::tableCellAtIndex(TableView* table, ssize_t idx) {
    const std::string text = QuickText(idx);
    if (TableViewCell* reused = table->dequeueCell()) {
        if (auto* label = dynamic_cast<engine::Label*>(reused->getChildByTag(CustomTableViewCell::kLabelTag)))
            label->setString(text);
        // A recycled cell may still wear another row's selection; keys select again as they move.
        setCellState(reused, false);
        return reused;
    }
    CustomTableViewCell* cell = CustomTableViewCell::create();
    engine::Sprite* sprite = engine::Sprite::create(kNormalPicture);
    engine::Label* label = engine::Label::createWithSystemFont(text, kCellFont, kCellFontSize);
    if (!cell || !sprite || !label) return cell;
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(Vec2(2.5f, 0));
    sprite->setTag(CustomTableViewCell::kSpriteTag);
    cell->addChild(sprite);
    label->setAnchorPoint(Vec2(0, 0));
    // Centres the label vertically on the picture: heights of 50 and 24 give (50 - 24) / 2 = 13.
    label->setPosition(Vec2(8, (sprite->getContentSize().height - label->getContentSize().height) / 2));
    label->setTag(CustomTableViewCell::kLabelTag);
    cell->addChild(label);
    return cell;
}

void SpitslotView::setCellState(TableViewCell* cell, bool selected) {
    // Select passes on whatever cellAtIndex returns, which may be null for a row that has no cell
    // now.
    if (!cell) return;
    if (auto* sprite = dynamic_cast<engine::Sprite*>(cell->getChildByTag(CustomTableViewCell::kSpriteTag)))
        sprite->setTexture(selected ? kSelectPicture : kNormalPicture);
}

void SpitslotView::Select(int index, bool selected) { setCellState(m_pTable->cellAtIndex(index), selected); }

// The key cursor's cell is cleared first, so that it and the touched cell do not both look
// selected. m_bTouchActive lasts until the unhighlight, m_bTouchSync until the next Up or Down.
void SpitslotView::tableCellHighlight(TableView*, TableViewCell* cell) {
    m_bTouchSync = true;
    m_bTouchActive = true;
    Select(m_iCursor, false);
    setCellState(cell, true);
}

void SpitslotView::tableCellUnhighlight(TableView*, TableViewCell* cell) {
    m_bTouchActive = false;
    setCellState(cell, false);
    // -1 stands for no cursor: Enter then reaches Choose with -1, which ignores it.
    m_iCursor = -1;
}

void SpitslotView::tableCellTouched(TableView*, TableViewCell* cell) {
    // The index is read from the cell, as the cursor may already be -1 after a touch.
    if (cell) Choose(int(cell->getIdx()));
}

void SpitslotView::Choose(int index) {
    if (index < 0 || index >= kCellCount) return;
    // Row 11 hands over to the input, so no closed event is dispatched here; the input dispatches
    // it from its own Close. The other rows dispatch it even if Send refused the comment for being
    // too soon.
    if (index == kCellCount - 1) {
        if (m_pInput) {
            m_pInput->setText("");
            m_pInput->setVisible(!m_pInput->isVisible());
        }
    } else {
        spitslot::Send(Ostrel::ALS_COMMENT_QUICK, QuickText(index));
        spitslot::DispatchClosed();
    }
    setVisible(false);
}

void SpitslotView::tableCellHighlightKeyCode() { Select(m_iCursor, true); }

float SpitslotView::CellViewY(int index) const {
    return m_pTable->offsetFromIndex(index).y + m_pTable->getContentOffset().y;
}

// A positive dy raises the content and brings later rows into view; a negative one brings back
// earlier rows.
void SpitslotView::ScrollBy(float dy) {
    const Vec2 offset = m_pTable->getContentOffset();
    m_pTable->setContentOffset(Vec2(offset.x, offset.y + dy));
}

// Takes the minimum and maximum over all held cells, so their order in the list does not matter.
// The start values 12 and -1 give way to the first index seen.
bool SpitslotView::HeldRange(int* first, int* last) const {
    const auto& cells = m_pTable->getCellsInView();
    if (cells.empty()) return false;
    *first = kCellCount;
    *last = -1;
    for (const TableViewCell* cell : cells) {
        *first = std::min(*first, int(cell->getIdx()));
        *last = std::max(*last, int(cell->getIdx()));
    }
    return *last >= 0;
}

void SpitslotView::keyEvent(int code) {
    // One row's scroll step: a container of twelve rows 50 high gives 600 / 12 = 50.
    const float row = m_pTable->getInnerContainerSize().height / kCellCount;
    int first = 0, last = 0;
    switch (code) {
        case SPITSLOT_KEY_UP:
            // After a touch the cursor comes back at the bottom of what is in view.
            if (m_bTouchSync) {
                m_bTouchSync = false;
                if (HeldRange(&first, &last)) {
                    const float y = CellViewY(last);
                    // The last cell hangs below the window's bottom row, so the table is raised
                    // until it fits. At 20 below the reference, it scrolls by 20.
                    if (y < m_fSixthRefY) ScrollBy(m_fSixthRefY - y);
                    // Set one past the target, because the ordinary step below takes one off both.
                    // If the last cell is 8, the pair goes from 9 and 6 to 8 and 5, with no
                    // scroll.
                    m_iCursor = last + 1;
                    m_iCursorRow = kWindowRows;
                }
            }
            if (m_iCursor > 0) {
                Select(m_iCursor, false);
                --m_iCursor;
                // On the window's top row the table scrolls and the row stays 0; elsewhere only
                // the row changes. The new cell is selected after the scroll, since it may not
                // exist before, and tableCellAtIndex hands out recycled cells unselected.
                if (m_iCursorRow < 1) ScrollBy(-row);
                if (m_iCursorRow > 0) --m_iCursorRow;
                Select(m_iCursor, true);
            }
            break;
        case SPITSLOT_KEY_DOWN:
            // After a touch the cursor comes back at the top of what is in view.
            if (m_bTouchSync) {
                m_bTouchSync = false;
                if (HeldRange(&first, &last)) {
                    const float y = CellViewY(first);
                    if (y > m_fFirstRefY) ScrollBy(m_fFirstRefY - y);
                    // The mirror of Up: one before the target, so the step below lands on the
                    // first cell in view and on row 0.
                    m_iCursor = first - 1;
                    m_iCursorRow = -1;
                }
            }
            if (m_iCursor != kCellCount - 1) {
                Select(m_iCursor, false);
                ++m_iCursor;
                // From cell 5 on row 5, Down scrolls one row up and gives cell 6, still on row 5.
                if (m_iCursorRow >= kWindowRows - 1) ScrollBy(row);
                if (m_iCursorRow < kWindowRows - 1) ++m_iCursorRow;
                Select(m_iCursor, true);
            }
            break;
        case SPITSLOT_KEY_ENTER: Choose(m_iCursor); break;
        case SPITSLOT_KEY_BACK:
            setVisible(false);
            spitslot::DispatchClosed();
            break;
        default: break;
    }
}

void SpitslotView::oneSecondUpdate(float) {
    // Ticks are not aligned with sends, so the ten that clear a fresh limit take between nine and
    // ten seconds.
    if (g_timeLimit > 0) --g_timeLimit;
}

bool SpitslotView::createSpitslotInput(engine::Node* layout) {
    // A second call keeps the input already made, even when given another layout.
    if (m_pInput) return true;
    if (!layout) return false;
    m_pInput = SpitslotInput::create();
    if (!m_pInput) return false;
    m_pInput->setVisible(false);
    layout->addChild(m_pInput);
    return true;
}

void SpitslotView::removeSpitslotInput() {
    if (!m_pInput) return;
    m_pInput->removeFromParent();
    // The layout held the input, so the pointer must not outlive the removal; with null, Choose
    // and setVisibleSpitslotInput skip the input.
    m_pInput = nullptr;
}

void SpitslotView::setVisibleSpitslotInput(bool visible) {
    // The cursor goes back to the first cell; its row and the table follow, so the next key
    // starts from a consistent place.
    Select(m_iCursor, false);
    m_iCursor = 0;
    m_iCursorRow = 0;
    // In a top-down table the minimum offset shows the first row. Cell 0 is not selected here;
    // tableCellHighlightKeyCode does that.
    m_pTable->setContentOffset(m_pTable->minContainerOffset());
    if (m_pInput) m_pInput->setVisible(visible);
}
