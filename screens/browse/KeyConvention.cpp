/*
 * Unregisters a screen's two listeners and looks up focus moves by scanning an edge table in
 * order.
 */
#include "KeyConvention.h"

namespace browse {

void RemoveInput(InputListeners* l) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (l->pad) dispatcher->removeEventListener(l->pad);
    if (l->keyboard) dispatcher->removeEventListener(l->keyboard);
    // Cleared so that a second call skips both listeners.
    l->pad = nullptr;
    l->keyboard = nullptr;
}

engine::ui::Widget* FocusTarget(const std::vector<FocusEdge>& graph, FocusAction action) {
    for (const FocusEdge& edge : graph)
        if (edge.from && edge.from->isFocused() && edge.action == action) return edge.to;
    return nullptr;
}

}  // namespace browse
