/*
 * Writes a node tree as JSON and looks up nodes in such a tree by name. dumpScene() wraps
 * dumpNode(), which starts the recursion in appendNode(); one output string and one node counter
 * are passed by reference through the whole descent. The text that findShownNodeWithText()
 * compares comes from the same helper that fills the dump's text field, so search and dump agree.
 */
#include "automation/TreeDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "render/Label.h"
#include "render/Scale9Sprite.h"
#include "render/Sprite.h"
#include "ui/Widget.h"

namespace engine {
namespace automation {

namespace {
// The root has depth 0, so a node at depth 256 is still written and its children become null. The
// count starts again with every dumpNode() call.
constexpr int kMaxDepth = 256;
constexpr size_t kMaxNodes = 100000;

void appendString(std::string& out, const std::string& s) {
    out.push_back('"');
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as negative signed
    // chars they would fall below 0x20 and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
}

void appendNumber(std::string& out, float v) {
    // JSON has no NaN or infinity, so these become 0. For the rest, 12.0f prints as 12 and 0.5f as
    // 0.500.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    // Whole numbers print without a fraction; others with enough digits for design points.
    if (v == std::floor(v) && std::fabs(v) < 1e9f)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%.3f", double(v));
    out += buf;
}

std::string shownText(Node* node) {
    if (auto* widget = dynamic_cast<ui::Widget*>(node)) return widget->getShownText();
    if (auto* label = dynamic_cast<Label*>(node)) return label->getString();
    return std::string();
}

std::string shownImage(Node* node) {
    if (auto* widget = dynamic_cast<ui::Widget*>(node)) return widget->getShownImage();
    if (auto* sprite = dynamic_cast<Sprite*>(node)) return sprite->getFileName();
    if (auto* sprite = dynamic_cast<Scale9Sprite*>(node)) return sprite->getFileName();
    return std::string();
}

void appendNode(std::string& out, Node* node, int depth, size_t& count) {
    // A node past a limit still writes null, because the caller has already put the comma before
    // it and the array must stay valid JSON.
    if (++count > kMaxNodes || depth > kMaxDepth) {
        out += "null";
        return;
    }
    auto* widget = dynamic_cast<ui::Widget*>(node);
    const Vec2& p = node->getPosition();
    // A position is in the parent's space, so the parent converts it; a root keeps its own.
    Vec2 world = node->getParent() ? node->getParent()->convertToWorldSpace(p) : p;
    const Size& s = node->getContentSize();
    const Color3B& c = node->getColor();
    out += "{\"name\":";
    appendString(out, node->getName());
    out += ",\"type\":";
    appendString(out, node->getTypeName());
    out += ",\"visible\":";
    out += node->isVisible() ? "true" : "false";
    out += ",\"x\":";
    appendNumber(out, p.x);
    out += ",\"y\":";
    appendNumber(out, p.y);
    out += ",\"wx\":";
    appendNumber(out, world.x);
    out += ",\"wy\":";
    appendNumber(out, world.y);
    out += ",\"w\":";
    appendNumber(out, s.width);
    out += ",\"h\":";
    appendNumber(out, s.height);
    out += ",\"z\":";
    out += std::to_string(node->getLocalZOrder());
    out += ",\"opacity\":";
    out += std::to_string(node->getOpacity());
    out += ",\"color\":[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(node->getOpacity()) + "]";
    out += ",\"text\":";
    appendString(out, shownText(node));
    out += ",\"image\":";
    appendString(out, shownImage(node));
    out += ",\"focused\":";
    out += widget && widget->isFocused() ? "true" : "false";
    out += ",\"highlighted\":";
    out += widget && widget->isHighlighted() ? "true" : "false";
    out += ",\"tag\":";
    out += std::to_string(node->getTag());
    out += ",\"children\":[";
    bool first = true;
    for (Node* child : node->getChildren()) {
        if (!first) out.push_back(',');
        first = false;
        appendNode(out, child, depth + 1, count);
    }
    out += "]}";
}
}  // namespace

std::string sceneClassName(const Scene* scene) {
    if (!scene) return std::string();
    // Dereferencing a null pointer in typeid would throw, hence the early return above.
    const char* mangled = typeid(*scene).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, so the buffer must go to free. If it fails, the
    // mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // In engine::CArenaMainScene the last :: is at 6, so substr(8) leaves CArenaMainScene.
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string dumpNode(Node* node) {
    std::string out;
    size_t count = 0;
    if (node)
        appendNode(out, node, 0, count);
    else
        out = "null";
    return out;
}

std::string dumpScene(Scene* scene) {
    std::string out = "{\"scene\":";
    appendString(out, sceneClassName(scene));
    out += ",\"tree\":";
    out += dumpNode(scene);
    out += "}\n";
    return out;
}

// Depth-first, a parent before its children, so the first match in that order wins when names
// repeat. An invisible node rules out its whole subtree.
Node* findVisibleNode(Node* root, const std::string& name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->getName() == name) return root;
    for (Node* child : root->getChildren())
        if (Node* found = findVisibleNode(child, name)) return found;
    return nullptr;
}

Node* findShownNode(Node* root, const std::string& name) {
    if (!root || !root->isVisible()) return nullptr;
    // A match at displayed opacity 0 doesn't end the search: it goes on into the children and then
    // to later siblings.
    if (root->getName() == name && root->getDisplayedOpacity() > 0) return root;
    for (Node* child : root->getChildren())
        if (Node* found = findShownNode(child, name)) return found;
    return nullptr;
}

Node* findShownNodeWithText(Node* root, const std::string& name, const std::string& text) {
    if (!root || !root->isVisible()) return nullptr;
    // Among nodes sharing a name, one with another text is passed over and the search continues.
    if (root->getName() == name && root->getDisplayedOpacity() > 0 && shownText(root) == text) return root;
    for (Node* child : root->getChildren())
        if (Node* found = findShownNodeWithText(child, name, text)) return found;
    return nullptr;
}

}  // namespace automation
}  // namespace engine
