#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "NewFileTool/Core/MoveReport.h"
#include "NewFileTool/Core/MoveSteps.h"

// Carries out a paste: moves items into a folder, plainly or merging folders
// into same-named plain folders, and never overwrites anything: every item
// takes a free name. A move across file systems copies the item under a hidden
// name, checks the copy, and only then gives it its name and removes the
// source, so an item is always whole at its source or at its destination.
// Stateless and blocking; callable from any thread. Nothing is thrown or
// logged: every problem ends up in the report.
namespace FileMover {
// "Paste here": same-named items are placed beside existing ones.
MoveReport move(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                const MoveSteps& steps = MoveSteps::system());
// "Paste and merge": a source folder whose name is taken by a plain folder is
// merged into it, level by level; everything else is placed as by move().
MoveReport merge(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                 const MoveSteps& steps = MoveSteps::system());
// The path in `folder` under the first free form of `name`: the name itself,
// then "<base> 2.<ext>" up to "<base> 9999.<ext>", then "<base> <UUID>.<ext>".
std::filesystem::path freeURL(const std::string& name, const std::filesystem::path& folder);

// The common body of move() and merge().
MoveReport place(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination, bool merging,
                 const MoveSteps& steps);
// Moves the contents of `source` into `destination`, recursively for folders
// present on both sides; true when `source` ended empty and was removed.
bool mergeContents(const std::filesystem::path& source, const std::filesystem::path& destination, const MoveSteps& steps);
// A directory that is not a symbolic link. (Linux file managers show every
// directory as a folder, so no directory is a package.)
bool isPlainFolder(const std::filesystem::path& path);
// Moves one item to `to`, which must be free: a rename, or across file
// systems a checked copy followed by removing the source.
bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to, const MoveSteps& steps);
}  // namespace FileMover
