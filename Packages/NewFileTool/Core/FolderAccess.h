#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "NewFileTool/Core/FolderBookmarks.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Signal.h"

// The folders (or whole disks) that the user granted the New file tool, for
// the confined build, which may only write where a grant holds. Grants are kept
// as bookmarks under "newFile.folderBookmarks" in the standard defaults and
// started again at every construction. In the direct edition (not confined)
// nothing is read or stored and every question answers yes. Main thread only.
class FolderAccess {
public:
    static constexpr const char* bookmarksKey = "newFile.folderBookmarks";
    static constexpr const char* askedKey = "newFile.folderAsked";

    // Asks the user for a folder, starting in `startIn`; none when cancelled.
    using Chooser = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& startIn)>;

    // `sandboxed`: the confined build's rules apply. `bookmarks` may be none in
    // the direct edition.
    FolderAccess(Defaults& defaults, bool sandboxed, FolderBookmarks* bookmarks, Chooser chooser);
    FolderAccess(const FolderAccess&) = delete;
    FolderAccess& operator=(const FolderAccess&) = delete;

    // The granted folders whose access is started, in the order granted.
    const std::vector<std::filesystem::path>& folders() const { return folders_; }
    Signal<> changed;

    bool isNeeded() const { return sandboxed_; }
    bool hasAccess() const { return !sandboxed_ || !folders_.empty(); }
    bool covers(const std::filesystem::path& folder) const;
    // Whether `path` is one of `folders` or lies below one. Paths are compared
    // lexically after removing "." and ".." and a trailing "/", byte for byte
    // (on Linux differently normalised names are different folders).
    static bool isInside(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders);

    // Asks the user for a folder or disk and grants it.
    void add();
    // Withdraws a granted folder; nothing when it is not in the list.
    void remove(const std::filesystem::path& folder);
    // In the confined build, asks once for a first folder while none is granted.
    void askOnceIfNeeded();

    // The user's home folder from the user database; none when it has none.
    static std::optional<std::filesystem::path> userHome();

private:
    std::vector<FolderBookmarks::Data> storedBookmarks() const;
    void store(const std::vector<FolderBookmarks::Data>& bookmarks);

    Defaults& defaults_;
    bool sandboxed_;
    FolderBookmarks* bookmarks_;
    Chooser chooser_;
    std::vector<std::filesystem::path> folders_;
    // Grants whose folder was not there at construction (a disk not mounted):
    // kept in the store, so that they come back when the disk does.
    std::vector<FolderBookmarks::Data> absent_;
    Log log_{LogCategory::newFile};
};
