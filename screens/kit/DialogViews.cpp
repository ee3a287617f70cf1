/*
 * Builds each view's node together with its own focus table and keeps the pair in m_views; the
 * parent owns the nodes and this set owns the tables. Show and Hide change the visibility, m_shown
 * and the owner's modal table together, and the queries about the shown view start from m_shown.
 * Build has to run before RouteClicks, which walks the views that exist when it is called.
 */
#include "DialogViews.h"

#include "2d/Node.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Widget.h"

namespace kit {

// On failure, the views made before the failing one stay, hidden, in the parent and in m_views.
bool DialogViews::Build(engine::Node* parent, FocusOwner* owner, std::vector<DialogView> views, std::string* error) {
    m_owner = owner;
    m_views.clear();
    m_shown.clear();
    for (DialogView& row : views) {
        engine::Node* node = row.make ? row.make() : engine::CSLoader::createNode(row.layout);
        if (!node) {
            if (error) *error = "view \"" + row.name + "\" could not be made";
            return false;
        }
        node->setName(row.name);
        // On the heap so that its address stays valid as m_views grows; the click listeners keep a
        // raw pointer to it, and the owner is handed one too.
        auto table = std::make_unique<FocusTable>();
        std::string missing;
        if (!table->Build(node, row.edges, row.buttons, &missing)) {
            if (error) *error = "view \"" + row.name + "\": " + missing;
            return false;
        }
        if (row.place) node->setPosition(row.position);
        node->setVisible(false);
        parent->addChild(node, row.z);
        if (owner) owner->Adopt(table.get());
        m_views.push_back({std::move(row), node, std::move(table)});
    }
    return true;
}

DialogViews::Entry* DialogViews::Find(const std::string& name) {
    for (Entry& e : m_views)
        if (e.row.name == name) return &e;
    return nullptr;
}

const DialogViews::Entry* DialogViews::Find(const std::string& name) const {
    for (const Entry& e : m_views)
        if (e.row.name == name) return &e;
    return nullptr;
}

// An unknown name returns before anything changes, so a view that is open stays open.
engine::Node* DialogViews::Show(const std::string& name, const std::string& first) {
    Entry* entry = Find(name);
    if (!entry) return nullptr;
    for (Entry& e : m_views)
        if (&e != entry) e.node->setVisible(false);
    if (entry->row.place) entry->node->setPosition(entry->row.position);
    entry->node->setVisible(true);
    Widget* focus = nullptr;
    if (first.empty()) focus = entry->row.buttons.empty() ? nullptr : entry->table->Get(entry->row.buttons.front());
    else if (first != kNoFocus) focus = entry->table->Get(first);
    // Read before m_shown changes. Going from view A to view B finds A's name still set and a
    // modal table open, so Replace is used and the widget that opened A remains the opener; with
    // nothing shown, Open is used.
    const bool replacing = !m_shown.empty() && m_owner && m_owner->ModalOpen();
    m_shown = name;
    if (!m_owner) entry->table->FocusOn(focus);
    else if (replacing) m_owner->Replace(entry->table.get(), focus);
    else m_owner->Open(entry->table.get(), focus);
    return entry->node;
}

void DialogViews::Hide(bool returnFocus) {
    Entry* entry = Find(m_shown);
    if (!entry) return;
    entry->node->setVisible(false);
    m_shown.clear();
    // Closes the modal table only when it is this view's own; otherwise only the flags of this
    // view are cleared.
    if (m_owner && m_owner->Modal() == entry->table.get()) m_owner->Close(returnFocus);
    else entry->table->ClearAll();
}

// The reference follows m_shown, so a caller that shows or hides a view afterwards must copy the
// name first.
const std::string& DialogViews::Shown() const {
    // A view hidden behind the set's back (setVisible by hand) no longer counts as shown.
    static const std::string kNone;
    const Entry* entry = Find(m_shown);
    return entry && entry->node->isVisible() ? m_shown : kNone;
}

engine::Node* DialogViews::ShownNode() const {
    const Entry* entry = Find(Shown());
    return entry ? entry->node : nullptr;
}

engine::Node* DialogViews::Node(const std::string& name) const {
    const Entry* entry = Find(name);
    return entry ? entry->node : nullptr;
}

FocusTable* DialogViews::Table(const std::string& name) const {
    const Entry* entry = Find(name);
    return entry ? entry->table.get() : nullptr;
}

Widget* DialogViews::Get(const std::string& view, const std::string& widget) const {
    const Entry* entry = Find(view);
    return entry ? entry->table->Get(widget) : nullptr;
}

std::string DialogViews::FocusedName() const {
    const Entry* entry = Find(Shown());
    Widget* focused = entry ? entry->table->Focused() : nullptr;
    return focused ? focused->getName() : std::string();
}

void DialogViews::RouteClicks(const std::function<void()>& enter) {
    for (Entry& e : m_views) {
        FocusTable* table = e.table.get();
        for (Widget* w : table->Members()) {
            auto* button = dynamic_cast<engine::ui::Button*>(w);
            if (!button) continue;
            button->addClickEventListener([table, button, enter](engine::Ref*) {
                table->FocusOn(button);
                if (enter) enter();
            });
        }
    }
}

// Touches the focus only: the shown view stays visible and m_shown stays set.
void DialogViews::ClearAll() {
    for (Entry& e : m_views) e.table->ClearAll();
}

}  // namespace kit
