// A row (or column) of pages of which one is shown at a time: add and remove pages, jump or scroll
// to a page, turn pages by dragging; a page-turn event follows every change of the current page
// made by a scroll or a drag (not by a jump). Pages are children of the page view, one page size
// apart; the view clips them. Main-thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

#include "ui/DragLayout.h"

namespace engine {
namespace ui {

class PageView : public DragLayout {
public:
    enum class Direction { HORIZONTAL, VERTICAL };
    enum class EventType { TURNING };
    using ccPageViewCallback = std::function<void(Ref*, EventType)>;

    // Seconds a page turn takes.
    static constexpr float kTurnTime = 0.3f;
    // Fraction of the page size a drag must cover to turn the page.
    static constexpr float kTurnFraction = 0.15f;

    static PageView* create();
    bool init() override;
    const char* getTypeName() const override { return "PageView"; }

    void setDirection(Direction direction);
    Direction getDirection() const { return m_direction; }

    void addPage(Widget* page);
    void insertPage(Widget* page, int index);
    void removePage(Widget* page);
    void removePageAtIndex(ssize_t index);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return m_pages; }
    Widget* getItem(ssize_t index) const;
    Widget* getPage(ssize_t index) const { return getItem(index); }
    size_t getPageCount() const { return m_pages.size(); }

    // -1 while there are no pages. During a scroll it is already the target page.
    ssize_t getCurrentPageIndex() const { return m_current; }
    ssize_t getCurPageIndex() const { return m_current; }
    // Jumps at once (no event).
    void setCurrentPageIndex(ssize_t index);
    // Scrolls over kTurnTime, slowing down at the end; the page-turn event fires when it arrives.
    void scrollToPage(ssize_t index);
    void scrollToItem(ssize_t index) { scrollToPage(index); }
    bool isScrolling() const { return m_scrolling; }

    void addEventListener(const ccPageViewCallback& callback) { m_callback = callback; }

    // Lays the pages out in place of the even spacing: called with the row's position in pages
    // (0: page 0 in place; 1.5: half way from page 1 to page 2) whenever pages are placed, that
    // is on every step of a scroll, a drag or a snap-back and when pages change. Empty: even.
    using PagePlacer = std::function<void(float position)>;
    void setPagePlacer(PagePlacer placer);

    // The other overloads (Node's) end up here.
    using DragLayout::addChild;
    void addChild(Node* child, int localZOrder) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

protected:
    PageView() = default;
    void onSizeChanged() override;
    void dragBegan(const Vec2& location) override;
    bool dragMoved(const Vec2& location, const Vec2& previous) override;
    void dragEnded() override;

private:
    float pageExtent() const;
    void placePages();
    void scrollStep(float dt);
    void forgetPage(Node* page);

    Direction m_direction = Direction::HORIZONTAL;
    std::vector<Widget*> m_pages;  // children, in page order (the node tree holds the references)
    ssize_t m_current = -1;
    float m_offset = 0;  // how far the row is moved: page i sits at i * extent - offset
    ccPageViewCallback m_callback;
    PagePlacer m_placer;

    bool m_scrolling = false;
    float m_scrollFrom = 0, m_scrollTo = 0, m_scrollElapsed = 0;
    bool m_pendingTurn = false;

    bool m_touching = false, m_dragging = false;
    Vec2 m_dragStart;
    float m_dragStartOffset = 0;
};

}  // namespace ui
}  // namespace engine
