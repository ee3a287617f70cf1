// The JSON picture of a running scene that automation dumps write:
//   {"scene": CLASS, "tree": NODE}
// NODE: name, type, visible, x, y (position in the parent), wx, wy (world position), w, h, z,
// opacity, color [r, g, b, a], text, image, focused, highlighted, tag, children.
#pragma once

#include <string>

namespace engine {

class Node;
class Scene;

namespace automation {

// The scene's class name without namespaces (e.g. "CArenaMainScene"), from its dynamic type.
std::string sceneClassName(const Scene* scene);
// The whole document for `scene` (null: {"scene": "", "tree": null}).
std::string dumpScene(Scene* scene);
// One node and its subtree (depth and node count are bounded).
std::string dumpNode(Node* node);

// The node named `name` in `root`'s subtree that is visible together with all its ancestors.
Node* findVisibleNode(Node* root, const std::string& name);
// Like findVisibleNode, and the node's displayed opacity is above 0 (a fading tip stays visible at
// opacity 0 until it is shown).
Node* findShownNode(Node* root, const std::string& name);
// A node findShownNode could return whose text (as dumped) is `text`.
Node* findShownNodeWithText(Node* root, const std::string& name, const std::string& text);

}  // namespace automation
}  // namespace engine
