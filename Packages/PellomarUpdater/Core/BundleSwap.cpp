#include "PellomarUpdater/Core/BundleSwap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <charconv>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Core/FileSystem.h"

namespace BundleSwap {

std::int64_t bundleBuild(const std::filesystem::path& bundle) {
    const auto text = AppInfo::read(AppInfo::fileIn(bundle)).build;
    if (!text || text->empty()) return -1;
    std::int64_t build = -1;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), build);
    return error == std::errc() && end == text->data() + text->size() ? build : -1;
}

bool isReplaceable(const std::filesystem::path& bundle) {
    // Moving a folder to another name rewrites its "..", so the folder itself must be writable too.
    return ::faccessat(AT_FDCWD, bundle.parent_path().c_str(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, bundle.c_str(), W_OK, AT_EACCESS) == 0;
}

std::variant<Swapped, InstallError> swap(const std::filesystem::path& bundle, const std::filesystem::path& staged,
                                         std::int64_t expectedBuild, const std::string& bundleID) {
    if (bundleBuild(bundle) != expectedBuild || AppInfo::read(AppInfo::fileIn(bundle)).identifier.value_or("") != bundleID)
        return InstallError{InstallError::Kind::changed};
    if (!isReplaceable(bundle)) return InstallError{InstallError::Kind::notWritable};
    // No fallback to two renames: a file system without the exchange fails
    // here as a file error rather than risk a half-replaced bundle.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0)
        return InstallError::file(errno);  // EINVAL where the exchange is not supported: `other`
    FileSystem::UniqueFd parent(::open(bundle.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent) ::fsync(parent.get());
    return Swapped{};
}

}  // namespace BundleSwap
