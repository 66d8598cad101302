#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>

#include "PellomarUpdater/Core/DiskImage.h"
#include "PellomarUpdater/Core/HttpTransport.h"
#include "PellomarUpdater/Core/InstallError.h"
#include "PellomarUpdater/Core/Updater.h"

// Replaces the running bundle with the one in a release's image, only after
// every test has passed: the download within its ceiling and matching the
// signed digest, the image opened, the bundle named `appName` in it, its
// signed file list verified under the team key with the expected identifier
// and build, and the bundle on disk still the one that was launched, in a
// folder that may be changed. Everything happens in a private work folder
// beside the bundle, removed on every exit; an opened image is always
// detached. After any failure the running bundle is exactly as it was.
// Blocking: runs on a worker thread. Stopping takes effect while the body
// arrives, after the digest test and at the start of the swap; from then on
// the install runs to its end.
class UpdateInstaller {
public:
    static constexpr const char* imageName = "update.img";
    static constexpr std::chrono::seconds timeout{60};
    // A download slower than this many bytes in a minute is given up.
    static constexpr std::size_t minimumBytesPerMinute = 64 * 1024;

    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Result = std::variant<std::filesystem::path, InstallError, Cancelled>;
    using Progress = std::function<void(double)>;

    // The steps after the download, in order.
    enum class Step { digest, stage, fileList, swap };

    UpdateInstaller(Updater updater, std::filesystem::path bundle, std::int64_t currentBuild, HttpTransport& transport,
                    DiskImage& image);

    Result install(const Updater::Release& release, const Progress& progress, std::stop_token stop) const;
    // Removes what an install that was killed left beside the bundle: its
    // work folders, after detaching an image still attached in one.
    void sweepLeftovers() const;
    // Told as each step begins, on the install's thread (tests stop an install there).
    void watchSteps(std::function<void(Step)> watcher) { watcher_ = std::move(watcher); }

private:
    Updater updater_;
    std::filesystem::path bundle_;
    std::int64_t currentBuild_;
    HttpTransport& transport_;
    DiskImage& image_;
    std::function<void(Step)> watcher_;
};
