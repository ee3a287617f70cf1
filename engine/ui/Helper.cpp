#include "ui/Helper.h"

#include "ui/Widget.h"

namespace engine {
namespace ui {

namespace {
template <typename Match>
Node* seek(Node* root, const Match& match, int depth) {
    // Trees deeper than this are not walked further (a loaded layout is far shallower).
    if (!root || depth > 256) return nullptr;
    if (match(root)) return root;
    for (Node* child : root->getChildren())
        if (Node* found = seek(child, match, depth + 1)) return found;
    return nullptr;
}
}  // namespace

Widget* Helper::seekWidgetByName(Node* root, const std::string& name) {
    return static_cast<Widget*>(
        seek(root, [&](Node* n) { return n->getName() == name && dynamic_cast<Widget*>(n); }, 0));
}

Widget* Helper::seekWidgetByTag(Node* root, int tag) {
    return static_cast<Widget*>(
        seek(root, [&](Node* n) { return n->getTag() == tag && dynamic_cast<Widget*>(n); }, 0));
}

Node* Helper::seekNodeByName(Node* root, const std::string& name) {
    return seek(root, [&](Node* n) { return n->getName() == name; }, 0);
}

}  // namespace ui
}  // namespace engine
