/*
 * Makes a private "image" folder in the work folder, then tries squashfuse, when /dev/fuse can be
 * read and written, and confirms a mount by comparing device numbers. Otherwise it removes that
 * folder and has unsquashfs extract into the same path. Detaching unmounts while the folder is
 * still a mount point, and removes the folder only once it no longer is one.
 */
#include "PellomarUpdater/Linux/SquashfsImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include "PellomarUpdater/Core/WorkFolder.h"
#include "PellomarUpdater/Linux/Spawn.h"

namespace {
// Whether `folder` is the root of a file system other than its parent's.
bool isMountPoint(const std::filesystem::path& folder) {
    struct stat inner {};
    struct stat outer {};
    return ::lstat(folder.c_str(), &inner) == 0 && ::lstat(folder.parent_path().c_str(), &outer) == 0 && S_ISDIR(inner.st_mode) &&
           inner.st_dev != outer.st_dev;
}
}  // namespace

std::optional<std::filesystem::path> SquashfsImage::attach(const std::filesystem::path& image,
                                                           const std::filesystem::path& workFolder) {
    const auto mountPoint = workFolder / "image";
    // mkdir fails when "image" already exists, so a second attach in one work folder returns none.
    if (::mkdir(mountPoint.c_str(), 0700) != 0) return std::nullopt;
    if (::access("/dev/fuse", R_OK | W_OK) == 0 && Spawn::run({tools_.squashfuse, image.string(), mountPoint.string()}) == 0 &&
        isMountPoint(mountPoint))
        return mountPoint;
    // No FUSE here: the image's contents are extracted into the private work folder instead.
    removeTree(mountPoint);
    if (Spawn::run({tools_.unsquashfs, "-no-xattrs", "-no-progress", "-quiet", "-d", mountPoint.string(), image.string()}) == 0)
        return mountPoint;
    // A failed extraction may leave part of a tree, which is removed before returning none.
    removeTree(mountPoint);
    return std::nullopt;
}

void SquashfsImage::detach(const std::filesystem::path& mountPoint) {
    if (isMountPoint(mountPoint)) Spawn::run({tools_.unmount, "-u", "-q", mountPoint.string()});
    // When unmounting failed, the folder is left in place, so nothing is removed through the
    // still-mounted image.
    if (!isMountPoint(mountPoint)) removeTree(mountPoint);
}
