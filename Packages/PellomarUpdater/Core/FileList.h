#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The list of a bundle's items that the release tooling signs (the payload
// that CodeSignature checks): every item below the bundle but the signature
// file itself, in path order, as compact JSON. None when the tree cannot be
// read or holds an item that has no place in a bundle (see CodeSignature).
namespace FileList {
std::optional<std::string> make(const std::filesystem::path& bundle, const std::string& identifier, const std::string& team);
}  // namespace FileList
