/*
 * Reads the program's descriptive fields from an Info.json file and locates that file. An
 * environment variable names the file when set and not empty; otherwise it lies under the bundle's
 * search root. Reading never fails loudly: a missing or malformed file yields empty fields, so
 * version falls back to "?".
 */
#include "PellomarCore/Core/AppInfo.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"

namespace AppInfo {

// A file over 1 MiB, unreadable, not JSON or not an object gives an Info with every field empty; a
// key missing or not a string empties just that field.
Info read(const std::filesystem::path& file) {
    const auto content = FileSystem::readFile(file, 1024 * 1024);
    if (!content) return {};
    // Parsing without exceptions marks bad input as discarded instead of throwing.
    const auto json = nlohmann::json::parse(*content, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {};
    const auto textOf = [&json](const char* key) -> std::optional<std::string> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    return {textOf("name"),    textOf("identifier"), textOf("version"),   textOf("build"),
            textOf("summary"), textOf("website"),    textOf("copyright"), textOf("license")};
}

std::filesystem::path fileIn(const std::filesystem::path& top) {
    return top / "share" / "pellomar-kit" / "Info.json";
}

// The inverse of fileIn: three levels up, so /opt/k/share/pellomar-kit/Info.json gives /opt/k.
std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().parent_path().parent_path();
}

std::filesystem::path infoFile() {
    // An empty value counts as unset.
    if (const char* v = std::getenv("PELLOMAR_INFO_FILE"); v && *v) return v;
    return Bundle::searchRoot() / "Info.json";
}

Info current() {
    return read(infoFile());
}

std::string version() {
    // Reads the file again on every call.
    return current().version.value_or("?");
}

}  // namespace AppInfo
