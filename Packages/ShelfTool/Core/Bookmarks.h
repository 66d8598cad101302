#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Makes and resolves the shelf's bookmarks: opaque bytes that lead back to a
// file or folder. Nothing but the implementation looks inside them. Resolving
// never asks the user and never mounts anything; it reports a bookmark as stale
// when the item it finds is no longer the one the bytes describe exactly (it
// was moved, renamed or replaced), so that the caller can make a fresh one.
// Whatever an implementation keeps to follow an item is given back by
// release(): the store calls it when the item leaves the shelf.
//
// Keys let the store find the items that may resolve to a path without
// resolving every item: a bookmark that resolves to `path` shares at least one
// key with keysOf(path) (a key may also be shared by bookmarks that do not
// resolve there: the store resolves the ones it finds). Keys are only
// compared. An implementation without keys answers none, and the store then
// resolves every item.
class Bookmarks {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Keys = std::vector<std::string>;
    struct Resolved {
        std::filesystem::path path;
        bool isStale = false;
    };

    virtual ~Bookmarks() = default;
    virtual std::optional<Bytes> make(const std::filesystem::path& path) = 0;
    virtual std::optional<Resolved> resolve(const Bytes& bookmark) = 0;
    // No item of the shelf is made from `bookmark` any longer.
    virtual void release(const Bytes& bookmark) = 0;
    // The keys of a bookmark; empty when it can never resolve. Called on the
    // store's writer too (it indexes what it reads): it reads the bytes only.
    virtual std::optional<Keys> keys(const Bytes&) const { return std::nullopt; }
    // The keys of the bookmarks that may resolve to `path`.
    virtual std::optional<Keys> keysOf(const std::filesystem::path&) const { return std::nullopt; }
};
