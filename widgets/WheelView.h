// A wheel picker: a title band over a one-item window that shows one of a list of texts, turned
// by its up and down buttons (or the keys of the screen that owns it). Built from "WheelLayer.csb";
// each item is a "WheelBottomLayer.csb" node. Items stack top-down, item 0 at the top. The owner
// decides what turning means and keeps the focus; the wheel only shows it (glass and item frame).
// Main-thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/Layout.h"

namespace engine {
class ActionInterval;
namespace ui {
class Button;
class ImageView;
class ScrollView;
class Text;
}  // namespace ui
}  // namespace engine

class WheelView : public engine::ui::Layout {
public:
    static constexpr float kItemWidth = 213;
    static constexpr float kItemHeight = 62;
    static constexpr float kScrollTime = 0.2f;
    static constexpr float kBounceStepTime = 0.1f;
    static constexpr int kBounceTag = 0x5EE1;

    static WheelView* create();
    bool init() override;
    const char* getTypeName() const override { return "WheelView"; }

    // Title and items; the up and down buttons show only with two items or more. Keeps the
    // selected position when it still exists, else 0, and shows it at once.
    void setData(const std::string& title, const std::vector<std::string>& items);
    int getSelectPostion() const { return m_iSelectPosition; }
    int getItemCount() const { return m_iItemCount; }
    // Turns to `target` clamped to the items; a target outside them bounces the window. Returns
    // the new position. A wheel of one item stays at it.
    int scroolToPostion(int target);
    // A vertical move of dy points over 0.1 s (the bounce's steps).
    engine::ActionInterval* getMoveBy(float dy);
    // Focus look: the glass over the wheel and the item frame's highlight.
    void showFocus(bool focused);

    // The scroll percent that shows `position` of `count` items (0 for a single item).
    static float PercentForPosition(int position, int count);

    engine::ui::Button* m_pUpBtn = nullptr;
    engine::ui::Button* m_pDownBtn = nullptr;
    engine::ui::Button* m_pItemBtn = nullptr;
    engine::ui::Text* m_pTitle = nullptr;
    engine::ui::ScrollView* m_pScrollView = nullptr;
    engine::ui::ImageView* m_pItemSelect = nullptr;
    engine::ui::ImageView* m_pTopBk = nullptr;
    engine::ui::ImageView* m_pGlass = nullptr;

    WheelView() = default;  // use create()

private:
    int m_iSelectPosition = 0;
    int m_iItemCount = 0;
    engine::Size m_scrollSize;  // recorded after each setData
    engine::Size m_innerSize;
    engine::Vec2 m_restPosition;  // where the scroll view sits between bounces
};
