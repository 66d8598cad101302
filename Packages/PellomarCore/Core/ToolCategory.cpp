/*
 * Converts tool categories to the raw text stored in settings and to localized titles, and raw
 * text back to a category. The raw values are persisted, so renaming one loses choices already
 * stored.
 */
#include "PellomarCore/Core/ToolCategory.h"

#include "PellomarCore/Core/CoreTexts.h"

namespace ToolCategories {

std::string rawValue(ToolCategory category) {
    switch (category) {
        case ToolCategory::finder:
            return "finder";
        case ToolCategory::files:
            return "files";
        case ToolCategory::system:
            return "system";
    }
    return {};
}

// Tries each case in turn, so only text equal to a rawValue result matches.
std::optional<ToolCategory> fromRawValue(const std::string& raw) {
    for (auto c : allCases) {
        if (rawValue(c) == raw) return c;
    }
    return std::nullopt;
}

std::string title(ToolCategory category) {
    switch (category) {
        case ToolCategory::finder:
            return CoreTexts::localized("File manager");
        case ToolCategory::files:
            return CoreTexts::localized("Files");
        case ToolCategory::system:
            return CoreTexts::localized("System");
    }
    return {};
}

}  // namespace ToolCategories
