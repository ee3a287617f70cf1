/*
 * Builds the sample screen from a layout file plus widgets made in code, and answers touches and
 * keys on it. init finds the layout's widgets by name, attaches the listeners, fills the scroll
 * view, and adds the table and the first focus. Touches reach the buttons' click listeners, while
 * keys go through onKey, which moves the focus or calls press. Both routes change the same click
 * counter and scroll flag. The table fetches its cells from the scene and reports touches back to
 * it.
 */
#include "SampleScene.h"

#include <cstdio>
#include <string>

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "render/Scale9Sprite.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;

namespace {
constexpr int kCellCount = 40;
// The tags let the table callbacks find a cell's label and background again after the cell has
// been reused.
constexpr int kLabelTag = 7;
constexpr int kBackgroundTag = 8;
}  // namespace

// On success the scene is autoreleased, so the caller must run or retain it to keep it. A failed
// init deletes it and returns null.
SampleScene* SampleScene::create() {
    auto* scene = new (std::nothrow) SampleScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

Button* SampleScene::addButton(Node* parent, const char* name, const char* title, const Vec2& at) {
    Button* button = Button::create("sample/button_normal.png", "sample/button_pressed.png");
    button->setScale9Enabled(true);
    // The insets cut the 48-pixel picture into 12 + 24 + 12 each way. Only the middle part
    // stretches, which keeps the rounded corners of radius 10 in shape at 180 x 48.
    button->setCapInsets(Rect(12, 12, 24, 24));
    button->setContentSize(Size(180, 48));
    button->setTitleText(title);
    button->setTitleFontSize(20);
    button->setName(name);
    button->setPosition(at);
    parent->addChild(button);
    return button;
}

bool SampleScene::init() {
    if (!Scene::init()) return false;
    m_root = CSLoader::createNode("sample.csb");
    if (!m_root) return false;
    addChild(m_root);

    // The timeline is optional: without one the layout just stands still, while a missing root
    // node makes init fail.
    if (timeline::ActionTimeline* timeline = CSLoader::createTimeline("sample.csb")) {
        m_root->runAction(timeline);
        timeline->gotoFrameAndPlay(0, true);
    }

    // A cast gives null both for a missing widget and for one of another type, so the single check
    // below covers both. The listeners use these pointers without checking them again.
    m_clicks = dynamic_cast<Text*>(Helper::seekWidgetByName(m_root, "text_sample_clicks"));
    m_echo = dynamic_cast<Text*>(Helper::seekWidgetByName(m_root, "text_sample_echo"));
    m_field = dynamic_cast<TextField*>(Helper::seekWidgetByName(m_root, "textfield_sample_name"));
    m_scroll = dynamic_cast<ScrollView*>(Helper::seekWidgetByName(m_root, "scrollview_sample"));
    m_pages = dynamic_cast<PageView*>(Helper::seekWidgetByName(m_root, "pageview_sample"));
    auto* click = dynamic_cast<Button*>(Helper::seekWidgetByName(m_root, "button_sample_click"));
    if (!m_clicks || !m_echo || !m_field || !m_scroll || !m_pages || !click) return false;

    click->addClickEventListener([this](Ref*) {
        ++m_clickCount;
        m_clicks->setString("Clicks: " + std::to_string(m_clickCount));
    });
    m_field->addEventListener([this](Ref*, TextField::EventType type) {
        // Other event types leave the echo alone; an emptied field shows "Hello, nobody".
        if (type == TextField::EventType::INSERT_TEXT || type == TextField::EventType::DELETE_BACKWARD)
            m_echo->setString("Hello, " + (m_field->getString().empty() ? std::string("nobody") : m_field->getString()));
    });

    // The scroll view's rows, top-down.
    const Size inner = m_scroll->getInnerContainerSize();
    for (int i = 0; i < 24; ++i) {
        Text* row = Text::create("Scroll row " + std::to_string(i + 1), "DejaVuSans", 22);
        row->setName("text_sample_row" + std::to_string(i));
        row->setAnchorPoint(Vec2(0, 0.5f));
        // Rows are placed from the top of the inner container, 36 apart. The last one, i = 23, is
        // centred 848 below the top, so the layout's inner height has to exceed that for every row
        // to show.
        row->setPosition(Vec2(16, inner.height - 20 - 36.0f * float(i)));
        row->setTextColor(i % 2 ? Color4B(200, 200, 255, 255) : Color4B(255, 255, 200, 255));
        m_scroll->addChild(row);
    }

    // Buttons that drive the scroll and page views by code.
    Button* scrollButton = addButton(m_root, "button_sample_scroll", "Scroll", Vec2(610, 270));
    scrollButton->addClickEventListener([this](Ref*) {
        // The flag remembers which end was last asked for, not where the view really is. Dragging
        // the view by hand doesn't change it.
        m_scroll->scrollToPercentVertical(m_scrolledDown ? 0 : 100, 0.6f, true);
        m_scrolledDown = !m_scrolledDown;
    });
    Button* pageButton = addButton(m_root, "button_sample_page", "Next page", Vec2(450, 270) + Vec2(0, -40));
    pageButton->setPosition(Vec2(640, 220));
    pageButton->addClickEventListener([this](Ref*) {
        // The remainder wraps the last page round to the first: with three pages, index 2 leads to
        // 0.
        ssize_t next = (m_pages->getCurrentPageIndex() + 1) % ssize_t(m_pages->getPageCount());
        m_pages->scrollToPage(next);
    });

    // The table view on the right.
    auto* tableFrame = Layout::create();
    tableFrame->setBackGroundColor(Color3B(10, 10, 20));
    tableFrame->setBackGroundColorOpacity(200);
    tableFrame->setContentSize(Size(420, 330));
    tableFrame->setPosition(Vec2(820, 300));
    m_root->addChild(tableFrame);
    TableView* table = TableView::create(this, Size(420, 330));
    table->setName("tableview_sample");
    table->setDelegate(this);
    tableFrame->addChild(table);
    m_picked = Text::create("Touch a row", "DejaVuSans", 22);
    m_picked->setName("text_sample_picked");
    m_picked->setPosition(Vec2(1030, 270));
    m_root->addChild(m_picked);

    // Keys: arrows move the focus between the buttons, Enter presses, Escape leaves. Only enabled
    // buttons take the focus.
    for (Node* child : m_root->getChildren())
        if (auto* widget = dynamic_cast<Widget*>(child))
            widget->setFocusEnabled(dynamic_cast<Button*>(widget) && widget->isEnabled());
    click->requestFocus();
    // The highlight is what shows the focus, and it is set by hand here and in onKey whenever the
    // focus moves.
    click->setHighlighted(true);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](EventKeyboard::KeyCode code, Event*) { onKey(int(code)); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

// Picks the action by the button's name, so these strings must match the layout and the addButton
// calls; another name only gets the highlight. The actions repeat those of the click listeners,
// and a change to one needs the same change in the other.
void SampleScene::press(Button* button) {
    // What a touch's click would do.
    button->setHighlighted(true);
    if (button->getName() == "button_sample_click") {
        ++m_clickCount;
        m_clicks->setString("Clicks: " + std::to_string(m_clickCount));
    } else if (button->getName() == "button_sample_scroll") {
        m_scroll->scrollToPercentVertical(m_scrolledDown ? 0 : 100, 0.6f, true);
        m_scrolledDown = !m_scrolledDown;
    } else if (button->getName() == "button_sample_page") {
        m_pages->scrollToPage((m_pages->getCurrentPageIndex() + 1) % ssize_t(m_pages->getPageCount()));
    }
}

// Every case that doesn't set a direction returns, so the search below always has one. Enter does
// nothing when no widget has the focus or the focused one isn't a button.
void SampleScene::onKey(int code) {
    using K = EventKeyboard::KeyCode;
    Widget* current = Widget::getCurrentFocusedWidget();
    Widget::FocusDirection direction;
    switch (K(code)) {
        case K::KEY_BACK: Director::getInstance()->end(); return;
        case K::KEY_ENTER:
            if (auto* button = dynamic_cast<Button*>(current)) press(button);
            return;
        case K::KEY_LEFT_ARROW: direction = Widget::FocusDirection::LEFT; break;
        case K::KEY_RIGHT_ARROW: direction = Widget::FocusDirection::RIGHT; break;
        case K::KEY_UP_ARROW: direction = Widget::FocusDirection::UP; break;
        case K::KEY_DOWN_ARROW: direction = Widget::FocusDirection::DOWN; break;
        default: return;
    }
    Widget* next = Widget::findNextFocusedWidget(m_root, current, direction);
    // With nothing to move to, the focus and its highlight stay where they are.
    if (!next) return;
    if (current) current->setHighlighted(false);
    next->requestFocus();
    next->setHighlighted(true);
}

// A row is 44 high and its background 40, placed 2 up, which leaves a gap of 4 between
// neighbouring backgrounds.
Size SampleScene::tableCellSizeForIndex(TableView*, ssize_t) { return Size(420, 44); }

ssize_t SampleScene::numberOfCellsInTableView(TableView*) { return kCellCount; }

// Children are made only for a new cell. The text and the name are set each time, because a
// dequeued cell still carries those of its earlier row.
TableViewCell* SampleScene::tableCellAtIndex(TableView* table, ssize_t idx) {
    TableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = TableViewCell::create();
        auto* background = Scale9Sprite::create("sample/cell.png", Rect(4, 4, 8, 8));
        background->setContentSize(Size(412, 40));
        background->setAnchorPoint(Vec2(0, 0));
        background->setPosition(Vec2(4, 2));
        background->setTag(kBackgroundTag);
        cell->addChild(background);
        Label* label = Label::createWithSystemFont("", "DejaVuSans", 20);
        label->setAnchorPoint(Vec2(0, 0.5f));
        label->setPosition(Vec2(16, 22));
        label->setTag(kLabelTag);
        cell->addChild(label);
    }
    if (auto* label = dynamic_cast<Label*>(cell->getChildByTag(kLabelTag)))
        label->setString("Table row " + std::to_string(idx + 1));
    // Names count from 0 and the visible text from 1: index 0 is "cell_sample_0" and reads "Table
    // row 1".
    cell->setName("cell_sample_" + std::to_string(idx));
    return cell;
}

void SampleScene::tableCellTouched(TableView*, TableViewCell* cell) {
    m_picked->setString("Picked row " + std::to_string(cell->getIdx() + 1));
}

void SampleScene::tableCellHighlight(TableView*, TableViewCell* cell) {
    if (Node* background = cell->getChildByTag(kBackgroundTag)) background->setColor(Color3B(255, 200, 120));
}

void SampleScene::tableCellUnhighlight(TableView*, TableViewCell* cell) {
    // White cancels the tint from the highlight, so the picture shows its own colours again.
    if (Node* background = cell->getChildByTag(kBackgroundTag)) background->setColor(Color3B::WHITE);
}
