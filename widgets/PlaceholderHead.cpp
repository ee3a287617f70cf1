/*
 * Swaps a named layout widget for an AnyImageView under the same parent, and loads pictures into
 * such views with kDefaultHead passed along as the fallback.
 */
#include "PlaceholderHead.h"

#include "AnyImageView.h"
#include "2d/Node.h"
#include "ui/Helper.h"

namespace widgets {

AnyImageView* ReplacePlaceholderHead(engine::Node* root, const std::string& name, const engine::Size& size,
                                     const engine::Vec2& position) {
    engine::ui::Widget* placeholder = root ? engine::ui::Helper::seekWidgetByName(root, name) : nullptr;
    engine::Node* parent = placeholder ? placeholder->getParent() : nullptr;
    if (!parent) return nullptr;
    AnyImageView* head = AnyImageView::create();
    if (!head) return nullptr;
    placeholder->setVisible(false);
    // Both nodes stay under one parent, so the old name must be freed for a search by name to find
    // the new view.
    placeholder->setName(name + "0");
    head->setName(name);
    head->ignoreContentAdaptWithSize(false);
    head->setContentSize(size);
    head->setPosition(position);
    parent->addChild(head);
    head->loadTexture("", kDefaultHead);
    return head;
}

void LoadHead(AnyImageView* head, const std::string& url) {
    if (head) head->loadTexture(url, kDefaultHead);
}

}  // namespace widgets
