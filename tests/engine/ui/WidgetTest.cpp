// The widget base: focus, highlight and the keyboard-focus holder; touch phases, cancellation and
// what a touch reaches.
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "UiFixture.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;
using Phase = EventTouch::EventCode;

namespace {

// Buttons made by addButton() write each touch phase and click they hear into m_heard as
// "name:event", and the touch tests compare that log with the expected order. Touches go through
// the fixture's touch() and tap(), so hit testing, clipping and z-order take part. A test that
// sends several gestures clears the log between them. The focus and size tests need no touches and
// ask the widgets directly, among them the focus holder, which is shared by all widgets.
class WidgetTest : public uitest::UiFixture {
protected:
    // A 100x50 button with its lower-left corner at (100, 100), recording what it hears.
    Button* addButton(Node* parent, const std::string& name, const Vec2& origin = Vec2(100, 100)) {
        // Only the normal picture is given. The focus test relies on this: a highlighted button
        // without a pressed picture goes on showing the normal one.
        Button* button = Button::create(resource("red.png"));
        // Without this the button would keep the picture's 40x20 and the size below would not
        // apply.
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize(Size(100, 50));
        button->setAnchorPoint(Vec2(0, 0));
        button->setPosition(origin);
        button->setName(name);
        // The name is captured by value because the listener outlives this call.
        button->addTouchEventListener([this, name](Ref*, Widget::TouchEventType type) {
            // Indexed by the enum's value, so the names have to stay in the order of
            // Widget::TouchEventType.
            static const char* const kNames[] = {"began", "moved", "ended", "cancelled"};
            m_heard.push_back(name + ":" + kNames[int(type)]);
        });
        button->addClickEventListener([this, name](Ref*) { m_heard.push_back(name + ":click"); });
        parent->addChild(button);
        return button;
    }
    std::vector<std::string> m_heard;
};

TEST_F(WidgetTest, FocusAndHighlightAreSeparateFlags) {
    Button* button = addButton(m_scene, "b");
    struct Case {
        bool focus, highlight;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        button->setFocused(c.focus);
        button->setHighlighted(c.highlight);
        EXPECT_EQ(button->isFocused(), c.focus);
        EXPECT_EQ(button->isHighlighted(), c.highlight);
        // The look follows the highlight only.
        EXPECT_EQ(button->getShownImage(), resource("red.png"));
    }
    // With a pressed picture loaded the two flags can be told apart by the look: focus alone must
    // still show red.png, highlight alone green.png.
    button->loadTexturePressed(resource("green.png"));
    button->setFocused(true);
    button->setHighlighted(false);
    EXPECT_EQ(button->getShownImage(), resource("red.png"));
    button->setHighlighted(true);
    button->setFocused(false);
    EXPECT_EQ(button->getShownImage(), resource("green.png"));
    EXPECT_FALSE(button->isFocused());
}

TEST_F(WidgetTest, OneWidgetHoldsTheKeyboardFocus) {
    Button* a = addButton(m_scene, "a");
    Button* b = addButton(m_scene, "b", Vec2(300, 100));
    a->setHighlighted(true);
    a->requestFocus();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), a);
    EXPECT_TRUE(a->isFocused());
    b->requestFocus();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), b);
    EXPECT_FALSE(a->isFocused());
    EXPECT_TRUE(b->isFocused());
    EXPECT_TRUE(a->isHighlighted()) << "taking the focus away leaves the style alone";
    // Clearing the flag on the holder must also empty the holder, not just change the widget's own
    // state.
    b->setFocused(false);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    b->requestFocus();
    b->removeFromParent();
    frame();  // the button is gone; the holder must not dangle
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
}

TEST_F(WidgetTest, TouchPhases) {
    struct Step {
        Phase phase;
        Vec2 at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> heard;
    };
    // The button covers 100 to 200 by 100 to 150, so the first two points are inside it and the
    // third is well outside.
    const Vec2 in(150, 125), in2(160, 130), out(400, 400);
    const Case cases[] = {
        {"press and lift inside", {{Phase::BEGAN, in}, {Phase::ENDED, in}}, {"b:began", "b:ended", "b:click"}},
        {"move inside", {{Phase::BEGAN, in}, {Phase::MOVED, in2}, {Phase::ENDED, in2}},
         {"b:began", "b:moved", "b:ended", "b:click"}},
        {"move off: cancelled, rest ignored",
         {{Phase::BEGAN, in}, {Phase::MOVED, out}, {Phase::MOVED, in}, {Phase::ENDED, in}},
         {"b:began", "b:cancelled"}},
        {"lift outside", {{Phase::BEGAN, in}, {Phase::ENDED, out}}, {"b:began", "b:cancelled"}},
        {"system cancel", {{Phase::BEGAN, in}, {Phase::CANCELLED, in}}, {"b:began", "b:cancelled"}},
        {"starts outside", {{Phase::BEGAN, out}, {Phase::MOVED, in}, {Phase::ENDED, in}}, {}},
    };
    Button* button = addButton(m_scene, "b");
    // One button serves all cases, so each gesture also has to leave it ready for the next: a
    // touch still held from one case would disturb the log of the following one.
    for (const Case& c : cases) {
        m_heard.clear();
        for (const Step& s : c.steps) touch(s.phase, s.at);
        // The whole log is compared, so an extra event fails as surely as a missing one, and
        // "ended" has to come before "click".
        EXPECT_EQ(m_heard, c.heard) << c.what;
        EXPECT_FALSE(button->isHighlighted()) << c.what << ": the pressed style ends with the touch";
    }
}

TEST_F(WidgetTest, PressedStyleWhileTheFingerIsDown) {
    Button* button = addButton(m_scene, "b");
    touch(Phase::BEGAN, Vec2(150, 125));
    EXPECT_TRUE(button->isHighlighted());
    touch(Phase::ENDED, Vec2(150, 125));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(WidgetTest, TouchesThatMustNotArrive) {
    struct Case {
        const char* what;
        // The panel is passed along with the button because two of the cases act on the parent and
        // leave the button itself untouched.
        void (*setup)(Button*, Layout*);
    } cases[] = {
        {"disabled", [](Button* b, Layout*) { b->setEnabled(false); }},
        {"touch off", [](Button* b, Layout*) { b->setTouchEnabled(false); }},
        {"hidden", [](Button* b, Layout*) { b->setVisible(false); }},
        {"hidden parent", [](Button*, Layout* l) { l->setVisible(false); }},
        {"clipped away by the parent", [](Button*, Layout* l) {
             l->setClippingEnabled(true);
             // The button starts at (100, 100), so a clipping panel of 20x20 leaves none of it
             // visible. The tap at (150, 125) would hit the button if only its own rectangle were
             // checked.
             l->setContentSize(Size(20, 20));
         }},
    };
    for (const auto& c : cases) {
        // Each case gets a new panel and button, so a setting such as a disabled button does not
        // carry over to the next.
        Layout* panel = Layout::create();
        // As large as the design area, so the panel's own size does not cut the button off unless
        // a case shrinks it.
        panel->setContentSize(Size(1280, 720));
        m_scene->addChild(panel);
        Button* button = addButton(panel, "b");
        c.setup(button, panel);
        m_heard.clear();
        tap(Vec2(150, 125));
        EXPECT_TRUE(m_heard.empty()) << c.what;
        panel->removeFromParent();
    }
}

TEST_F(WidgetTest, TapReachesTheTopmostWidget) {
    // A dialog panel does not take touches itself: where its button is, the button gets the tap;
    // elsewhere over the panel the widget below gets it; hidden, the dialog gets nothing.
    addButton(m_scene, "below");
    addButton(m_scene, "other", Vec2(300, 250));
    // The dialog spans 50 to 450 by 50 to 350 and so lies over both buttons added before it. Its z
    // of 5 puts it above them.
    Layout* dialog = Layout::create();
    dialog->setContentSize(Size(400, 300));
    dialog->setPosition(Vec2(50, 50));
    m_scene->addChild(dialog, 5);
    addButton(dialog, "dialog", Vec2(50, 50));  // world (100, 100): the same place
    tap(Vec2(150, 125));
    EXPECT_EQ(m_heard, (std::vector<std::string>{"dialog:began", "dialog:ended", "dialog:click"}));
    m_heard.clear();
    // (350, 275) is inside the dialog but off its button, and in the middle of "other", which
    // covers 300 to 400 by 250 to 300.
    tap(Vec2(350, 275));
    EXPECT_EQ(m_heard, (std::vector<std::string>{"other:began", "other:ended", "other:click"}));
    m_heard.clear();
    // Hiding the panel must take its button out of the hit test as well, so the same tap that
    // reached "dialog" before now falls through to "below".
    dialog->setVisible(false);
    tap(Vec2(150, 125));
    EXPECT_EQ(m_heard, (std::vector<std::string>{"below:began", "below:ended", "below:click"}));
}

TEST_F(WidgetTest, ClickHandlerMayRemoveTheWidget) {
    Button* button = addButton(m_scene, "b");
    // The handler takes the button out of the scene while the dispatcher is still delivering the
    // lift to it, so the rest of that delivery has to cope with a widget that has lost its parent.
    button->addClickEventListener([](Ref* sender) { static_cast<Node*>(sender)->removeFromParent(); });
    tap(Vec2(150, 125));
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
    // A further frame shows that nothing still refers to the removed button when the scene is next
    // stepped and drawn.
    frame();
}

TEST_F(WidgetTest, SizeFollowsContentOrStaysFixed) {
    ImageView* image = ImageView::create(resource("red.png"));
    m_scene->addChild(image);
    EXPECT_EQ(image->getContentSize(), Size(40, 20));
    image->setContentSize(Size(200, 100));
    EXPECT_EQ(image->getContentSize(), Size(40, 20)) << "adapting: the picture's size wins";
    image->ignoreContentAdaptWithSize(false);
    // The size set while the image was adapting was not lost: it takes effect once adapting is
    // switched off.
    EXPECT_EQ(image->getContentSize(), Size(200, 100));
    uitest::writePicture(resource("big.png"), 80, 60, Color4B(1, 2, 3, 255));
    image->loadTexture(resource("big.png"));
    EXPECT_EQ(image->getContentSize(), Size(200, 100)) << "fixed: a new picture keeps the size";
    // Switching back drops the fixed size for that of the picture loaded meanwhile, 80x60, not the
    // first one's 40x20.
    image->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(image->getContentSize(), Size(80, 60));

    Text* text = Text::create("Hello", "DejaVuSans", 20);
    m_scene->addChild(text);
    // Fonts differ in their exact widths, so the text is only compared with itself: a longer
    // string must be wider.
    Size natural = text->getContentSize();
    EXPECT_GT(natural.width, 20);
    text->setString("Hello, wider world");
    EXPECT_GT(text->getContentSize().width, natural.width);
    text->setTextAreaSize(Size(300, 40));
    // A single letter is far narrower than 300, so an unchanged size shows that the text area has
    // taken over from the content.
    text->setString("x");
    EXPECT_EQ(text->getContentSize(), Size(300, 40));
}

TEST_F(WidgetTest, FindNextFocusedWidgetByDirection) {
    // The buttons form an L: "right" is level with "left", and "below" is 200 under it. World y
    // grows upwards, so DOWN leads to the smaller y.
    Button* left = addButton(m_scene, "left", Vec2(100, 300));
    Button* right = addButton(m_scene, "right", Vec2(400, 300));
    Button* below = addButton(m_scene, "below", Vec2(100, 100));
    using D = Widget::FocusDirection;
    EXPECT_EQ(Widget::findNextFocusedWidget(m_scene, left, D::RIGHT), right);
    EXPECT_EQ(Widget::findNextFocusedWidget(m_scene, left, D::DOWN), below);
    // Both other buttons are higher than "below", but "left" is straight above it while "right" is
    // 300 to the side.
    EXPECT_EQ(Widget::findNextFocusedWidget(m_scene, below, D::UP), left);
    // Nothing lies further left, and the search does not wrap round to the other side.
    EXPECT_EQ(Widget::findNextFocusedWidget(m_scene, left, D::LEFT), nullptr);
}

}  // namespace
