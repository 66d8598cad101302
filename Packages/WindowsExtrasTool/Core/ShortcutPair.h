#pragma once
#include <array>
#include <string>
#include <vector>

// The six groups of the shortcut guide, in the order of its sections.
enum class ShortcutGroup { editing, text, windowsAndApps, screenshots, finder, system };

namespace ShortcutGroups {
inline constexpr std::array<ShortcutGroup, 6> allCases{ShortcutGroup::editing,        ShortcutGroup::text,
                                                       ShortcutGroup::windowsAndApps, ShortcutGroup::screenshots,
                                                       ShortcutGroup::finder,         ShortcutGroup::system};
// The group's title in the current language.
std::string title(ShortcutGroup group);
}  // namespace ShortcutGroups

// One row of the guide: what a Windows shortcut does and the keys that do the
// same on a Linux desktop (GNOME's defaults as Debian ships them, and the keys
// Linux programs use); where no key does it by default, a short note in words.
// Rows are told apart by their action text.
struct ShortcutPair {
    ShortcutGroup group;
    std::string action;   // in the current language
    std::string windows;  // the same in every language
    std::string desktop;  // the same in every language, but for the notes in words

    bool operator==(const ShortcutPair&) const = default;

    // The fifty rows of the guide, in order, with their texts looked up afresh.
    static std::vector<ShortcutPair> all();

    // The rows whose action, Windows keys or Linux keys contain the query, in the
    // order given. The query is trimmed of spaces and tabs at both ends (an empty
    // one keeps every row); inside it, spaces count. The comparison ignores case
    // and tells no difference between canonically equivalent texts.
    static std::vector<ShortcutPair> filter(const std::vector<ShortcutPair>& pairs, const std::string& query);
};
