// Focus as data. A screen's focus graph is a table of edges {from, move, to} by widget name,
// resolved once when the screen is built; a row may run an action instead of moving (a page turn,
// a scroll). The focused control is the member whose focus flag is set, found by asking the members
// in the table's order; there is no separate index. A FocusOwner stacks the tables of open modal
// views over the screen's: while a view is open only its table answers, and closing it gives the
// focus back to the widget that opened it. Main-thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "KeyMap.h"

namespace engine {
class Node;
namespace ui {
class Widget;
}
}  // namespace engine

namespace kit {

using engine::ui::Widget;

// The focus flag, the highlighted style (when `highlight`) and the engine's keyboard focus.
void GiveFocus(Widget* widget, bool highlight = true);
// Flag and highlight off.
void ClearFocus(Widget* widget);
void ClearFocus(const std::vector<Widget*>& widgets);
// Focuses and highlights `target` and puts every other widget of `group` in the plain style
// without the focus. `target` may be null (then the whole group is plain).
void FocusOnly(Widget* target, const std::vector<Widget*>& group, bool highlight = true);

struct FocusEdge {
    std::string from;                     // empty: the row applies while no member has the focus
    FocusAction move;
    std::string to;                       // the target; empty when `action` handles the move
    std::function<void()> action = {};    // instead of moving
};

class FocusTable {
public:
    // Resolves every name of `edges` and `members` (widgets without edges, such as a single ok
    // button) under `root`. False, naming the first missing widget in `error`, when one is absent.
    bool Build(engine::Node* root, const std::vector<FocusEdge>& edges, const std::vector<std::string>& members = {},
               std::string* error = nullptr);

    // The resolved member of that name, or null.
    Widget* Get(const std::string& name) const;
    // The members in candidate order (order of first mention: members first, then edges).
    std::vector<Widget*> Members() const;
    bool Contains(const Widget* widget) const;
    // The first member whose focus flag is set, or null.
    Widget* Focused() const;

    // One step: the focused member's row for `move` (while none is focused, the row from "") runs its
    // action or focuses its target. False when no row applies (an edge, or nothing focused and no
    // row from ""): the focus never wraps and is never lost.
    bool Move(FocusAction move);
    // Focuses `widget` (highlighted when its style says so) and plains every other member; then
    // the on-focus hook runs.
    void FocusOn(Widget* widget);
    bool FocusOn(const std::string& name);
    // Flag and highlight off on every member.
    void ClearAll();

    // Members that are buttons take the highlighted style with the focus; others (a page view, a
    // scrolling text) only the flag. This overrides it for one member.
    void SetHighlight(const std::string& name, bool highlight);
    bool Highlights(const Widget* widget) const;
    // Runs after the table gave the focus to a member (Move or FocusOn), with that member.
    void SetOnFocus(std::function<void(Widget*)> hook) { m_onFocus = std::move(hook); }

private:
    struct Member {
        std::string name;
        Widget* widget;  // owned by the node tree; lives as long as the screen
        bool highlight;
    };
    struct Row {
        Widget* from;
        FocusAction move;
        Widget* to;
        std::function<void()> action;
    };
    Widget* Resolve(engine::Node* root, const std::string& name, std::string* error);
    const Member* Find(const Widget* widget) const;

    std::vector<Member> m_members;
    std::vector<Row> m_rows;
    std::function<void(Widget*)> m_onFocus;
};

// The screen's table plus a stack of open modal views' tables.
class FocusOwner {
public:
    void SetScreenTable(FocusTable* table) { m_screen = table; }
    FocusTable* ScreenTable() const { return m_screen; }
    // The top open view's table, else the screen's.
    FocusTable* Active() const;
    bool ModalOpen() const { return !m_modals.empty(); }
    FocusTable* Modal() const { return m_modals.empty() ? nullptr : m_modals.back().table; }
    // The widget that opened the top view (null: none, or nothing was focused).
    Widget* Opener() const { return m_modals.empty() ? nullptr : m_modals.back().opener; }

    // Opens `view` over the active table. The opener is the widget focused now; every table below
    // loses the focus; `first` (may be null) takes it.
    void Open(FocusTable* view, Widget* first);
    // The same with an explicit opener (may be null: closing then gives the focus to nothing).
    void OpenFrom(FocusTable* view, Widget* first, Widget* opener);
    // Closes the top view: its members lose the focus; the opener gets it back when `returnFocus`.
    void Close(bool returnFocus = true);
    // Swaps the top view for another, keeping the opener.
    void Replace(FocusTable* view, Widget* first);

    bool Move(FocusAction move);
    // Makes a view's table known while it is closed, so that ClearAll reaches it too.
    void Adopt(FocusTable* table);
    // Flag and highlight off on every control of the screen and of every known or open view
    // (what RemoveAllFoucs does).
    void ClearAll();

private:
    struct OpenView {
        FocusTable* table;
        Widget* opener;
    };
    FocusTable* m_screen = nullptr;
    std::vector<FocusTable*> m_known;  // adopted view tables (owned by their DialogViews)
    std::vector<OpenView> m_modals;
};

}  // namespace kit
