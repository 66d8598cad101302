#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ShelfTool/Core/ShelfItem.h"

// The shelf list's selection: a click selects one item, a toggle click (Ctrl)
// adds or removes one and moves the anchor, an extending click (Shift)
// selects the range from the anchor. Identifiers of items that have left the
// shelf may linger; they select nothing.
class ShelfSelection {
public:
    struct Modifiers {
        bool toggle = false;  // Ctrl (the Mac's Command)
        bool extend = false;  // Shift
    };

    const std::set<std::string>& ids() const { return selection_; }
    const std::optional<std::string>& anchor() const { return anchor_; }
    bool contains(const std::string& id) const { return selection_.count(id) > 0; }

    void click(const std::vector<ShelfItem>& items, const std::string& id, Modifiers modifiers);
    // The items a drag starting on `id` carries, in list order; selects `id` alone when it was not selected.
    std::vector<ShelfItem> dragItems(const std::vector<ShelfItem>& items, const std::string& id);
    // Moves to the item `step` away from the last selected one; false on an empty list.
    bool move(const std::vector<ShelfItem>& items, int step);
    void selectAll(const std::vector<ShelfItem>& items);
    void deselect(const std::set<std::string>& ids);

private:
    std::set<std::string> selection_;
    std::optional<std::string> anchor_;
};
