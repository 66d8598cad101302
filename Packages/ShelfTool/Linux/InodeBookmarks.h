#pragma once
#include <map>
#include <utility>

#include "PellomarCore/Core/FileSystem.h"
#include "ShelfTool/Core/Bookmarks.h"

// Bookmarks on Linux, which has none of its own: the bytes hold the absolute
// path with the device and inode it had ("pellomar-bookmark-1\n<dev>\n<ino>\n<path>").
// While the program runs, each bookmarked item is also held open by an O_PATH
// descriptor, so an item moved or renamed within its file system is found at
// its new place through /proc/self/fd. Across restarts only the path is left:
// the same inode there is fresh, another item at that path is taken and
// reported stale (editors that save by replacing the file), nothing there is
// unresolved. An item moved while the program did not run, or to another file
// system, is lost. Nothing is mounted while resolving.
class InodeBookmarks final : public Bookmarks {
public:
    std::optional<Bytes> make(const std::filesystem::path& path) override;
    std::optional<Resolved> resolve(const Bytes& bookmark) override;

private:
    using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode
    void hold(const std::filesystem::path& path, Key key);
    std::map<Key, FileSystem::UniqueFd> open_;
};
