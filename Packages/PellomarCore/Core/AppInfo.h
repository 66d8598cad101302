#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The program's metadata file, Info.json, at the top of its installed folder
// (beside bin/ and share/): short version, build number, bundle identifier.
namespace AppInfo {
// Where Info.json is looked for: $PELLOMAR_INFO_FILE, else beside the folder of the running binary.
std::filesystem::path infoFile();
// The value of `key` when it is a text; none when the file, the key or a text value is missing.
std::optional<std::string> text(const std::string& key);
// The short version text, or "?" when there is none.
std::string version();
}  // namespace AppInfo
