/*
 * Divides the scroll range of a text into fixed offsets and moves the view between them. Attach
 * measures the inset and hands over to Relayout, which sizes the text and container, rebuilds
 * m_stops and returns to the top. Stepping looks up the next stop from the view's live position,
 * or from m_target while a scroll is still running, and Go turns the stop into a percentage.
 * m_stops is never empty, so its last entry can serve as the scroll range.
 */
#include "TextScroller.h"

#include <algorithm>
#include <cmath>

#include "render/Label.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace widgets {

namespace {
// Offsets closer than this are the same stop (a drag ends at fractions of a point).
constexpr float kSame = 0.5f;
}  // namespace

std::vector<float> ComputeScrollStops(float view, float content, float line, float inset) {
    std::vector<float> stops{0};
    const float bottom = content - view;
    if (view <= 0 || bottom <= kSame) return stops;
    if (line <= 0 || line > view) line = view;
    // Lines a stop shows whole; a step keeps the last of them in view.
    const int whole = std::max(1, int(std::floor(view / line)));
    // At least one line per step: a step of 0 would keep the loop below from ending.
    const float step = float(std::max(1, whole - 1)) * line;
    for (float at = inset + step; at < bottom - kSame; at += step) stops.push_back(at);
    stops.push_back(bottom);
    return stops;
}

bool TextScroller::Attach(engine::ui::ScrollView* view, engine::ui::Text* text) {
    if (!view || !text) return false;
    m_view = view;
    m_text = text;
    // Must be read before Relayout, which replaces the anchor and position this depends on.
    const float top = text->getPositionY() + text->getContentSize().height * (1 - text->getAnchorPoint().y);
    m_inset = std::max(0.0f, view->getInnerContainerSize().height - top);
    Relayout();
    return true;
}

void TextScroller::Relayout() {
    if (!m_view || !m_text) return;
    const float width = m_text->getContentSize().width;
    // The natural height of the wrapped text.
    m_text->setTextAreaSize(engine::Size(width, 0));
    const float height = std::ceil(m_text->getVirtualRendererSize().height);
    const float viewHeight = m_view->getContentSize().height;
    const float content = std::max(viewHeight, height + 2 * m_inset);
    m_view->setInnerContainerSize(engine::Size(m_view->getInnerContainerSize().width, content));
    m_text->setAnchorPoint(engine::Vec2(0, 1));
    m_text->setTextAreaSize(engine::Size(width, std::max(height, 1.0f)));
    // Y grows upwards, so the text's top edge goes m_inset below the container's full height.
    m_text->setPosition(engine::Vec2(m_text->getPositionX(), content - m_inset));
    const float line = m_text->getVirtualRenderer()->getLineHeight();
    m_stops = ComputeScrollStops(viewHeight, content, line, m_inset);
    ToTop();
}

float TextScroller::Offset() const {
    const float range = m_stops.back();
    return range <= 0 ? 0 : range * m_view->getScrolledPercentVertical() / 100.0f;
}

int TextScroller::Stop() const {
    if (!m_view) return 0;
    // In mid-scroll the offset lies between stops, so the destination counts as the current one.
    if (m_view->isAutoScrolling()) return m_target;
    const float at = Offset();
    int stop = 0;
    for (int i = 0; i < int(m_stops.size()); ++i)
        if (m_stops[i] <= at + kSame) stop = i;
    return stop;
}

bool TextScroller::StepDown(float seconds) {
    if (!m_view) return false;
    int next = int(m_stops.size());
    if (m_view->isAutoScrolling()) {
        // Counting from the target lets quick repeated presses add up instead of asking for the
        // same stop again.
        next = m_target + 1;
    } else {
        const float at = Offset();
        for (int i = 0; i < int(m_stops.size()); ++i)
            if (m_stops[i] > at + kSame) {
                next = i;
                break;
            }
    }
    if (next >= int(m_stops.size())) return false;
    Go(next, seconds);
    return true;
}

bool TextScroller::StepUp(float seconds) {
    if (!m_view) return false;
    int next = -1;
    if (m_view->isAutoScrolling()) {
        next = m_target - 1;
    } else {
        const float at = Offset();
        for (int i = int(m_stops.size()) - 1; i >= 0; --i)
            if (m_stops[i] < at - kSame) {
                next = i;
                break;
            }
    }
    if (next < 0) return false;
    Go(next, seconds);
    return true;
}

void TextScroller::ToTop() {
    if (!m_view) return;
    m_view->stopAutoScroll();
    Go(0, 0);
}

void TextScroller::Go(int stop, float seconds) {
    m_target = stop;
    const float range = m_stops.back();
    // A stop at 90 in a range of 150 becomes 60 percent; a text that fits has range 0 and must not
    // be divided by it.
    const float percent = range <= 0 ? 0 : m_stops[size_t(stop)] / range * 100.0f;
    if (seconds > 0) m_view->scrollToPercentVertical(percent, seconds, true);
    else m_view->jumpToPercentVertical(percent);
}

}  // namespace widgets
