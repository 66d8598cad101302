/*
 * Keeps the selected ids and the anchor. click, dragItems, move, selectAll and deselect change
 * them against the item list passed in on each call, and indexOf finds an id's position in that
 * list.
 */
#include "ShelfTool/Core/ShelfSelection.h"

#include <algorithm>

namespace {
std::optional<std::size_t> indexOf(const std::vector<ShelfItem>& items, const std::string& id) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const ShelfItem& item) { return item.id == id; });
    if (it == items.end()) return std::nullopt;
    return std::size_t(it - items.begin());
}
}  // namespace

void ShelfSelection::click(const std::vector<ShelfItem>& items, const std::string& id, Modifiers modifiers) {
    if (modifiers.toggle) {
        // erase returns 0 for an unselected id, which is then inserted. The anchor moves even when
        // the id is removed.
        if (!selection_.erase(id)) selection_.insert(id);
        anchor_ = id;
        return;
    }
    // The toggle takes precedence over extend. An anchor or target missing from the list falls
    // through to a plain click.
    if (modifiers.extend && anchor_) {
        const auto i = indexOf(items, *anchor_);
        const auto j = indexOf(items, id);
        if (i && j) {
            selection_.clear();
            // An inclusive range taken in either direction. The anchor stays put, so further
            // extending clicks pivot on it.
            for (auto k = std::min(*i, *j); k <= std::max(*i, *j); ++k) selection_.insert(items[k].id);
            return;
        }
    }
    selection_ = {id};
    anchor_ = id;
}

std::vector<ShelfItem> ShelfSelection::dragItems(const std::vector<ShelfItem>& items, const std::string& id) {
    if (!contains(id)) selection_ = {id};
    std::vector<ShelfItem> chosen;
    for (const auto& item : items) {
        if (contains(item.id)) chosen.push_back(item);
    }
    return chosen;
}

bool ShelfSelection::move(const std::vector<ShelfItem>& items, int step) {
    if (items.empty()) return false;
    const long count = long(items.size());
    long target = 0;
    // Scans from the end to find the last selected item in list order. If nothing is selected, the
    // target stays at 0, the first item.
    for (long k = count - 1; k >= 0; --k) {
        if (contains(items[std::size_t(k)].id)) {
            // Clamped: with 5 items, the last selected at index 4 and step +1, the target stays at
            // 4.
            target = std::min(count - 1, std::max(0L, k + step));
            break;
        }
    }
    const auto& id = items[std::size_t(target)].id;
    selection_ = {id};
    anchor_ = id;
    return true;
}

// Leaves the anchor unchanged.
void ShelfSelection::selectAll(const std::vector<ShelfItem>& items) {
    selection_.clear();
    for (const auto& item : items) selection_.insert(item.id);
}

void ShelfSelection::deselect(const std::set<std::string>& ids) {
    for (const auto& id : ids) selection_.erase(id);
}
