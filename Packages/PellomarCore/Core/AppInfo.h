#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The program's metadata file, Info.json, in its installed folder's
// share/pellomar-kit (beside the modules' bundles): a JSON object whose text values "name",
// "identifier", "version" (the short version) and "build" (the build number)
// describe the installed program, and "summary", "website", "copyright" and
// "license" (an SPDX identifier) what its About window says of it. The program and its updater read it only
// through read().
namespace AppInfo {
struct Info {
    std::optional<std::string> name;
    std::optional<std::string> identifier;
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> summary;
    std::optional<std::string> website;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
};
// The file's values; each is none when the file, its key or a text value is
// missing. Files over 1 MiB or not a JSON object give no values.
Info read(const std::filesystem::path& file);
// Where the program folder `top` (the one holding bin/, lib/ and share/) keeps its Info.json.
std::filesystem::path fileIn(const std::filesystem::path& top);
// The program folder whose Info.json `file` is: fileIn's inverse.
std::filesystem::path folderOf(const std::filesystem::path& file);
// Where Info.json is looked for: $PELLOMAR_INFO_FILE, else in the program folder of the running binary.
std::filesystem::path infoFile();
// read(infoFile()).
Info current();
// The short version text, or "?" when there is none.
std::string version();
}  // namespace AppInfo
