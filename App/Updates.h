#pragma once
#include <charconv>
#include <memory>

#include <QDesktopServices>
#include <QUrl>
#include "PellomarCore/Core/AppInfo.h"

#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Core/UpdaterConfig.h"
#include "PellomarUpdater/Core/WorkFolder.h"
#include "PellomarUpdater/Linux/LoadedHttpTransport.h"
#include "PellomarUpdater/Linux/ShellRelauncher.h"
#include "PellomarUpdater/Linux/SquashfsImage.h"
#include "PellomarUpdater/Linux/SystemVersion.h"
#include "PellomarUpdater/UI/UpdateDialogs.h"
#ifdef PELLOMAR_UPDATE_TEST_SEAM
#include "PellomarUpdater/Linux/UpdateTestSeam.h"
#endif

// How this build checks for updates. The public key is empty until the
// program's signing key exists, so the updater is not configured: a check
// says so, no background checks run and nothing is installed. A release
// build sets the manifest key and the team key (see the README).
namespace Updates {
inline UpdaterConfig config() {
    UpdaterConfig shipped{.productName = "Pellomar Kit",
                          .bundleID = "org.pellomar.Kit",
                          .appName = "Pellomar Kit",
                          .manifestURL = "https://updates.pellomar.org/kit/manifest.json",
                          .allowedHosts = {"updates.pellomar.org"},
                          .publicKeyB64 = "",
                          .teamID = "PELLOMAR01",
                          .teamKeyB64 = "",
                          .website = "pellomar.org"};
#ifdef PELLOMAR_UPDATE_TEST_SEAM
    if (const auto seam = UpdateTestSeam::read()) return seam->applied(shipped);
#endif
    return shipped;
}

// The transport of the checks and the download: the system's certificate
// authorities only. It comes from the network plug-in, loaded on the first
// transfer, so that a start loads no network or TLS library.
inline std::unique_ptr<HttpTransport> transport() {
#ifdef PELLOMAR_UPDATE_TEST_SEAM
    if (const auto seam = UpdateTestSeam::read()) return std::make_unique<LoadedHttpTransport>(seam->authorityFile);
#endif
    return std::make_unique<LoadedHttpTransport>();
}

// What the checks need: the network, the time, and this program's build
// (Info.json's "build", 0 when missing or not a number), version and system.
inline UpdateChecking checking(HttpTransport& transport, const Clock& clock) {
    const AppInfo::Info info = AppInfo::current();
    const std::string buildText = info.build.value_or("");
    std::int64_t build = 0;
    if (auto [end, error] = std::from_chars(buildText.data(), buildText.data() + buildText.size(), build);
        error != std::errc() || end != buildText.data() + buildText.size())
        build = 0;
    return {&transport, &clock, {build, runningSystemVersion()}, info.version.value_or("0.0")};
}

// What installing uses: the windows, the release image, the relaunch, and
// the install of this very bundle (the program folder of Info.json, taken at start-up:
// after a swap the running program's own path leads into the old files).
class Installation {
public:
    Installation(HttpTransport& transport, const UpdateChecking& checking)
        : bundle_(AppInfo::folderOf(AppInfo::infoFile())),
          installer_(Updater(config()), bundle_, checking.program.build, transport, image_) {
        // Leftovers of an install that was killed; a build that cannot update touches nothing.
        if (config().isConfigured()) installer_.sweepLeftovers();
    }

    UpdateInstalling installing(std::function<void()> quit) {
        return {&windows_,
                [this](const Updater::Release& release, const UpdateInstaller::Progress& progress, std::stop_token stop) {
                    return installer_.install(release, progress, stop);
                },
                &relauncher_, [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); },
                std::move(quit)};
    }

private:
    std::filesystem::path bundle_;
    UpdateDialogs windows_;
    SquashfsImage image_;
    ShellRelauncher relauncher_;
    UpdateInstaller installer_;
};
}  // namespace Updates
