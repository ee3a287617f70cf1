// Finding widgets in a loaded tree. Main-thread only.
#pragma once

#include <string>

namespace engine {

class Node;

namespace ui {

class Widget;

class Helper {
public:
    // Depth-first over the whole subtree, `root` included; null when none matches.
    static Widget* seekWidgetByName(Node* root, const std::string& name);
    static Widget* seekWidgetByTag(Node* root, int tag);
    // Any node kind (sprites, particles, plain nodes).
    static Node* seekNodeByName(Node* root, const std::string& name);
};

}  // namespace ui
}  // namespace engine
