#pragma once
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"

// The paths the user last cut in the file manager, kept under "cut.paths" in
// the application group's shared defaults, so the extension (which reads it to
// offer the paste entries) and the program (which writes and consumes it) see
// the same list.
struct CutList {
    static constexpr const char* key = "cut.paths";

    Defaults& defaults;

    // The stored paths; empty when the value is absent or not a list of texts.
    std::vector<std::string> paths() const;
    bool hasItems() const { return !paths().empty(); }
    // Replaces the stored list.
    void set(const std::vector<std::string>& paths) const;
    // The same, telling what became of the list: stored; waiting while another
    // process holds the settings' lock (kept in memory and written later, so
    // lost should the process end first); or refused, when the store cannot
    // hold it (the settings file cannot be read or written, or is not one of
    // this user's) and nothing changed.
    Defaults::Outcome store(const std::vector<std::string>& paths) const;
    // Removes the stored list.
    void clear() const;
};
