#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// SHA-256 of files, read in 1 MiB pieces, as 64 lower-case hexadecimal digits.
namespace FileDigest {
constexpr std::size_t pieceSize = 1'048'576;

// The digest of what can be read from the open descriptor; none on a read error.
std::optional<std::string> sha256(int fd);
// The digest of the regular file at `path` (a link is not followed); none when it cannot be opened or read.
std::optional<std::string> sha256(const std::filesystem::path& path);
// Whether two texts hold the same bytes, looking at every byte whatever the first difference.
bool constantTimeEquals(std::string_view a, std::string_view b);
}  // namespace FileDigest
