#pragma once
#include <string>

#include "PellomarUpdater/Core/DiskImage.h"

// Release images in squashfs form. attach() mounts the image read-only in user
// space with squashfuse on "<work>/image"; where that is not possible (no
// FUSE, as in many containers) it extracts the image there with unsquashfs
// instead. detach() unmounts, or removes the extracted tree.
class SquashfsImage final : public DiskImage {
public:
    struct Tools {
        std::string squashfuse = "/usr/bin/squashfuse";
        std::string unmount = "/usr/bin/fusermount3";
        std::string unsquashfs = "/usr/bin/unsquashfs";
    };
    SquashfsImage() = default;
    explicit SquashfsImage(Tools tools) : tools_(std::move(tools)) {}

    std::optional<std::filesystem::path> attach(const std::filesystem::path& image,
                                                const std::filesystem::path& workFolder) override;
    void detach(const std::filesystem::path& mountPoint) override;

private:
    Tools tools_;
};
