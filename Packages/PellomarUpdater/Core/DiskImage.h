#pragma once
#include <filesystem>
#include <optional>

// A release image opened read-only. attach() makes its contents visible in a
// private folder inside `workFolder` and gives that folder, or none when the
// image cannot be opened; detach() undoes it (mounted or extracted), ignoring
// failures. Called on the install's worker thread.
class DiskImage {
public:
    virtual ~DiskImage() = default;
    virtual std::optional<std::filesystem::path> attach(const std::filesystem::path& image,
                                                        const std::filesystem::path& workFolder) = 0;
    virtual void detach(const std::filesystem::path& mountPoint) = 0;
};
