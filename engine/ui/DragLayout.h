// A clipped container whose content moves by dragging: the touch routing shared by the scroll
// view and the page view. Its own touches and touches intercepted from its children both feed one
// drag (began, moved, ended); once a touch has become a drag it is taken away from the child it
// began on. What a drag moves is the subclass's business. Main-thread only.
#pragma once

#include "ui/Layout.h"

namespace engine {
namespace ui {

class DragLayout : public Layout {
public:
    // Movement (in points) after which a touch on the content becomes a drag.
    static constexpr float kDragThreshold = 8.0f;

    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

protected:
    DragLayout() = default;
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    virtual void dragBegan(const Vec2& location) = 0;
    // True once the touch has become a drag.
    virtual bool dragMoved(const Vec2& location, const Vec2& previous) = 0;
    // The touch ended or was cancelled.
    virtual void dragEnded() = 0;

    // The slowing-down end of a scroll: fast at first, gently into the target (t in [0, 1]).
    static float easeOut(float t) {
        float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
};

}  // namespace ui
}  // namespace engine
