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
    // The same, telling whether the store holds the list now; while another
    // process holds the settings' lock it is kept and written later.
    bool store(const std::vector<std::string>& paths) const;
    // Removes the stored list.
    void clear() const;
};
