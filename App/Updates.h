#pragma once
#include "PellomarUpdater/Core/UpdaterConfig.h"

// How this build checks for updates. The public key is empty until the
// program's signing key exists, so the updater is not configured: a check
// says so and no background checks run.
namespace Updates {
inline UpdaterConfig config() {
    return UpdaterConfig{.productName = "Pellomar Kit",
                         .bundleID = "org.pellomar.Kit",
                         .appName = "Pellomar Kit",
                         .manifestURL = "https://updates.pellomar.org/kit/manifest.json",
                         .allowedHosts = {"updates.pellomar.org"},
                         .publicKeyB64 = "",
                         .teamID = "PELLOMAR01"};
}
}  // namespace Updates
