/*
 * Turns two touch paths, the layout's own touches and those its children pass up through
 * interceptTouchEvent, into the three drag hooks. In both paths the drag hook runs first and the
 * event is handed on afterwards, so listeners see the content already moved.
 */
#include "ui/DragLayout.h"

#include "base/Touch.h"

namespace engine {
namespace ui {

void DragLayout::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // Keeps the layout alive to the end of the call, as a listener may drop the last other
    // reference to it.
    retain();
    switch (type) {
        case TouchEventType::BEGAN: dragBegan(touch->getLocation()); break;
        case TouchEventType::MOVED:
            // A drag takes the touch away from the child it began on.
            if (dragMoved(touch->getLocation(), touch->getPreviousLocation()) && sender != this)
                sender->cancelCurrentTouch();
            break;
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED: dragEnded(); break;
    }
    Widget::interceptTouchEvent(type, sender, touch);
    release();
}

bool DragLayout::onTouchBegan(Touch* touch) {
    Vec2 location = touch->getLocation();
    // Refused touches return before dragBegan, so they start no drag.
    if (!isRunning() || !isVisibleInTree() || !isEnabled() || !hitTest(location) ||
        !isClippingParentContainsPoint(location))
        return false;
    retain();
    dragBegan(location);
    propagateTouchEvent(TouchEventType::BEGAN, touch);
    fireTouchEvent(TouchEventType::BEGAN);
    release();
    return true;
}

void DragLayout::onTouchMoved(Touch* touch) {
    retain();
    // The result is not needed here: the touch is the layout's own, so there is no child to take
    // it from.
    dragMoved(touch->getLocation(), touch->getPreviousLocation());
    propagateTouchEvent(TouchEventType::MOVED, touch);
    fireTouchEvent(TouchEventType::MOVED);
    release();
}

void DragLayout::onTouchEnded(Touch* touch) {
    retain();
    dragEnded();
    propagateTouchEvent(TouchEventType::ENDED, touch);
    fireTouchEvent(TouchEventType::ENDED);
    release();
}

void DragLayout::onTouchCancelled(Touch* touch) {
    retain();
    dragEnded();
    propagateTouchEvent(TouchEventType::CANCELED, touch);
    fireTouchEvent(TouchEventType::CANCELED);
    release();
}

}  // namespace ui
}  // namespace engine
