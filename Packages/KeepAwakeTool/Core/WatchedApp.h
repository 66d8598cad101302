#pragma once
#include <optional>
#include <string>
#include <vector>

// An application the user chose to keep the computer awake for: its desktop
// identifier and the name shown for it. Both fields come from other programs'
// windows and desktop entries, so they are display and matching text only.
struct WatchedApp {
    std::string bundleID;
    std::string name;
    bool operator==(const WatchedApp&) const = default;

    // The stored form: {"bundleID":"…","name":"…"}, or the JSON literal null for none.
    static std::string encode(const std::optional<WatchedApp>& app);
    // Both members must be present and be texts; anything else (null included) gives none.
    static std::optional<WatchedApp> decode(const std::vector<std::uint8_t>& data);
};
