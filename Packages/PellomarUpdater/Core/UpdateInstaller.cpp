/*
 * Downloads, checks and swaps in one release on the calling worker thread. The bundle's folder is
 * tested first, then the image is downloaded into a fresh work folder beside the bundle under a
 * byte ceiling and an address guard, its SHA-256 is compared, and it is attached there. The app
 * named in the configuration is copied out, its signature, build and identifier are tested, and it
 * is swapped in. Each failure returns an InstallError, a stop returns Cancelled, and success
 * returns the bundle path.
 */
#include "PellomarUpdater/Core/UpdateInstaller.h"

#include <algorithm>
#include <cctype>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarUpdater/Core/BundleCopy.h"
#include "PellomarUpdater/Core/BundleSwap.h"
#include "PellomarUpdater/Core/CodeSignature.h"
#include "PellomarUpdater/Core/DownloadFile.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Core/WorkFolder.h"

namespace {
// Detaches an attached image on every exit.
struct Attached {
    DiskImage& image;
    std::filesystem::path mountPoint;
    ~Attached() { image.detach(mountPoint); }
};
}  // namespace

UpdateInstaller::UpdateInstaller(Updater updater, std::filesystem::path bundle, std::int64_t currentBuild,
                                 HttpTransport& transport, DiskImage& image)
    : updater_(std::move(updater)),
      bundle_(std::move(bundle)),
      currentBuild_(currentBuild),
      transport_(transport),
      image_(image) {}

// Images are attached on folders inside a work folder (see install), so each real subdirectory of
// a leftover is detached; symlinks are skipped and an iteration error ends the loop quietly.
void UpdateInstaller::sweepLeftovers() const {
    // An image may still be mounted on a folder in a leftover: it cannot be removed before it is detached.
    WorkFolder::sweep(bundle_.parent_path(), [this](const std::filesystem::path& work) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(work, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error)) image_.detach(it->path());
    });
}

UpdateInstaller::Result UpdateInstaller::install(const Updater::Release& release, const Progress& progress,
                                                 std::stop_token stop) const {
    using Kind = InstallError::Kind;
    const UpdaterConfig& config = updater_.config();
    // Tells the watcher of a step only when one was set.
    auto reached = [this](Step step) {
        if (watcher_) watcher_(step);
    };
    // A folder that cannot be changed is told before a long download, and again at the swap.
    if (!BundleSwap::isReplaceable(bundle_)) return InstallError{Kind::notWritable};
    auto work = WorkFolder::make(bundle_.parent_path());
    if (!work) return InstallError::file(errno);

    // Allows 1024 bytes over the announced size, capped by the updater's limit: a size of
    // 10,000,000 gives a ceiling of 10,001,024.
    const std::int64_t ceiling = std::min<std::int64_t>(release.size + 1024, Updater::maxDownloadBytes);
    const auto imagePath = work->path() / imageName;
    DownloadFile file(ceiling, release.size, progress);
    if (!file.create(imagePath)) {
        const FileCause cause = fileCause(file.errorNumber());
        return cause == FileCause::other ? InstallError{Kind::download} : InstallError{Kind::file, cause};
    }
    HttpRequest request{release.url, config.productName + " Updater", timeout};
    request.stallWindow = std::chrono::minutes(1);
    request.minimumBytes = minimumBytesPerMinute;
    // The guard holds its own copy of the updater, and each address it is asked about must pass
    // isAllowed.
    TransferGuard guard(std::size_t(ceiling), [updater = updater_](const auto& url) { return updater.isAllowed(url); });
    bool written = true;
    const auto status = transport_.download(
        request, std::move(guard), [&](std::string_view piece) { return written = file.append(piece); }, stop);
    // Tested before the status, so a stopped download reads as Cancelled rather than as a failed
    // download.
    if (stop.stop_requested()) return Cancelled{};
    // finish runs only after a complete 200 body; a write failure without an errno counts as a
    // download error, not a file error.
    if (!written || (status && *status == 200 && !file.finish())) {
        const FileCause cause = file.errorNumber() == 0 ? FileCause::other : fileCause(file.errorNumber());
        return cause == FileCause::other ? InstallError{Kind::download} : InstallError{Kind::file, cause};
    }
    if (!status || *status != 200) return InstallError{Kind::download};

    reached(Step::digest);
    std::string expected = release.sha256;
    // Lower-cased here as decide does, so the comparison does not depend on the case the caller
    // passes.
    std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto digest = FileDigest::sha256(imagePath);
    if (!digest || !FileDigest::constantTimeEquals(*digest, expected)) return InstallError{Kind::checksum};
    if (stop.stop_requested()) return Cancelled{};

    const auto mountPoint = image_.attach(imagePath, work->path());
    if (!mountPoint) return InstallError{Kind::mount};
    // Made right after the attach, so every later return, failures and success alike, detaches the
    // image.
    Attached attached{image_, *mountPoint};
    const auto source = *mountPoint / config.appName;
    std::error_code error;
    // symlink_status counts a symlink as present; an error gives a status that does not exist,
    // hence noApp.
    if (!std::filesystem::exists(std::filesystem::symlink_status(source, error))) return InstallError{Kind::noApp};
    const auto staged = work->path() / config.appName;
    reached(Step::stage);
    // A copy the copier refused counts as a signature failure, other failures carry their errno.
    if (const auto copied = BundleCopy::copy(source, staged); !copied.ok())
        return copied.refused ? InstallError{Kind::signature} : InstallError::file(copied.errorNumber);
    reached(Step::fileList);
    if (!CodeSignature::verify(staged, config.teamKeyB64, config.bundleID, config.teamID) ||
        BundleSwap::bundleBuild(staged) != release.build ||
        AppInfo::read(AppInfo::fileIn(staged)).identifier.value_or("") != config.bundleID)
        return InstallError{Kind::signature};

    if (stop.stop_requested()) return Cancelled{};
    reached(Step::swap);
    // The swap checks the bundle on disk against the launched build and identifier again before
    // replacing it.
    auto swapped = BundleSwap::swap(bundle_, staged, currentBuild_, config.bundleID);
    if (auto* failure = std::get_if<InstallError>(&swapped)) return *failure;
    return bundle_;
}
