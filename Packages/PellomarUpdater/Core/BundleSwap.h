#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "PellomarUpdater/Core/InstallError.h"

// Reading a bundle's Info.json, and putting a staged bundle in the running
// one's place. The swap checks first that the bundle on disk is still the
// build and identifier that were launched, and that its folder may be
// changed; then it exchanges the two folders in one atomic rename, so at every
// moment either the old or the new bundle is complete at the bundle's path.
// The old bundle ends up at the staged path, for its work folder to remove.
namespace BundleSwap {
// The bundle's build number (Info.json's "build") as a decimal integer; -1
// when missing or not an integer.
std::int64_t bundleBuild(const std::filesystem::path& bundle);
// Whether this process may rename `bundle` within its parent folder.
bool isReplaceable(const std::filesystem::path& bundle);

struct Swapped {};
std::variant<Swapped, InstallError> swap(const std::filesystem::path& bundle, const std::filesystem::path& staged,
                                         std::int64_t expectedBuild, const std::string& bundleID);
}  // namespace BundleSwap
