#pragma once
#include <array>
#include <optional>
#include <string>

// The panel tab and main-window group a tool belongs to. Stored by its raw
// value; the declaration order is the canonical tab order.
enum class ToolCategory { finder, files, system };

namespace ToolCategories {
inline constexpr std::array<ToolCategory, 3> allCases{ToolCategory::finder, ToolCategory::files, ToolCategory::system};
std::string rawValue(ToolCategory category);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<ToolCategory> fromRawValue(const std::string& raw);
// The localized title ("File manager", "Files", "System").
std::string title(ToolCategory category);
}  // namespace ToolCategories
