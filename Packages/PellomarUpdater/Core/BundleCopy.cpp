/*
 * Copies a folder tree through descriptors opened with O_NOFOLLOW, so no step follows a link. copy
 * checks that the source is a folder and creates the destination, then copyFolder walks it
 * recursively by entry kind, with copyFile streaming each regular file. Folders and files are
 * created owner-only and get their own mode only after their contents are written. The first
 * failure returns at once, leaving a partial destination.
 */
#include "PellomarUpdater/Core/BundleCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "PellomarCore/Core/FileSystem.h"

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using BundleCopy::Result;

// Falls back to EIO when errno is 0, so a failed step never yields a Result that reads as copied.
Result failed() {
    return {false, errno != 0 ? errno : EIO};
}

Result copyFile(int fromFolder, int toFolder, const char* name, mode_t mode) {
    FileSystem::UniqueFd in(::openat(fromFolder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return failed();
    // O_EXCL refuses a name that already exists in the destination, and 0600 keeps the file
    // owner-only until its mode is set after the last write.
    FileSystem::UniqueFd out(::openat(toFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return failed();
    std::string piece(1 << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(in.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed();
        if (got == 0) break;
        if (!FileSystem::writeAll(out.get(), std::string_view(piece.data(), std::size_t(got)))) return failed();
    }
    // Masking with 01777 keeps the permissions and sticky bit but drops setuid (04000) and setgid
    // (02000); a failing close counts as a failure too.
    if (::fchmod(out.get(), mode & 01777) != 0 || !out.close()) return failed();
    return {};
}

Result copyFolder(int fromFolder, int toFolder) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // passed and the caller's fromFolder stays open.
    DIR* dir = ::fdopendir(::dup(fromFolder));
    if (!dir) return failed();
    std::unique_ptr<DIR, DirCloser> closer(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::string_view(name) == "." || std::string_view(name) == "..") continue;
        struct stat status {};
        if (::fstatat(fromFolder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return failed();
        Result result;
        if (S_ISDIR(status.st_mode)) {
            if (::mkdirat(toFolder, name, 0700) != 0) return failed();
            FileSystem::UniqueFd from(::openat(fromFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FileSystem::UniqueFd to(::openat(toFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!from || !to) return failed();
            result = copyFolder(from.get(), to.get());
            // OR-ing 0700 keeps the owner able to enter and remove the copy, e.g. a 0555 folder
            // ends up 0755.
            if (result.ok() && ::fchmod(to.get(), (status.st_mode & 01777) | 0700) != 0) return failed();
        } else if (S_ISREG(status.st_mode)) {
            result = copyFile(fromFolder, toFolder, name, status.st_mode);
        } else if (S_ISLNK(status.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = ::readlinkat(fromFolder, name, target.data(), target.size());
            if (length < 0) return failed();
            target.resize(std::size_t(length));
            if (::symlinkat(target.c_str(), toFolder, name) != 0) return failed();
        } else {
            // Any other kind, such as a device, FIFO or socket, stops the whole copy as refused,
            // with no errno.
            return {true, 0};
        }
        if (!result.ok()) return result;
        errno = 0;
    }
    return {};
}
}  // namespace

BundleCopy::Result BundleCopy::copy(const std::filesystem::path& source, const std::filesystem::path& destination) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) return failed();
    if (!S_ISDIR(status.st_mode)) return {true, 0};
    FileSystem::UniqueFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return failed();
    if (::mkdir(destination.c_str(), 0700) != 0) return failed();
    FileSystem::UniqueFd to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!to) return failed();
    Result result = copyFolder(from.get(), to.get());
    if (result.ok() && ::fchmod(to.get(), (status.st_mode & 01777) | 0700) != 0) return failed();
    return result;
}
