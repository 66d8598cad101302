/*
 * Hashes a file by opening it without following a final link, and compares two digests without
 * stopping at the first differing byte.
 */
#include "PellomarUpdater/Core/FileDigest.h"

#include <fcntl.h>
#include <unistd.h>

#include "PellomarCore/Core/FileSystem.h"

std::optional<std::string> FileDigest::sha256(const std::filesystem::path& path) {
    FileSystem::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    return sha256(fd.get());
}

bool FileDigest::constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // OR-ing each byte pair's XOR keeps any difference without branching on it.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}
