// A screen's dialog views as one table: one row per view (how it is made, where it goes, its
// focusable widgets and its focus edges). At most one view shows at a time: showing one hides the
// others and makes its focus table the modal one over the screen's, remembering the widget that
// opened it; hiding it gives that widget the focus back. Views start hidden. Main-thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FocusTable.h"
#include "base/Types.h"

namespace engine {
class Node;
}

namespace kit {

struct DialogView {
    std::string name;                     // the view's node name (set on the node)
    std::function<engine::Node*()> make;  // builds the node (a dialog class's create) ...
    std::string layout;                   // ... or, when `make` is empty, this layout file is loaded
    std::vector<std::string> buttons;     // focusable widgets in candidate order; the first opens focused
    std::vector<FocusEdge> edges;         // its focus graph (names inside the view)
    engine::Vec2 position{};              // where it shows in the parent
    bool place = true;                    // false: shown where it stands
    int z = 10;                           // local z-order in the parent
};

class DialogViews {
public:
    // Makes every view, adds it hidden to `parent` and resolves its table; the tables are adopted by
    // `owner`. False, naming the view or widget in `error`, at the first that fails.
    bool Build(engine::Node* parent, FocusOwner* owner, std::vector<DialogView> views, std::string* error = nullptr);

    // Hides the other views, places and shows this one and opens its table as the modal one; the
    // opener is the widget focused before (when a view already shows, its opener is kept). `first`
    // names the widget that takes the focus: empty for the row's first button, kNoFocus for none.
    // Null for an unknown view.
    engine::Node* Show(const std::string& name, const std::string& first = "");
    static constexpr const char* kNoFocus = "-";
    // Hides the shown view; the opener gets the focus back when `returnFocus`.
    void Hide(bool returnFocus = true);

    // The shown view's name (empty: none) and node (null: none).
    const std::string& Shown() const;
    engine::Node* ShownNode() const;
    bool IsShown(const std::string& name) const { return !name.empty() && Shown() == name; }
    bool AnyShown() const { return !Shown().empty(); }

    engine::Node* Node(const std::string& name) const;
    template <typename T>
    T* View(const std::string& name) const {
        return dynamic_cast<T*>(Node(name));
    }
    FocusTable* Table(const std::string& name) const;
    // A widget of a view by name (null: no such view or widget among its buttons).
    Widget* Get(const std::string& view, const std::string& widget) const;
    // The shown view's focused widget's name (empty: none).
    std::string FocusedName() const;

    // Every button of every view: a click focuses it as a key move would, then runs `enter`.
    void RouteClicks(const std::function<void()>& enter);
    // Flag and highlight off on every view's widgets.
    void ClearAll();

private:
    struct Entry {
        DialogView row;
        engine::Node* node;  // owned by the parent
        std::unique_ptr<FocusTable> table;
    };
    Entry* Find(const std::string& name);
    const Entry* Find(const std::string& name) const;

    FocusOwner* m_owner = nullptr;
    std::vector<Entry> m_views;
    std::string m_shown;  // the shown view's name
};

}  // namespace kit
