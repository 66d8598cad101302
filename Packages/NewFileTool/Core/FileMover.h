#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "NewFileTool/Core/MoveReport.h"
#include "NewFileTool/Core/MoveSteps.h"

// Carries out a paste: moves items into a folder, plainly or merging folders
// into same-named plain folders, and never overwrites anything: every item
// takes a free name. A move across file systems first checks that the source
// can be removed, copies the item under a short hidden name (keeping holes,
// extended attributes and hard links within the item), checks the copy, and
// only then gives it its name and takes the source away, so an item is always
// whole and in sight at its source, its destination or both.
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
std::filesystem::path freePath(const std::string& name, const std::filesystem::path& folder);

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
// Removes what moves that stopped part-way (killed, crashed, power lost) left
// in `folder` under the mover's own hidden names, when older than `age`: a
// copy that never got its name, or a source taken out of view after its copy
// got its name. Every paste does this first for the folders it touches.
void removeLeftovers(const std::filesystem::path& folder, std::chrono::seconds age);
}  // namespace FileMover
