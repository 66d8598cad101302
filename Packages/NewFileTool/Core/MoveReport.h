#pragma once
#include <filesystem>
#include <vector>

// What became of each item of a paste. Every source lands in exactly one list,
// in the order of the sources: `moved` holds the new locations (for a merged
// folder, the destination folder that received its contents); the other three
// hold the sources exactly as they were passed.
struct MoveReport {
    // Items that now lie in the destination, at these paths.
    std::vector<std::filesystem::path> moved;
    // Sources that already lay directly in the destination; left alone.
    std::vector<std::filesystem::path> unchanged;
    // Sources that no longer exist.
    std::vector<std::filesystem::path> missing;
    // Sources that were not moved: the destination or a folder holding it, a
    // move the file system refused, a merge that did not complete.
    std::vector<std::filesystem::path> failed;

    bool operator==(const MoveReport&) const = default;
};
