#include "PellomarCore/Core/AppInfo.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"

namespace AppInfo {

std::filesystem::path infoFile() {
    if (const char* v = std::getenv("PELLOMAR_INFO_FILE"); v && *v) return v;
    // share/pellomar-kit's grandparent is the program's top folder.
    return Bundle::searchRoot().parent_path().parent_path() / "Info.json";
}

std::optional<std::string> text(const std::string& key) {
    auto content = FileSystem::readFile(infoFile(), 1024 * 1024);
    if (!content) return std::nullopt;
    auto json = nlohmann::json::parse(*content, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string version() {
    return text("CFBundleShortVersionString").value_or("?");
}

}  // namespace AppInfo
