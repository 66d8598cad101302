// Runs the shortcut guide's filter with arbitrary queries (any bytes, not
// only valid UTF-8) over rows that hold arbitrary text too; what it keeps
// must be a subsequence of the rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "WindowsExtrasTool/Core/ShortcutPair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the query, the rest one row's action.
    const auto cut = input.find('\n');
    const std::string query = input.substr(0, cut);
    const std::string action = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const std::vector<ShortcutPair> rows{{ShortcutGroup::editing, "Copy", "Ctrl+C", "Ctrl+C"},
                                         {ShortcutGroup::text, action, "Ctrl+\xC3\x89",
                                          "Stra\xC3\x9F"
                                          "e"},
                                         {ShortcutGroup::system, "\xC4\xB0stanbul", query, "\xE2\x80\x94"}};
    const auto kept = ShortcutPair::filter(rows, query);
    if (kept.size() > rows.size()) std::abort();
    std::size_t next = 0;
    for (const auto& row : kept) {
        while (next < rows.size() && !(rows[next] == row)) ++next;
        if (next == rows.size()) std::abort();
        ++next;
    }
    return 0;
}
