#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ShelfTool/Core/Bookmarks.h"
#include "ShelfTool/Core/ShakeDetection.h"

// Bookmarks that hold the path itself. A test moves a file behind the store's
// back with `moved` (the bookmark then resolves to the new place and is stale),
// refuses bookmarks for some paths, or makes some stop resolving. Keys: the
// normal form of the path held, and of the places moved to it.
class FakeBookmarks final : public Bookmarks {
public:
    std::set<std::filesystem::path> refused;                       // make() fails for these
    std::set<std::filesystem::path> unresolved;                    // resolve() fails for these
    std::map<std::filesystem::path, std::filesystem::path> moved;  // old place -> new place
    int made = 0;
    int resolved = 0;                             // calls of resolve()
    std::vector<std::filesystem::path> released;  // in the order release() was called

    std::optional<Bytes> make(const std::filesystem::path& path) override {
        if (refused.count(path)) return std::nullopt;
        ++made;
        const auto text = path.string();
        return Bytes(text.begin(), text.end());
    }
    std::optional<Resolved> resolve(const Bytes& bookmark) override {
        ++resolved;
        const std::filesystem::path path(std::string(bookmark.begin(), bookmark.end()));
        if (unresolved.count(path)) return std::nullopt;
        if (const auto it = moved.find(path); it != moved.end()) return Resolved{it->second, true};
        return Resolved{path, false};
    }
    void release(const Bytes& bookmark) override { released.emplace_back(std::string(bookmark.begin(), bookmark.end())); }
    std::optional<Keys> keys(const Bytes& bookmark) const override {
        return Keys{key(std::string(bookmark.begin(), bookmark.end()))};
    }
    std::optional<Keys> keysOf(const std::filesystem::path& path) const override {
        Keys found{key(path)};
        for (const auto& [from, to] : moved) {
            if (key(to) == key(path)) found.push_back(key(from));
        }
        return found;
    }

private:
    static std::string key(const std::filesystem::path& path) {
        auto text = path.lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    }
};

// The global pointer, driven by the test.
class FakePointerWatcher final : public PointerWatcher {
public:
    bool available = true;
    bool started = false;
    int starts = 0;
    Handlers handlers;
    std::uint64_t dragCount = 0;
    ScreenPoint where;
    double now = 0;

    bool start(Handlers h) override {
        if (!available) return false;
        handlers = std::move(h);
        started = true;
        ++starts;
        return true;
    }
    void stop() override {
        started = false;
        handlers = {};
    }
    std::uint64_t dragChangeCount() const override { return dragCount; }
    ScreenPoint location() const override { return where; }
    double uptime() const override { return now; }

    void press() {
        if (started && handlers.leftDown) handlers.leftDown();
    }
    void dragTo(double x, double t) {
        where = {x, where.y};
        now = t;
        if (started && handlers.leftDragged) handlers.leftDragged();
    }
};
