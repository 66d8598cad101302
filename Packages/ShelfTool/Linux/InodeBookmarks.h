#pragma once
#include <chrono>
#include <map>
#include <utility>

#include "ShelfTool/Core/Bookmarks.h"

// Bookmarks on Linux, which has none of its own: the bytes hold the absolute
// path with the device, inode and birth time the item had
// ("pellomar-bookmark-2\n<dev>\n<ino>\n<birth ns>\n<path>"; bookmarks of the
// first form, without the birth time, still resolve). The birth time, where
// the file system keeps one, tells the item from a later file given the same
// inode number.
//
// No descriptor is held, so a parked file never keeps its file system busy (a
// USB stick can be unmounted while the program runs). An item is followed by
// its identity: while the program runs, the place it was last found is
// remembered, and when it is gone from there the folders near its last place
// are searched for the same inode (its own folder and the folders beside and
// below it, on the same device, a bounded number of entries), so an item
// renamed or moved nearby is found again. Another item at the stored path is
// taken and reported stale (editors that save by replacing the file); nothing
// there and nothing nearby is unresolved. An item moved far away, to another
// file system, or while the program did not run, is lost. Nothing is mounted
// while resolving. release() forgets what was remembered for an item.
//
// Keys: the stored path (without a trailing separator) and the device and
// inode, which are all a bookmark can resolve by.
class InodeBookmarks final : public Bookmarks {
public:
    std::optional<Bytes> make(const std::filesystem::path& path) override;
    std::optional<Resolved> resolve(const Bytes& bookmark) override;
    void release(const Bytes& bookmark) override;
    std::optional<Keys> keys(const Bytes& bookmark) const override;
    std::optional<Keys> keysOf(const std::filesystem::path& path) const override;

    // Directory entries one search reads at most.
    static constexpr int searchBudget = 4096;
    // A search that found nothing is not repeated for an item within this time.
    static constexpr std::chrono::milliseconds searchPause{1000};

private:
    using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode
    struct Place {
        std::filesystem::path path;                        // where the item was found last
        std::chrono::steady_clock::time_point missedAt{};  // the last search that found nothing
    };
    std::map<Key, Place> places_;
};
