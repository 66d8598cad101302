#include "ShelfTool/Linux/InodeBookmarks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view magicWithBirth = "pellomar-bookmark-2\n";
constexpr std::string_view magicWithoutBirth = "pellomar-bookmark-1\n";

// What tells one file from another: its device and inode, and its birth time
// where the file system keeps one (an inode number is given again to a file
// made after the first was deleted; the birth time tells them apart).
struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::optional<long long> bornNs;
    bool isFolder = false;

    bool isSameFileAs(const Identity& other) const {
        return device == other.device && inode == other.inode && (!bornNs || !other.bornNs || *bornNs == *other.bornNs);
    }
};

// `flags` add to "never mount anything".
std::optional<Identity> identityAt(int folder, const char* path, int flags = 0) {
    struct statx st {};
    if (::statx(folder, path, AT_NO_AUTOMOUNT | flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
    Identity id{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, std::nullopt, S_ISDIR(st.stx_mode)};
    if (st.stx_mask & STATX_BTIME) id.bornNs = st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec;
    return id;
}

std::optional<Identity> identityOf(const fs::path& path) {
    return identityAt(AT_FDCWD, path.c_str());
}

// The entry that is `item` in the folders near `last`: the nearest folder of
// `last` that still exists and its parent, each with the folders right below
// it, on the item's device only. Reads at most `budget` entries; never opens a
// folder on another device, so no automount point is ever triggered.
std::optional<fs::path> searchNear(const fs::path& last, const Identity& item, int budget) {
    fs::path start = last.parent_path();
    auto folder = identityOf(start);
    while ((!folder || !folder->isFolder) && start.has_relative_path()) {
        start = start.parent_path();
        folder = identityOf(start);
    }
    if (!folder || folder->device != item.device) return std::nullopt;
    std::deque<std::pair<fs::path, int>> folders{{start, 1}};
    if (start.has_relative_path()) folders.emplace_back(start.parent_path(), 1);
    std::set<unsigned long long> seen;
    while (!folders.empty() && budget > 0) {
        const auto [path, depth] = folders.front();
        folders.pop_front();
        const auto here = identityOf(path);
        if (!here || here->device != item.device || !seen.insert(here->inode).second) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        std::optional<fs::path> found;
        while (const dirent* entry = ::readdir(dir)) {
            if (--budget < 0) break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            if (entry->d_ino != item.inode && !(depth > 0 && maybeFolder)) continue;
            const auto child = identityAt(fd, entry->d_name, AT_SYMLINK_NOFOLLOW);
            if (!child) continue;
            if (child->isSameFileAs(item)) {
                found = path / name;
                break;
            }
            if (depth > 0 && child->isFolder && child->device == item.device) folders.emplace_back(path / name, depth - 1);
        }
        ::closedir(dir);
        if (found) return found;
    }
    return std::nullopt;
}

// "pellomar-bookmark-2\n<dev>\n<ino>\n<birth in ns, or empty>\n<path>", or the
// first form without the birth time ("pellomar-bookmark-1\n<dev>\n<ino>\n<path>").
std::optional<std::pair<Identity, fs::path>> parse(const Bookmarks::Bytes& bookmark) {
    const std::string text(bookmark.begin(), bookmark.end());
    const bool withBirth = text.rfind(magicWithBirth, 0) == 0;
    if (!withBirth && text.rfind(magicWithoutBirth, 0) != 0) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t at = (withBirth ? magicWithBirth : magicWithoutBirth).size();
    for (int i = 0; i < (withBirth ? 3 : 2); ++i) {
        const auto end = text.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    Identity id;
    try {
        std::size_t used = 0;
        id.device = std::stoull(fields[0], &used);
        if (used != fields[0].size()) return std::nullopt;
        id.inode = std::stoull(fields[1], &used);
        if (used != fields[1].size()) return std::nullopt;
        if (withBirth && !fields[2].empty()) {
            id.bornNs = std::stoll(fields[2], &used);
            if (used != fields[2].size()) return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    fs::path stored = text.substr(at);
    if (!stored.is_absolute()) return std::nullopt;
    return std::pair{id, std::move(stored)};
}

// A bookmark's keys: the stored path, and the item's device and inode.
std::string pathKey(const fs::path& path) {
    std::string text = "path:" + path.string();
    while (text.size() > 6 && text.back() == '/') text.pop_back();
    return text;
}

std::string fileKey(const Identity& id) {
    return "file:" + std::to_string(id.device) + ":" + std::to_string(id.inode);
}
}  // namespace

std::optional<Bookmarks::Bytes> InodeBookmarks::make(const fs::path& given) {
    std::error_code error;
    const auto path = fs::absolute(given, error).lexically_normal();
    if (error) return std::nullopt;
    const auto id = identityOf(path);
    if (!id) return std::nullopt;
    std::string text(magicWithBirth);
    text += std::to_string(id->device) + "\n" + std::to_string(id->inode) + "\n" +
            (id->bornNs ? std::to_string(*id->bornNs) : std::string()) + "\n" + path.string();
    return Bytes(text.begin(), text.end());
}

std::optional<Bookmarks::Resolved> InodeBookmarks::resolve(const Bytes& bookmark) {
    const auto parsed = parse(bookmark);
    if (!parsed) return std::nullopt;
    const auto& [item, stored] = *parsed;
    const Key key{item.device, item.inode};

    // Where the item was found last, when that is not the stored path.
    const auto known = places_.find(key);
    if (known != places_.end() && known->second.path != stored) {
        if (const auto there = identityOf(known->second.path); there && there->isSameFileAs(item)) {
            return Resolved{known->second.path, true};
        }
    }
    if (const auto there = identityOf(stored)) {
        if (known != places_.end()) places_.erase(known);
        return Resolved{stored, !there->isSameFileAs(item)};
    }
    // Gone from its place: look for it nearby, not again and again while it stays lost.
    const auto now = std::chrono::steady_clock::now();
    if (known != places_.end() && known->second.missedAt != std::chrono::steady_clock::time_point{} &&
        now - known->second.missedAt < searchPause) {
        return std::nullopt;
    }
    const fs::path last = known != places_.end() ? known->second.path : stored;
    if (auto found = searchNear(last, item, searchBudget)) {
        places_[key] = Place{*found, {}};
        return Resolved{std::move(*found), true};
    }
    places_[key] = Place{last, now};
    return std::nullopt;
}

void InodeBookmarks::release(const Bytes& bookmark) {
    if (const auto parsed = parse(bookmark)) places_.erase(Key{parsed->first.device, parsed->first.inode});
}

std::optional<Bookmarks::Keys> InodeBookmarks::keys(const Bytes& bookmark) const {
    const auto parsed = parse(bookmark);
    if (!parsed) return Keys{};
    return Keys{pathKey(parsed->second), fileKey(parsed->first)};
}

std::optional<Bookmarks::Keys> InodeBookmarks::keysOf(const fs::path& given) const {
    // The path as make() stores it; the item there as resolve() tells it (following a link).
    std::error_code error;
    const auto path = fs::absolute(given, error).lexically_normal();
    if (error) return Keys{pathKey(given.lexically_normal())};
    Keys found{pathKey(path)};
    if (const auto id = identityOf(path)) found.push_back(fileKey(*id));
    return found;
}
