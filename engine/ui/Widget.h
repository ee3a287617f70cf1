// The widget base: a node that takes touches, has an enabled flag, a look (normal, highlighted or
// disabled), a focus flag, and a size that is either fixed or follows its content.
//
// Three pieces of state are kept apart on purpose:
//  - the focused flag (setFocused / isFocused): "this widget is the one the keys act on"; screens
//    set it for their own key navigation;
//  - the highlighted style (setHighlighted / isHighlighted): the bright, pressed-looking picture;
//    a touch sets it while the finger is down and clears it on release; screens set it as well;
//  - the engine's keyboard focus (requestFocus): one widget at a time holds it; requesting it takes
//    it (and the focused flag) away from the previous holder and sets the focused flag here.
//
// Touch phases: BEGAN when a touch starts inside the visible, enabled widget (and inside every
// clipping ancestor), MOVED while it stays inside, ENDED (then the click callback) when it lifts
// inside. A touch that leaves the widget, lifts outside, is taken over by a scrolling ancestor or is
// cancelled by the system ends with CANCELED, and the rest of that touch is ignored.
//
// Internal pictures and labels of a widget are "protected" nodes: drawn with the widget but not its
// children, so getChildren(), name look-ups and dumps see only what the layout put there.
// Main-thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "2d/Node.h"

namespace engine {

class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED, CANCELLED = CANCELED };
    enum class BrightStyle { NONE, NORMAL, HIGHLIGHT };
    // Pictures come from files (LOCAL); PLIST is accepted and treated as a file name.
    enum class TextureResType { LOCAL = 0, PLIST = 1 };
    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;

    static Widget* create();
    bool init() override;
    const char* getTypeName() const override { return "Widget"; }

    // --- Enabled and look ---------------------------------------------------------------------
    // A disabled widget takes no touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Not bright: the disabled look (the widget still takes touches if enabled).
    void setBright(bool bright);
    bool isBright() const { return m_bright; }
    // NORMAL or HIGHLIGHT; NONE is ignored.
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return m_brightStyle; }
    void setHighlighted(bool highlighted) { setBrightStyle(highlighted ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL); }
    bool isHighlighted() const { return m_brightStyle == BrightStyle::HIGHLIGHT; }

    // --- Focus --------------------------------------------------------------------------------
    virtual void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setFocusEnabled(bool enabled) { m_focusEnabled = enabled; }
    bool isFocusEnabled() const { return m_focusEnabled; }
    // Takes the engine's keyboard focus: the previous holder's focused flag is cleared, this
    // widget's is set. A no-op for a widget that is already the holder.
    void requestFocus();
    // The holder of the keyboard focus, or null.
    static Widget* getCurrentFocusedWidget();
    // Called after the keyboard focus moved (lost may be null).
    static void setFocusChangedCallback(std::function<void(Widget* lost, Widget* got)> callback);
    // A container that passes focus to its children lets key navigation enter them
    // (findNextFocusedWidget); the container itself can still hold the focus.
    void setPassFocusToChild(bool pass) { m_passFocusToChild = pass; }
    bool isPassFocusToChild() const { return m_passFocusToChild; }
    enum class FocusDirection { LEFT, RIGHT, UP, DOWN };
    // The nearest focus-enabled, visible widget of `root`'s subtree in `direction` from `current`
    // (by centre positions in world space; containers that pass focus are entered), or null.
    static Widget* findNextFocusedWidget(Node* root, Widget* current, FocusDirection direction);

    // --- Touch --------------------------------------------------------------------------------
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    // Swallowing (default) keeps a claimed touch from the listeners below this widget.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return m_swallowTouches; }
    // Propagating (default) lets scrolling ancestors see this widget's touches and take them over.
    void setPropagateTouchEvents(bool propagate) { m_propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return m_propagateTouchEvents; }
    void addTouchEventListener(const ccWidgetTouchCallback& callback) { m_touchCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { m_clickCallback = callback; }
    // True when the world point lies inside the widget's content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // True when no clipping ancestor cuts the world point away.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    // The widget and all its ancestors are visible.
    bool isVisibleInTree() const;
    const Vec2& getTouchBeganPosition() const { return m_touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return m_touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return m_touchEndPosition; }
    // A scrolling ancestor took the touch: CANCELED now, the rest of the touch is ignored.
    void cancelCurrentTouch();
    // Seen by ancestors of a touched widget (when it propagates); scrolling containers override.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

    // --- Size ---------------------------------------------------------------------------------
    // true: the size follows the content (picture, text); false: the size set by setContentSize.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return m_ignoreSize; }
    // Sets the custom size; while adapting to content the content's size stays in force.
    void setContentSize(const Size& size) override;
    const Size& getCustomSize() const { return m_customSize; }
    // The natural size of the content (picture or text); zero for a plain widget.
    virtual Size getVirtualRendererSize() const { return Size(); }

    // --- Flipping (pictures mirror) -----------------------------------------------------------
    virtual void setFlippedX(bool flipped) {
        if (flipped != m_flippedX) markDirty();
        m_flippedX = flipped;
        onFlipChanged();
    }
    virtual void setFlippedY(bool flipped) {
        if (flipped != m_flippedY) markDirty();
        m_flippedY = flipped;
        onFlipChanged();
    }
    bool isFlippedX() const { return m_flippedX; }
    bool isFlippedY() const { return m_flippedY; }

    // --- What the widget shows (dumps, automation) --------------------------------------------
    virtual std::string getShownText() const { return std::string(); }
    virtual std::string getShownImage() const { return std::string(); }

    // Opacity and colour reach the internal pictures too.
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void draw(Renderer* renderer, const AffineTransform& toWorld, uint32_t flags) override;

protected:
    Widget();
    ~Widget() override;

    // Internal nodes drawn in z order together with the widget's own draw.
    void addProtectedChild(Node* child, int localZOrder = 0);
    void removeProtectedChild(Node* child);
    // The content (picture, text) changed size: adapt when the size follows the content.
    void updateContentSizeFromRenderer();
    // Place the internal nodes after a size change.
    virtual void onSizeChanged() {}
    virtual void onFlipChanged() {}
    // The look changed (normal, pressed/highlighted, disabled).
    virtual void onLookChanged() {}
    enum class Look { NORMAL, PRESSED, DISABLED };
    Look currentLook() const;

    // Touch entry points (the widget's listener calls them; containers override).
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    // Fires the touch callback (and the click callback for ENDED); safe when a callback removes
    // or destroys the widget's tree.
    void fireTouchEvent(TouchEventType type);
    // Hands the news to the nearest widget ancestor, naming the widget the touch is on.
    void propagateTouchEvent(TouchEventType type, Touch* touch) { propagateTouchEvent(type, this, touch); }
    void propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

private:
    void createTouchListener();
    void removeTouchListener();

    bool m_enabled = true;
    bool m_bright = true;
    BrightStyle m_brightStyle = BrightStyle::NORMAL;
    bool m_focused = false;
    bool m_focusEnabled = true;
    bool m_passFocusToChild = false;

    bool m_touchEnabled = false;
    bool m_swallowTouches = true;
    bool m_propagateTouchEvents = true;
    EventListenerTouchOneByOne* m_touchListener = nullptr;  // retained while touch is enabled
    bool m_touchCancelled = false;  // the current touch was cancelled or left the widget
    Vec2 m_touchBeganPosition, m_touchMovePosition, m_touchEndPosition;
    ccWidgetTouchCallback m_touchCallback;
    ccWidgetClickCallback m_clickCallback;

    bool m_ignoreSize = false;
    Size m_customSize;
    bool m_flippedX = false, m_flippedY = false;

    std::vector<Node*> m_protectedChildren;  // retained, ascending z
};

}  // namespace ui
}  // namespace engine
