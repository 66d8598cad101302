#pragma once
#include "ShelfTool/Core/Bookmarks.h"
#include "ShelfTool/Core/ShakeDetection.h"

// Stand-ins for a session that offers no bookmarks or no global pointer: the
// shelf then keeps texts and links only, and shaking does nothing.

// Refuses every bookmark: files cannot be parked, texts and links still can.
class NoBookmarks final : public Bookmarks {
public:
    std::optional<Bytes> make(const std::filesystem::path&) override { return std::nullopt; }
    std::optional<Resolved> resolve(const Bytes&) override { return std::nullopt; }
    void release(const Bytes&) override {}
};

// A display without a global pointer: shaking never opens the shelf.
class NoPointer final : public PointerWatcher {
public:
    bool start(Handlers) override { return false; }
    void stop() override {}
    std::uint64_t dragChangeCount() const override { return 0; }
    ScreenPoint location() const override { return {}; }
    double uptime() const override { return 0; }
};
