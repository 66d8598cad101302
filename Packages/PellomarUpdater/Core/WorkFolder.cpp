/*
 * Makes, sweeps and removes the updater's private work folders. make() creates a uniquely named
 * folder from the prefix through mkdtemp, and the destructor removes it with removeTree; a
 * moved-from object has an empty path and removes nothing. sweep() removes folders with the same
 * prefix left in a parent, and removeTree walks a tree with lstat, so links are removed, not
 * followed.
 */
#include "PellomarUpdater/Core/WorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

std::optional<WorkFolder> WorkFolder::make(const std::filesystem::path& parent) {
    // mkdtemp replaces the six trailing X's in the buffer itself, so the string then holds the
    // path of the folder it made.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;  // mkdtemp makes it 0700
    return WorkFolder(pattern);
}

void WorkFolder::sweep(const std::filesystem::path& parent, const std::function<void(const std::filesystem::path&)>& first) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat status {};
        // Skipped are other names, entries lstat cannot read, links and files, and folders owned
        // by another user.
        if (name.rfind(prefix, 0) != 0 || ::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        if (first) first(it->path());
        removeTree(it->path());
    }
}

WorkFolder::~WorkFolder() {
    if (!path_.empty()) removeTree(path_);
}

void removeTree(const std::filesystem::path& path) {
    std::error_code error;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            removeTree(it->path());
    }
    std::filesystem::remove(path, error);
}
