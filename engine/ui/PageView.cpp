/*
 * Lays pages end to end along one axis and shows them through one number, m_offset, the scrolled
 * distance in points. Drags, animated turns and jumps change m_offset and then call placePages.
 * m_current is the page at rest or being turned to, and is -1 while there are no pages. m_pages
 * must match the child list, so the overrides of addChild and removeChild keep both in step. An
 * animated turn runs from scrollToPage through scrollStep, which reports it at the end.
 */
#include "ui/PageView.h"

#include <algorithm>
#include <cmath>

#include "base/Touch.h"

namespace engine {
namespace ui {

namespace {
const char* const kScrollKey = "ui_pageview_scroll";
}  // namespace

PageView* PageView::create() {
    PageView* view = new (std::nothrow) PageView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool PageView::init() {
    if (!Layout::init()) return false;
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

void PageView::setDirection(Direction direction) {
    m_direction = direction;
    placePages();
}

float PageView::pageExtent() const {
    return m_direction == Direction::HORIZONTAL ? getContentSize().width : getContentSize().height;
}

void PageView::setPagePlacer(PagePlacer placer) {
    m_placer = std::move(placer);
    placePages();
}

void PageView::placePages() {
    float extent = pageExtent();
    if (m_placer) {
        auto placer = m_placer;  // it may replace itself
        // A placer replaces the built-in placement and gets the position in pages: offset 480 with
        // extent 320 gives 1.5. A view without extent gives 0 instead of dividing by zero.
        placer(extent > 0 ? m_offset / extent : 0.0f);
        return;
    }
    for (size_t i = 0; i < m_pages.size(); ++i) {
        Widget* page = m_pages[i];
        // With extent 320 and offset 320, page 0 lies at -320 and page 1 at 0, filling the view.
        float along = float(i) * extent - m_offset;
        // Pages keep their own anchor; place their lower-left corner.
        Vec2 anchor = page->getAnchorPointInPoints() * 1.0f;
        // The anchor is in unscaled points: for a 200 wide page with anchor 0.5 and scale 2, the
        // corner lies 200 left of its position.
        Vec2 scaledAnchor(anchor.x * page->getScaleX(), anchor.y * page->getScaleY());
        // Vertical pages run downwards, hence the minus sign: page 1 lies one extent below page 0.
        if (m_direction == Direction::HORIZONTAL)
            page->setPosition(Vec2(along, 0) + scaledAnchor);
        else
            page->setPosition(Vec2(0, -along) + scaledAnchor);
    }
}

void PageView::onSizeChanged() {
    Layout::onSizeChanged();
    // The offset was measured with the old extent: on page 2, a change from 300 to 400 moves it
    // from 600 to 800.
    if (m_current >= 0) m_offset = float(m_current) * pageExtent();
    placePages();
}

// --- Pages ------------------------------------------------------------------------------------

void PageView::addPage(Widget* page) { insertPage(page, int(m_pages.size())); }

void PageView::insertPage(Widget* page, int index) {
    if (!page || page->getParent()) return;
    index = std::clamp(index, 0, int(m_pages.size()));
    m_pages.insert(m_pages.begin() + index, page);
    // Calls the base class by name, since this class's addChild would lead back here without end.
    Layout::addChild(page, page->getLocalZOrder());
    // The first page becomes current. A page put at or before the current one moves the index up,
    // so the same page stays in view: current 1 becomes 2 after an insert at 0.
    if (m_current < 0) m_current = 0;
    else if (index <= m_current && m_pages.size() > 1) ++m_current;
    m_offset = float(m_current) * pageExtent();
    placePages();
}

// Takes a page off the list and corrects the index; children that are not pages are ignored.
// Removing the last of three pages while it is current moves m_current from 2 to 1, while removing
// a current page in the middle lets the next one take its place.
void PageView::forgetPage(Node* page) {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end()) return;
    ssize_t index = it - m_pages.begin();
    m_pages.erase(it);
    if (m_pages.empty()) {
        m_current = -1;
    } else if (index < m_current || m_current >= ssize_t(m_pages.size())) {
        --m_current;
    }
    // A running turn aims at an offset worked out for the old list, so it is stopped.
    if (m_scrolling) {
        m_scrolling = false;
        unschedule(kScrollKey);
    }
    m_offset = m_current < 0 ? 0 : float(m_current) * pageExtent();
}

void PageView::removePage(Widget* page) { removeChild(page, true); }

void PageView::removePageAtIndex(ssize_t index) {
    if (Widget* page = getItem(index)) removePage(page);
}

void PageView::removeAllPages() { removeAllChildrenWithCleanup(true); }

Widget* PageView::getItem(ssize_t index) const {
    return index >= 0 && index < ssize_t(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

void PageView::addChild(Node* child, int localZOrder) {
    // Widgets added to a page view become pages; other nodes are plain children.
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        widget->setLocalZOrder(localZOrder);
        addPage(widget);
    } else {
        Layout::addChild(child, localZOrder);
    }
}

void PageView::removeChild(Node* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    // Keeps the child alive until both the page list and the base class are done with it.
    child->retain();
    forgetPage(child);
    Layout::removeChild(child, cleanup);
    child->release();
    placePages();
}

void PageView::removeAllChildrenWithCleanup(bool cleanup) {
    // The page state is reset before the children go, so a placement made meanwhile finds no
    // pages.
    m_pages.clear();
    m_current = -1;
    m_offset = 0;
    if (m_scrolling) {
        m_scrolling = false;
        unschedule(kScrollKey);
    }
    Layout::removeAllChildrenWithCleanup(cleanup);
}

// --- Turning ----------------------------------------------------------------------------------

void PageView::setCurrentPageIndex(ssize_t index) {
    if (m_pages.empty()) return;
    index = std::clamp<ssize_t>(index, 0, ssize_t(m_pages.size()) - 1);
    if (m_scrolling) {
        m_scrolling = false;
        unschedule(kScrollKey);
    }
    m_current = index;
    m_offset = float(index) * pageExtent();
    placePages();
}

void PageView::scrollToPage(ssize_t index) {
    if (m_pages.empty()) return;
    index = std::clamp<ssize_t>(index, 0, ssize_t(m_pages.size()) - 1);
    // A turn to the current page, such as sliding back after a short drag, reports nothing by
    // itself, but a turn still waiting to be reported is kept.
    m_pendingTurn = m_pendingTurn || index != m_current;
    m_current = index;
    // Starts from the present offset, so a turn that follows a drag or replaces a running one does
    // not jump.
    m_scrollFrom = m_offset;
    m_scrollTo = float(index) * pageExtent();
    m_scrollElapsed = 0;
    if (!m_scrolling) {
        m_scrolling = true;
        schedule([this](float dt) { scrollStep(dt); }, kScrollKey);
    }
}

void PageView::scrollStep(float dt) {
    if (!m_scrolling) return;
    m_scrollElapsed += dt;
    float t = std::min(1.0f, m_scrollElapsed / kTurnTime);
    // At half the time easeOut gives 0.875, so a turn from 0 to 320 is already at 280.
    m_offset = m_scrollFrom + (m_scrollTo - m_scrollFrom) * easeOut(t);
    placePages();
    if (t < 1.0f) return;
    m_scrolling = false;
    unschedule(kScrollKey);
    if (m_pendingTurn) {
        // Cleared before the callback, which may itself start another turn.
        m_pendingTurn = false;
        if (m_callback) {
            retain();
            // The copy stays valid if the callback replaces m_callback; retain does the same for
            // the view.
            auto callback = m_callback;
            callback(this, EventType::TURNING);
            release();
        }
    }
}

// --- Dragging ---------------------------------------------------------------------------------

void PageView::dragBegan(const Vec2& location) {
    m_touching = true;
    m_dragging = false;
    m_dragStart = location;
    m_dragStartOffset = m_offset;
}

bool PageView::dragMoved(const Vec2& location, const Vec2& previous) {
    (void)previous;
    if (!m_touching || m_pages.empty()) return false;
    Vec2 d = location - m_dragStart;
    // Moving the finger left, or up in a vertical view, increases the offset towards later pages.
    float along = m_direction == Direction::HORIZONTAL ? -d.x : d.y;
    if (!m_dragging) {
        if (std::fabs(along) < kDragThreshold) return false;
        m_dragging = true;
        // A running turn stops only once the touch is a drag; a tap lets it finish.
        if (m_scrolling) {
            m_scrolling = false;
            unschedule(kScrollKey);
        }
        // The drag is measured again from here, so the content does not jump by the threshold, and
        // any movement of a running turn since the touch began is included.
        m_dragStartOffset = m_offset;
        m_dragStart = location;
        along = 0;
    }
    float maxOffset = float(m_pages.size() - 1) * pageExtent();
    // Three pages of extent 320 allow offsets from 0 to 640.
    m_offset = std::clamp(m_dragStartOffset + along, 0.0f, maxOffset);
    placePages();
    return true;
}

void PageView::dragEnded() {
    bool dragged = m_dragging;
    m_touching = false;
    m_dragging = false;
    if (!dragged || m_pages.empty()) return;
    float extent = pageExtent();
    // During a turn m_current is already the target: a turn from page 0 to 1 caught at 0.25 pages
    // gives -0.75 extents.
    float moved = m_offset - float(m_current) * extent;
    ssize_t target = m_current;
    if (moved > extent * kTurnFraction) target = m_current + 1;
    if (moved < -extent * kTurnFraction) target = m_current - 1;
    // Also called when the page stays the same, to slide it back into place.
    scrollToPage(target);
}

}  // namespace ui
}  // namespace engine
