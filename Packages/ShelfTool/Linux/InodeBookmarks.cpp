#include "ShelfTool/Linux/InodeBookmarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view magic = "pellomar-bookmark-1\n";
// The list is short; this bounds the descriptors the shelf can hold.
constexpr std::size_t maxHeld = 512;

std::optional<struct stat> statNoMount(const fs::path& path) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_NO_AUTOMOUNT) != 0) return std::nullopt;
    return st;
}
}  // namespace

void InodeBookmarks::hold(const fs::path& path, Key key) {
    if (open_.count(key) || open_.size() >= maxHeld) return;
    FileSystem::UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (fd) open_.emplace(key, std::move(fd));
}

std::optional<Bookmarks::Bytes> InodeBookmarks::make(const fs::path& given) {
    std::error_code error;
    const auto path = fs::absolute(given, error).lexically_normal();
    if (error) return std::nullopt;
    const auto st = statNoMount(path);
    if (!st) return std::nullopt;
    const Key key{st->st_dev, st->st_ino};
    hold(path, key);
    std::string text(magic);
    text += std::to_string(key.first) + "\n" + std::to_string(key.second) + "\n" + path.string();
    return Bytes(text.begin(), text.end());
}

std::optional<Bookmarks::Resolved> InodeBookmarks::resolve(const Bytes& bookmark) {
    const std::string text(bookmark.begin(), bookmark.end());
    if (text.rfind(magic, 0) != 0) return std::nullopt;
    const auto devEnd = text.find('\n', magic.size());
    const auto inoEnd = devEnd == std::string::npos ? devEnd : text.find('\n', devEnd + 1);
    if (inoEnd == std::string::npos) return std::nullopt;
    Key key;
    try {
        key = {std::stoull(text.substr(magic.size(), devEnd - magic.size())),
               std::stoull(text.substr(devEnd + 1, inoEnd - devEnd - 1))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const fs::path stored = text.substr(inoEnd + 1);
    if (!stored.is_absolute()) return std::nullopt;

    // The item itself, wherever it went while the program ran.
    if (const auto it = open_.find(key); it != open_.end()) {
        struct stat st {};
        char target[PATH_MAX + 1];
        const auto link = "/proc/self/fd/" + std::to_string(it->second.get());
        const auto n = ::readlink(link.c_str(), target, PATH_MAX);
        if (::fstat(it->second.get(), &st) == 0 && st.st_nlink > 0 && n > 0) {
            const fs::path now(std::string(target, std::size_t(n)));
            const auto there = statNoMount(now);
            if (there && there->st_dev == key.first && there->st_ino == key.second) {
                return Resolved{now, now != stored};
            }
        }
    }
    const auto st = statNoMount(stored);
    if (!st) return std::nullopt;
    const bool same = st->st_dev == key.first && st->st_ino == key.second;
    if (same) hold(stored, key);
    return Resolved{stored, !same};
}
