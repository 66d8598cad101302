#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// Makes and resolves the shelf's bookmarks: opaque bytes that lead back to a
// file or folder. Nothing but the implementation looks inside them. Resolving
// never asks the user and never mounts anything; it reports a bookmark as stale
// when the item it finds is no longer the one the bytes describe exactly (it
// was moved, renamed or replaced), so that the caller can make a fresh one.
// Whatever an implementation keeps to follow an item is given back by
// release(): the store calls it when the item leaves the shelf.
class Bookmarks {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Resolved {
        std::filesystem::path path;
        bool isStale = false;
    };

    virtual ~Bookmarks() = default;
    virtual std::optional<Bytes> make(const std::filesystem::path& path) = 0;
    virtual std::optional<Resolved> resolve(const Bytes& bookmark) = 0;
    // No item of the shelf is made from `bookmark` any longer.
    virtual void release(const Bytes& bookmark) = 0;
};
