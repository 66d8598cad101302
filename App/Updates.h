#pragma once
#include <charconv>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Core/UpdaterConfig.h"
#include "PellomarUpdater/Linux/QtHttpTransport.h"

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

// What the checks need: the network, the time, and this program's build
// ("CFBundleVersion", 0 when missing or not a number), version and system.
inline UpdateChecking checking(HttpTransport& transport, const Clock& clock) {
    const std::string buildText = AppInfo::text("CFBundleVersion").value_or("");
    std::int64_t build = 0;
    if (auto [end, error] = std::from_chars(buildText.data(), buildText.data() + buildText.size(), build);
        error != std::errc() || end != buildText.data() + buildText.size())
        build = 0;
    return {&transport, &clock, {build, runningSystemVersion()}, AppInfo::text("CFBundleShortVersionString").value_or("0.0")};
}
}  // namespace Updates
