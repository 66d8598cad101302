#pragma once
#include <filesystem>
#include <optional>
#include <string>

// File helpers shared by the stores: XDG folders, bounded reads, atomic writes
// and renames that never replace an existing file.
namespace FileSystem {
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dataHome();
// The user's home folder: $HOME, else the user database's entry.
std::filesystem::path homeFolder();

// The contents of a regular file of at most `maxBytes`; none for anything else.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes);
// Writes `content` to a temporary sibling, flushes it and renames it over `path`.
bool writeAtomically(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);
// Renames `from` to `to` only when nothing exists at `to` (never replaces).
// False with errno set when the name is taken or the rename fails.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `path` aside to the first free name of the form <path><suffix>, <path><suffix>-2, ...
std::optional<std::filesystem::path> renameToFreeSibling(const std::filesystem::path& path, const std::string& suffix);
}  // namespace FileSystem
