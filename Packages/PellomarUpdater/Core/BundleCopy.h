#pragma once
#include <filesystem>

// Copies a bundle out of a release image into the work folder, never
// following a link: folders, regular files (with their permission bits, less
// setuid and setgid) and links as links. An item of any other kind stops the
// copy as refused: a bundle never holds devices, FIFOs or sockets.
namespace BundleCopy {
struct Result {
    bool refused = false;  // an item that has no place in a bundle
    int errorNumber = 0;   // the failed file step's errno; 0 with refused false: copied
    bool ok() const { return !refused && errorNumber == 0; }
};
Result copy(const std::filesystem::path& source, const std::filesystem::path& destination);
}  // namespace BundleCopy
