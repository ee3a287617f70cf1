// Reading a text taller than its scroll view, one step at a time, with the keys. The text sits at
// the top of the view's inner container, which is exactly as tall as the text (plus the inset the
// layout gave above it, repeated below), so the bottom stop shows the last line whole and nothing
// blank under it. The stops lie on line boundaries and each step moves one line less than the view
// shows, so every line is seen whole at some stop, and the line at the bottom edge of one stop is at
// the top of the next. A drag by touch is followed: the next step starts from where the text is.
// Main-thread only.
#pragma once

#include <vector>

namespace engine {
namespace ui {
class ScrollView;
class Text;
}  // namespace ui
}  // namespace engine

namespace widgets {

// The offsets from the top (0) to the bottom (content - view) at which a text of lines `line`
// points high, starting `inset` below the content's top, is shown. One stop (0) when it fits.
std::vector<float> ComputeScrollStops(float view, float content, float line, float inset);

class TextScroller {
public:
    // Lays `text` out in `view`: wrapped to its width, as tall as its lines, at the top of the inner
    // container. The inset above the text is the one the layout had (inner height - text top).
    // False when either is missing.
    bool Attach(engine::ui::ScrollView* view, engine::ui::Text* text);
    // Lays the text out again after its string changed, and goes to the top.
    void Relayout();

    bool Scrolls() const { return m_stops.size() > 1; }
    const std::vector<float>& Stops() const { return m_stops; }
    // The stop shown (or being scrolled to), from 0 at the top.
    int Stop() const;
    bool AtTop() const { return Stop() == 0; }
    bool AtBottom() const { return Stop() + 1 >= int(m_stops.size()); }
    // One step; false, moving nothing, at the end. `seconds` 0 jumps.
    bool StepDown(float seconds);
    bool StepUp(float seconds);
    void ToTop();

private:
    float Offset() const;  // from the top, as shown now
    void Go(int stop, float seconds);

    engine::ui::ScrollView* m_view = nullptr;
    engine::ui::Text* m_text = nullptr;
    float m_inset = 0;
    std::vector<float> m_stops{0};
    int m_target = 0;  // the stop last asked for
};

}  // namespace widgets
