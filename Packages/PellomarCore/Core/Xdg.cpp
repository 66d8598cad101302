/*
 * Reads the XDG search folders and the user's languages through an environment lookup. split
 * breaks colon lists. searchPath keeps only absolute folders, or falls back to defaults.
 * localeName trims a locale to the part that names a language.
 */
#include "PellomarCore/Core/Xdg.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {
// Empty items are kept: "a::b" gives "a", "", "b", and an empty list gives one empty item, so
// callers drop empties themselves.
std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto end = list.find(separator, start);
        items.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return items;
        start = end + 1;
    }
}

std::vector<fs::path> searchPath(const Xdg::Environment& environment, const char* name, const std::vector<fs::path>& fallback) {
    const char* value = environment(name);
    std::vector<fs::path> dirs;
    // A relative entry would depend on the current folder: the rules ignore it.
    for (const auto& item : split(value ? value : "", ':'))
        if (!item.empty() && item.front() == '/') dirs.emplace_back(item);
    // Falls back when no absolute entry remained, e.g. ":relative:" yields only the defaults.
    return dirs.empty() ? fallback : dirs;
}

// "nl_BE.UTF-8@euro" -> "nl_BE"; empty for the locales that name no language.
std::string localeName(const std::string& value) {
    // With no '.' or '@' the whole value is kept; "C.UTF-8" becomes "C" and is then left out.
    const std::string name = value.substr(0, value.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}
}  // namespace

namespace Xdg {
std::vector<fs::path> dataDirs(const Environment& environment) {
    return searchPath(environment, "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

std::vector<fs::path> configDirs(const Environment& environment) {
    return searchPath(environment, "XDG_CONFIG_DIRS", {"/etc/xdg"});
}

std::vector<std::string> preferredLanguages(const Environment& environment) {
    std::vector<std::string> names;
    const auto add = [&names](const std::string& value) {
        const std::string name = localeName(value);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (const char* list = environment("LANGUAGE"))
        for (const auto& item : split(list, ':')) add(item);
    // Only the first of these that is set and non-empty counts, and it comes after all LANGUAGE
    // entries.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = environment(variable); value && *value) {
            add(value);
            break;
        }
    }
    return names;
}
}  // namespace Xdg
