#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarUpdater/Core/CodeSignature.h"
#include "PellomarUpdater/Core/FileList.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"

// A small program bundle in a folder of its own, and its signed file list.
namespace BundleFixture {
constexpr const char* bundleID = "org.pellomar.Kit";
constexpr const char* team = "PELLOMAR01";

inline void write(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

// bin/pellomar-kit (a script that writes its build, arguments and environment into $HOME/relaunched),
// lib/ with a versioned library and its link, and share/ with Info.json.
inline void make(const std::filesystem::path& bundle, std::int64_t build, const std::string& identifier = bundleID) {
    std::filesystem::create_directories(bundle);
    write(AppInfo::fileIn(bundle), "{\"identifier\": \"" + identifier + "\", \"build\": \"" + std::to_string(build) +
                                       "\", \"version\": \"1." + std::to_string(build) + "\"}");
    write(bundle / "bin/pellomar-kit",
          "#!/bin/sh\n{ echo " + std::to_string(build) +
              "; env; } > \"$HOME/relaunched.part\"\n"
              "mv \"$HOME/relaunched.part\" \"$HOME/relaunched\"\n",
          0755);
    write(bundle / "lib/libpellomar.so.1", std::string(100'000, 'L') + std::to_string(build));
    std::filesystem::create_symlink("libpellomar.so.1", bundle / "lib/libpellomar.so");
    write(bundle / "share/pellomar-kit/handbook.txt", "handbook of build " + std::to_string(build));
}

// Writes Signature.json: the bundle's list signed by `signer`.
inline void sign(const std::filesystem::path& bundle, const ManifestSigner& signer, const std::string& identifier = bundleID,
                 const std::string& teamID = team) {
    write(bundle / CodeSignature::fileName, signer.envelope(FileList::make(bundle, identifier, teamID).value()));
}
}  // namespace BundleFixture
