// Remote heads in layouts. A layout carries a plain picture where a remote head belongs; the
// screen swaps it for an AnyImageView: the placeholder is hidden and renamed with "0" appended,
// and a view of fixed size (it does not adapt to its picture) takes the old name, goes to the
// placeholder's parent at the given position and shows the default head. Main-thread only.
#pragma once
#include <string>

#include "base/Types.h"

class AnyImageView;
namespace engine {
class Node;
}

namespace widgets {

constexpr const char* kDefaultHead = "general/img/head/0.png";

// The placeholder named `name` under `root` replaced as above; null (nothing changed) when there
// is no such widget, it has no parent, or the view cannot be made.
AnyImageView* ReplacePlaceholderHead(engine::Node* root, const std::string& name, const engine::Size& size,
                                     const engine::Vec2& position);
// Loads a head picture: the URL, with the default head when it is empty or fails.
void LoadHead(AnyImageView* head, const std::string& url);

}  // namespace widgets
