/*
 * Turns a screen's focus graph from widget names into rows of widget pointers and walks the focus
 * along them. Build resolves the names through Resolve; Move reads the current focus back from the
 * widgets' own flags, picks a row and either runs its action or hands the target to FocusOn.
 * FocusOwner keeps a stack of such tables and sends a move to the top one, or to the screen's when
 * none is open. Tables and widgets are held as plain pointers and not deleted here, so they must
 * outlive their use.
 */
#include "FocusTable.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Widget.h"

namespace kit {

// Touches this one widget only; taking the focus off the previous holder is the caller's part, as
// in FocusOnly and FocusOn.
void GiveFocus(Widget* widget, bool highlight) {
    if (!widget) return;
    widget->setFocused(true);
    if (highlight) widget->setHighlighted(true);
    widget->requestFocus();
}

void ClearFocus(Widget* widget) {
    if (!widget) return;
    widget->setFocused(false);
    widget->setHighlighted(false);
}

void ClearFocus(const std::vector<Widget*>& widgets) {
    for (Widget* w : widgets) ClearFocus(w);
}

void FocusOnly(Widget* target, const std::vector<Widget*>& group, bool highlight) {
    for (Widget* w : group)
        if (w != target) ClearFocus(w);
    GiveFocus(target, highlight);
}

// --- FocusTable ------------------------------------------------------------------------------------

Widget* FocusTable::Resolve(engine::Node* root, const std::string& name, std::string* error) {
    // Looking among the members first means a widget named by several edges becomes one member and
    // keeps the place of its first mention.
    for (const Member& m : m_members)
        if (m.name == name) return m.widget;
    Widget* widget = root ? engine::ui::Helper::seekWidgetByName(root, name) : nullptr;
    if (!widget) {
        // Build passes the same string to each call, so the emptiness test keeps the first missing
        // name.
        if (error && error->empty()) *error = "no widget \"" + name + "\"";
        return nullptr;
    }
    m_members.push_back({name, widget, dynamic_cast<engine::ui::Button*>(widget) != nullptr});
    return widget;
}

bool FocusTable::Build(engine::Node* root, const std::vector<FocusEdge>& edges, const std::vector<std::string>& members,
                       std::string* error) {
    m_members.clear();
    m_rows.clear();
    std::string missing;
    bool ok = true;
    // Resolve stands left of && so that it runs even after a failure; swapped, the names after a
    // missing one would not be resolved.
    for (const std::string& name : members) ok = Resolve(root, name, &missing) && ok;
    for (const FocusEdge& e : edges) {
        // An empty name is no error and stays null: a null from later matches the null that
        // Focused() returns when no member has the focus.
        Widget* from = e.from.empty() ? nullptr : Resolve(root, e.from, &missing);
        Widget* to = e.to.empty() ? nullptr : Resolve(root, e.to, &missing);
        // The edge is dropped because a missing from, stored as null, would pass for the "nothing
        // focused" row. The other edges still go in, so after a false result the table holds what
        // could be resolved.
        if ((!e.from.empty() && !from) || (!e.to.empty() && !to)) {
            ok = false;
            continue;
        }
        m_rows.push_back({from, e.move, to, e.action});
    }
    if (!ok && error) *error = missing;
    return ok;
}

Widget* FocusTable::Get(const std::string& name) const {
    for (const Member& m : m_members)
        if (m.name == name) return m.widget;
    return nullptr;
}

std::vector<Widget*> FocusTable::Members() const {
    std::vector<Widget*> out;
    out.reserve(m_members.size());
    for (const Member& m : m_members) out.push_back(m.widget);
    return out;
}

const FocusTable::Member* FocusTable::Find(const Widget* widget) const {
    for (const Member& m : m_members)
        if (m.widget == widget) return &m;
    return nullptr;
}

bool FocusTable::Contains(const Widget* widget) const { return widget && Find(widget); }

Widget* FocusTable::Focused() const {
    for (const Member& m : m_members)
        if (m.widget->isFocused()) return m.widget;
    return nullptr;
}

bool FocusTable::Move(FocusAction move) {
    Widget* focused = Focused();
    for (const Row& row : m_rows) {
        // The first matching row wins, so of two edges with the same from and move the later one
        // is not reached.
        if (row.from != focused || row.move != move) continue;
        if (row.action) {
            // A copy: the action may rebuild or replace this table.
            std::function<void()> action = row.action;
            action();
        } else {
            FocusOn(row.to);
        }
        // Returning here ends the loop without touching m_rows again, which matters when the
        // action has just rebuilt them.
        return true;
    }
    return false;
}

// The other members are cleared first, so that Focused() finds the new holder and not an earlier
// member. Null leaves the whole table plain and skips the hook. A widget that is not a member
// still gets the focus and the hook, with its highlight chosen by type.
void FocusTable::FocusOn(Widget* widget) {
    for (const Member& m : m_members)
        if (m.widget != widget) ClearFocus(m.widget);
    if (!widget) return;
    GiveFocus(widget, Highlights(widget));
    if (m_onFocus) m_onFocus(widget);
}

bool FocusTable::FocusOn(const std::string& name) {
    Widget* widget = Get(name);
    if (widget) FocusOn(widget);
    return widget != nullptr;
}

void FocusTable::ClearAll() {
    for (const Member& m : m_members) ClearFocus(m.widget);
}

void FocusTable::SetHighlight(const std::string& name, bool highlight) {
    // Changes the stored choice only; the widget's look follows the next time FocusOn reaches it.
    // Build makes the members anew, so this has to be called after it.
    for (Member& m : m_members)
        if (m.name == name) m.highlight = highlight;
}

bool FocusTable::Highlights(const Widget* widget) const {
    if (const Member* m = Find(widget)) return m->highlight;
    return dynamic_cast<const engine::ui::Button*>(widget) != nullptr;
}

// --- FocusOwner ------------------------------------------------------------------------------------

FocusTable* FocusOwner::Active() const { return m_modals.empty() ? m_screen : m_modals.back().table; }

void FocusOwner::Open(FocusTable* view, Widget* first) {
    // The opener is read before OpenFrom runs, because the clearing there wipes the flags that
    // Focused() looks at.
    FocusTable* active = Active();
    OpenFrom(view, first, active ? active->Focused() : nullptr);
}

void FocusOwner::OpenFrom(FocusTable* view, Widget* first, Widget* opener) {
    if (!view) return;
    if (m_screen) m_screen->ClearAll();
    for (const OpenView& m : m_modals) m.table->ClearAll();
    m_modals.push_back({view, opener});
    view->FocusOn(first);
}

void FocusOwner::Close(bool returnFocus) {
    if (m_modals.empty()) return;
    // A copy, since pop_back destroys the stack entry while its table and opener are still needed
    // below.
    const OpenView top = m_modals.back();
    m_modals.pop_back();
    top.table->ClearAll();
    if (!returnFocus || !top.opener) return;
    // After the pop this is the table under the closed view. If it knows the opener, its FocusOn
    // clears the other members and runs the hook; otherwise the widget is focused directly,
    // without either.
    FocusTable* below = Active();
    if (below && below->Contains(top.opener)) below->FocusOn(top.opener);
    else GiveFocus(top.opener, dynamic_cast<engine::ui::Button*>(top.opener) != nullptr);
}

void FocusOwner::Replace(FocusTable* view, Widget* first) {
    if (m_modals.empty()) {
        Open(view, first);
        return;
    }
    // The opener is saved before Close pops it. Close(false) keeps the focus from passing through
    // the opener, which could run the lower table's hook between the two views. With a null view
    // the top one is closed and nothing opens.
    Widget* opener = m_modals.back().opener;
    Close(false);
    OpenFrom(view, first, opener);
}

bool FocusOwner::Move(FocusAction move) {
    FocusTable* active = Active();
    return active && active->Move(move);
}

void FocusOwner::Adopt(FocusTable* table) {
    if (table && std::find(m_known.begin(), m_known.end(), table) == m_known.end()) m_known.push_back(table);
}

void FocusOwner::ClearAll() {
    if (m_screen) m_screen->ClearAll();
    for (FocusTable* t : m_known) t->ClearAll();
    for (const OpenView& m : m_modals) m.table->ClearAll();
}

}  // namespace kit
