#include "PellomarCore/Core/AppGroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace AppGroup {

std::string id() {
    return std::string(ProgramIdentity::teamIdentifier) + "." + ProgramIdentity::bundleIdentifier;
}

std::optional<std::filesystem::path> containerPath() {
    const auto dir = FileSystem::dataHome() / id();
    // A fresh home may lack ~/.local/share: create the missing parents too.
    // Folders made here hold only our data, so they are private (0700); folders
    // that exist already keep their modes.
    if (!FileSystem::makeFolders(dir, 0700)) return std::nullopt;
    struct stat st {};
    // The container holds requests that the program acts on: it must be a real
    // folder of this user that nobody else may write into.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
    return dir;
}

std::unique_ptr<Defaults> standardDefaults() {
    if (auto d = FileDefaults::openSuite(ProgramIdentity::bundleIdentifier)) return d;
    Log(LogCategory::tools).error("Standard defaults could not be opened; settings are kept in memory only");
    return std::make_unique<MemoryDefaults>();
}

std::unique_ptr<Defaults> defaults() {
    if (auto d = FileDefaults::openSuite(id())) return d;
    return standardDefaults();
}

}  // namespace AppGroup

namespace AppEnvironment {
bool runsInFlatpak() {
    return runsInFlatpak(std::getenv("FLATPAK_ID"), "/.flatpak-info");
}

bool runsInFlatpak(const char* flatpakId, const std::filesystem::path& infoFile) {
    std::error_code ec;
    return flatpakId != nullptr || std::filesystem::exists(infoFile, ec);
}
}  // namespace AppEnvironment
