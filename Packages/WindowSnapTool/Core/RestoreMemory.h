#pragma once
#include <map>
#include <optional>

#include "PellomarCore/Core/Rect.h"

// The frame each window had before the first of a run of snaps (screen
// coordinates), so a restore can put it back. The first frame stays until a
// restore uses it; a window that no longer exists is forgotten by its owner.
template <typename Key>
struct RestoreMemory {
    std::map<Key, Rect> saved;

    std::optional<Rect> frame(const Key& key) const {
        auto it = saved.find(key);
        if (it == saved.end()) return std::nullopt;
        return it->second;
    }
    // Keeps `frame` only when nothing is remembered for the key yet.
    void remember(const Key& key, const Rect& frame) { saved.emplace(key, frame); }
    void forget(const Key& key) { saved.erase(key); }
};
