// Scroll view, page view and table view: positions over time on a manual clock, drags, page turns,
// cell reuse and the delegate's calls.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "UiFixture.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;
using Phase = EventTouch::EventCode;

namespace {

// Exercises scroll, page and table views by building one under the fixture's scene, feeding it
// touches and clock steps, then reading back positions, current pages and logs of callbacks. Time
// advances through frame() and frames(), so an animation can be checked at chosen instants. The y
// axis points up: content taller than its view starts at a negative offset, view height minus
// content height, and reaches 0 at its bottom end. The page fixture collects turn events in
// m_turns, while the table fixture has one object that both supplies cells and records delegate
// calls; several tests clear these logs before the part they measure.
class ContainersTest : public uitest::UiFixture {};

// A 200x100 vertical view onto 200x500 of content.
ScrollView* makeScrollView(Node* parent) {
    // The travel is 500 - 100 = 400 points: the inner container sits at y -400 with the top of the
    // content showing and at 0 with the bottom showing. Expected positions in the tests that call
    // this are worked out from these sizes.
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(200, 100));
    view->setInnerContainerSize(Size(200, 500));
    parent->addChild(view);
    return view;
}

// Percentages count from the top, so 25 % of the 400-point travel gives -400 + 100 = -300. The
// last part asks for 10x10 content, which is raised to the view's 200x100; nothing is left to
// scroll, so the position becomes (0, 0).
TEST_F(ContainersTest, ScrollViewStartsAtTheTopAndJumps) {
    ScrollView* view = makeScrollView(m_scene);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -400));
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 0);
    view->jumpToBottom();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 100);
    view->jumpToPercentVertical(25);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -300));
    view->setInnerContainerSize(Size(10, 10));
    EXPECT_EQ(view->getInnerContainerSize(), Size(200, 100)) << "never smaller than the view";
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ContainersTest, ScrollToPercentOverTime) {
    // 50 % of a 400-point range, taken in 1 s; positions read after each quarter second.
    struct Case {
        bool attenuated;
        // The fifth sample lies past the end and repeats 1, which catches a scroll that overshoots
        // or keeps running.
        std::vector<float> fractions;  // share of the way done after 0.25, 0.5, 0.75, 1, 1.25 s
    } cases[] = {
        {false, {0.25f, 0.5f, 0.75f, 1, 1}},
        // Slowing down: 1 - (1 - t)^3.
        {true, {0.578125f, 0.875f, 0.984375f, 1, 1}},
    };
    for (const Case& c : cases) {
        ScrollView* view = makeScrollView(m_scene);
        view->scrollToPercentVertical(50, 1.0f, c.attenuated);
        EXPECT_TRUE(view->isAutoScrolling());
        for (size_t i = 0; i < c.fractions.size(); ++i) {
            frame(0.25f);
            // Half of the 400-point range is 200, so the target is y -200. After 0.25 s the linear
            // case stands at -350, the attenuated one at -400 + 200 * 0.578125 = -284.375.
            EXPECT_NEAR(view->getInnerContainerPosition().y, -400 + 200 * c.fractions[i], 0.01)
                << (c.attenuated ? "attenuated" : "linear") << " after " << 0.25 * double(i + 1) << " s";
        }
        EXPECT_FALSE(view->isAutoScrolling());
        EXPECT_NEAR(view->getScrolledPercentVertical(), 50, 0.01);
        // The finished view leaves the scene before the next case puts its own in the same place.
        view->removeFromParent();
    }
}

TEST_F(ContainersTest, HorizontalScrollAndEvents) {
    ScrollView* view = ScrollView::create();
    view->setDirection(ScrollView::Direction::HORIZONTAL);
    view->setContentSize(Size(300, 100));
    view->setInnerContainerSize(Size(900, 100));
    m_scene->addChild(view);
    std::vector<ScrollView::EventType> events;
    // Keeps just the two event types under test; a scroll event of another type would otherwise
    // break the exact list comparison at the end.
    view->addEventListener([&](Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::SCROLL_TO_RIGHT || type == ScrollView::EventType::AUTOSCROLL_ENDED)
            events.push_back(type);
    });
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    // The range is 900 - 300 = 600 points, so 100 % means x -600. The 0.2 s are spent in two
    // frames: the first may produce neither event, the second lands on the edge and reports the
    // edge before the end of the scroll.
    view->scrollToPercentHorizontal(100, 0.2f, true);
    frame(0.1f);
    EXPECT_TRUE(events.empty());
    frame(0.1f);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-600, 0));
    EXPECT_EQ(events, (std::vector<ScrollView::EventType>{ScrollView::EventType::SCROLL_TO_RIGHT,
                                                           ScrollView::EventType::AUTOSCROLL_ENDED}));
}

TEST_F(ContainersTest, DragScrollsAndCancelsTheButtonUnderTheFinger) {
    ScrollView* view = makeScrollView(m_scene);
    Button* button = Button::create(resource("red.png"));
    button->setAnchorPoint(Vec2(0, 0));
    button->setPosition(Vec2(20, 420));  // near the top of the content: in view at first
    view->addChild(button);
    // A child added to the scroll view goes into the inner container, so the button's position is
    // in content coordinates and it moves with the content.
    EXPECT_EQ(button->getParent(), view->getInnerContainer());
    std::vector<Widget::TouchEventType> heard;
    bool clicked = false;
    button->addTouchEventListener([&](Ref*, Widget::TouchEventType t) { heard.push_back(t); });
    button->addClickEventListener([&](Ref*) { clicked = true; });

    // World: inner at y -400, so the button is at y 20..40.
    touch(Phase::BEGAN, Vec2(30, 30));
    touch(Phase::MOVED, Vec2(30, 33));  // below the drag threshold: still the button's
    EXPECT_EQ(view->getInnerContainerPosition().y, -400);
    // The step from y 33 to 60 crosses the drag threshold. The content moves by that step alone,
    // -400 + 27 = -373; the 3 points before it are not made up.
    touch(Phase::MOVED, Vec2(30, 60));
    touch(Phase::ENDED, Vec2(30, 60));
    EXPECT_EQ(view->getInnerContainerPosition().y, -373) << "moved by the finger's last step";
    // The 3-point move is heard as MOVED and the crossing as CANCELED. The release does not reach
    // the button, so there is no click either.
    EXPECT_EQ(heard, (std::vector<Widget::TouchEventType>{Widget::TouchEventType::BEGAN, Widget::TouchEventType::MOVED,
                                                          Widget::TouchEventType::CANCELED}));
    EXPECT_FALSE(clicked);

    // Dragging on the empty part of the view moves the content too, and never past an edge.
    touch(Phase::BEGAN, Vec2(150, 50));
    touch(Phase::MOVED, Vec2(150, 70));
    // An 830-point step with less than 373 points of travel left: the position has to stop at 0
    // and still be there after the release.
    touch(Phase::MOVED, Vec2(150, 900));
    touch(Phase::ENDED, Vec2(150, 900));
    EXPECT_EQ(view->getInnerContainerPosition().y, 0);
}

// --- Page view ------------------------------------------------------------------------------

class PageViewTest : public uitest::UiFixture {
protected:
    // Pages are as wide as the view, which puts neighbours 300 points apart. The listener is
    // attached last, so m_turns holds nothing from the building of the pages.
    PageView* makePages(int count) {
        PageView* view = PageView::create();
        view->setContentSize(Size(300, 200));
        m_scene->addChild(view);
        for (int i = 0; i < count; ++i) {
            Layout* page = Layout::create();
            page->setContentSize(Size(300, 200));
            page->setName("page" + std::to_string(i));
            view->addPage(page);
        }
        // The event type is ignored: an event adds the page index current at that moment, so
        // m_turns tells both how many events came and where they led.
        view->addEventListener([this](Ref* sender, PageView::EventType) {
            m_turns.push_back(static_cast<PageView*>(sender)->getCurrentPageIndex());
        });
        return view;
    }
    std::vector<ssize_t> m_turns;
};

// The index changes on request, but the event waits for the movement to finish: still scrolling
// after 0.2 s, done by 0.3 s. Page 0 then lies two widths to the left, at -2 * 300 = -600.
TEST_F(PageViewTest, ScrollToPageTurnsAfterTheScroll) {
    PageView* view = makePages(3);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    view->scrollToPage(2);
    EXPECT_EQ(view->getCurrentPageIndex(), 2) << "the target is current at once";
    frame(0.1f);
    frame(0.1f);
    EXPECT_TRUE(m_turns.empty());
    EXPECT_TRUE(view->isScrolling());
    frame(0.1f);
    EXPECT_EQ(m_turns, std::vector<ssize_t>{2});
    EXPECT_EQ(view->getItem(2)->getPosition(), Vec2(0, 0));
    EXPECT_EQ(view->getItem(0)->getPosition(), Vec2(-600, 0));
    // A jump changes the page without an event; scrolling to the current page is no turn.
    view->setCurrentPageIndex(1);
    view->scrollToPage(1);
    // Half a second is longer than the first scroll took, so a late event would show up in
    // m_turns.
    frames(5, 0.1f);
    EXPECT_EQ(m_turns, std::vector<ssize_t>{2});
    EXPECT_EQ(view->getItem(1)->getPosition(), Vec2(0, 0));
}

TEST_F(PageViewTest, AddAndRemovePages) {
    PageView* view = makePages(3);
    view->setCurrentPageIndex(2);
    Widget* shown = view->getItem(2);
    view->removePageAtIndex(0);
    EXPECT_EQ(view->getPageCount(), 2u);
    // Removing page 0 shifts the shown page from index 2 to 1, and the current index has to
    // follow. Comparing the widget instead of a number checks both at once.
    EXPECT_EQ(view->getItem(view->getCurrentPageIndex()), shown) << "the page on show stays on show";
    view->removePage(shown);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    view->removeAllChildren();
    EXPECT_EQ(view->getPageCount(), 0u);
    // With no pages left the current index is -1, so it can't be passed on to getItem without a
    // check.
    EXPECT_EQ(view->getCurrentPageIndex(), -1);
    view->scrollToPage(3);  // nothing to scroll to
    frame(0.5f);
    EXPECT_TRUE(m_turns.empty());
}

TEST_F(PageViewTest, DragTurnsThePage) {
    // Expected page for a drag from page 0 of a 300-point view: 100 points left turns to page 1,
    // 20 points left falls back, and 100 points right has no earlier page to go to.
    struct Case {
        float dx;
        ssize_t page;
    } cases[] = {{-100, 1}, {-20, 0}, {100, 0}};
    for (const Case& c : cases) {
        PageView* view = makePages(3);
        // m_turns belongs to the fixture and carries over between cases; uncleared, the first
        // case's turn would be counted again in the later ones.
        m_turns.clear();
        touch(Phase::BEGAN, Vec2(150, 100));
        touch(Phase::MOVED, Vec2(150 + c.dx / 2, 100));
        touch(Phase::MOVED, Vec2(150 + c.dx, 100));
        touch(Phase::ENDED, Vec2(150 + c.dx, 100));
        frames(4, 0.1f);
        EXPECT_EQ(view->getCurrentPageIndex(), c.page) << "drag by " << c.dx;
        EXPECT_EQ(m_turns.size(), c.page == 0 ? 0u : 1u) << "drag by " << c.dx;
        EXPECT_EQ(view->getItem(c.page)->getPosition(), Vec2(0, 0));
        view->removeFromParent();
    }
}

// A placer takes over the layout: it sees the row's position in pages through a scroll, a drag
// and its snap-back, ending on whole pages.
TEST_F(PageViewTest, APlacerSeesEveryPositionOfScrollsDragsAndSnapBacks) {
    PageView* view = makePages(3);
    std::vector<float> seen;
    // Setting a placer calls it at once, before a frame has passed, with the current position 0.
    // Values are in pages, so 0.5 would be half way from page 0 to page 1.
    view->setPagePlacer([&seen](float position) { seen.push_back(position); });
    ASSERT_EQ(seen, std::vector<float>{0.0f});
    // A marker that the view's own layout would overwrite. Finding it unchanged after the scroll
    // shows that placement is left to the placer.
    view->getItem(1)->setPosition(Vec2(7, 7));
    view->scrollToPage(1);
    frames(4, 0.1f);
    ASSERT_GT(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
    EXPECT_GT(seen[1], 0.0f);
    EXPECT_LT(seen[1], 1.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(view->getItem(1)->getPosition(), Vec2(7, 7)) << "the placer, not the view, places pages";

    seen.clear();
    touch(Phase::BEGAN, Vec2(150, 100));
    touch(Phase::MOVED, Vec2(140, 100));
    // The finger goes 20 of 300 points left, about 0.07 of a page, too little for a turn as in
    // DragTurnsThePage. The position rises above 1 and comes back.
    touch(Phase::MOVED, Vec2(130, 100));
    touch(Phase::ENDED, Vec2(130, 100));
    frames(4, 0.1f);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 1.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f) << "the snap-back ends on the page";
    // m_turns was not cleared along with seen: its one entry comes from scrollToPage(1) above.
    EXPECT_EQ(m_turns.size(), 1u) << "a snap-back is no turn";

    // Null hands the layout back to the view, which applies it without waiting for a frame: page
    // 1, the current one, goes from (7, 7) to (0, 0).
    view->setPagePlacer(nullptr);  // even spacing again
    EXPECT_EQ(view->getItem(1)->getPosition(), Vec2(0, 0));
}

// --- Table view ------------------------------------------------------------------------------

class Table : public TableViewDataSource, public TableViewDelegate {
public:
    // Twelve rows of 50 points make 600 points of content, twice the height of the 300-point
    // table, so six rows show at a time.
    ssize_t count = 12;
    // Counts cells built, not cells handed out. Staying at 6 while rows change is the evidence of
    // reuse.
    int created = 0;
    // Callbacks in order of arrival, as a verb and a row index. Scroll calls are counted apart, in
    // scrolled, so they don't disturb exact comparisons of this list.
    std::vector<std::string> calls;

    Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(338, 50); }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
        // Null means no cell is waiting for reuse and one has to be built. A reused cell still
        // carries its former row's name, so the name is set on both paths.
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            ++created;
        }
        cell->setName("cell" + std::to_string(idx));
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { calls.push_back("touched " + id(cell)); }
    void tableCellHighlight(TableView*, TableViewCell* cell) override { calls.push_back("highlight " + id(cell)); }
    void tableCellUnhighlight(TableView*, TableViewCell* cell) override { calls.push_back("unhighlight " + id(cell)); }
    void tableCellWillRecycle(TableView*, TableViewCell* cell) override { calls.push_back("recycle " + id(cell)); }
    void scrollViewDidScroll(ScrollView*) override { ++scrolled; }
    int scrolled = 0;

private:
    // The index is read during the callback, because a reused cell stands for another row later.
    static std::string id(TableViewCell* cell) { return std::to_string(cell->getIdx()); }
};

class TableViewTest : public uitest::UiFixture {
protected:
    TableView* makeTable() {
        TableView* table = TableView::create(&m_source, Size(338, 300));
        table->setDelegate(&m_source);
        m_scene->addChild(table);
        return table;
    }
    Table m_source;
};

TEST_F(TableViewTest, FillsTopDownWithTheCellsInView) {
    TableView* table = makeTable();
    EXPECT_EQ(table->getCellsInView().size(), 6u);
    EXPECT_EQ(m_source.created, 6);
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -300));
    ASSERT_NE(table->cellAtIndex(0), nullptr);
    // With 600 points of content, cell i has its lower edge at 600 - 50 * (i + 1): 550 for cell 0,
    // 300 for cell 5. Cell 6 merely touches the view's lower edge at 300, which does not count as
    // being in view.
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 550)) << "cell 0 at the top";
    EXPECT_EQ(table->cellAtIndex(5)->getPosition(), Vec2(0, 300));
    EXPECT_EQ(table->cellAtIndex(6), nullptr);

    table->setVerticalFillOrder(TableView::VerticalFillOrder::BOTTOM_UP);
    EXPECT_EQ(table->offsetFromIndex(0), Vec2(0, 0)) << "bottom-up: cell 0 at the bottom";
    EXPECT_EQ(table->offsetFromIndex(11), Vec2(0, 550));
    EXPECT_EQ(m_source.created, 6) << "refilling reuses the cells";
}

TEST_F(TableViewTest, ScrollingRecyclesAndReusesCells) {
    TableView* table = makeTable();
    TableViewCell* first = table->cellAtIndex(0);
    m_source.calls.clear();
    // The offset goes from -300 to -250, so content y 250..550 shows. Cell 0 (550..600) drops out
    // and cell 6 (250..300) comes in. The leaving cell must be given back before the new row is
    // asked for, or a seventh cell would be built.
    table->setContentOffset(table->getContentOffset() + Vec2(0, 50));  // one row down the list
    EXPECT_EQ(m_source.calls, std::vector<std::string>{"recycle 0"});
    EXPECT_EQ(table->cellAtIndex(6), first) << "the cell that left is the one that came in";
    EXPECT_EQ(first->getName(), "cell6");
    EXPECT_EQ(m_source.created, 6);
    EXPECT_GE(m_source.scrolled, 1);
    table->setContentOffset(Vec2(0, 1000));
    EXPECT_EQ(table->getContentOffset(), Vec2(0, 0)) << "kept within range";
    EXPECT_NE(table->cellAtIndex(11), nullptr);
    EXPECT_EQ(m_source.created, 6);

    m_source.count = 3;
    // Three rows take 150 of the 300 points. Cell 0 belongs at 300 - 50 = 250, measured from the
    // top of the view; measured from the rows' own height it would land at 100.
    table->reloadData();
    EXPECT_EQ(table->getCellsInView().size(), 3u);
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 250)) << "a short list still starts at the top";
    EXPECT_EQ(m_source.created, 6);
}

TEST_F(TableViewTest, DelegateHearsTouchesOnCells) {
    makeTable();
    // Cell 2 spans y 150..200 of the view.
    m_source.calls.clear();
    tap(Vec2(100, 175));
    // The highlight ends before the touch is reported, so a delegate handling the touch finds the
    // cell already unhighlighted.
    EXPECT_EQ(m_source.calls, (std::vector<std::string>{"highlight 2", "unhighlight 2", "touched 2"}));

    m_source.calls.clear();
    touch(Phase::BEGAN, Vec2(100, 175));
    touch(Phase::MOVED, Vec2(100, 215));
    touch(Phase::ENDED, Vec2(100, 215));
    // Guards the two indexed reads below. The rest of the log is left open, since scrolling can
    // add recycle entries.
    ASSERT_GE(m_source.calls.size(), 2u);
    EXPECT_EQ(m_source.calls[0], "highlight 2");
    EXPECT_EQ(m_source.calls[1], "unhighlight 2") << "a drag is not a touch on the cell";
    for (const std::string& call : m_source.calls) EXPECT_EQ(call.find("touched"), std::string::npos);
}

}  // namespace
