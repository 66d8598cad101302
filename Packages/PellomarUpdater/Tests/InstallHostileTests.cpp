// The install on real files, a real squashfs image and real processes, under
// what a machine can do to it: a full disk, a folder the user may not write,
// and the install killed at each of its steps. Every case leaves the bundle's
// contents exactly as they were.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "PellomarUpdater/Core/BundleSwap.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Core/FileList.h"
#include "PellomarUpdater/Core/UpdateInstaller.h"
#include "PellomarUpdater/Core/WorkFolder.h"
#include "PellomarUpdater/Linux/Spawn.h"
#include "PellomarUpdater/Linux/SquashfsImage.h"
#include "PellomarUpdater/Testing/BundleFixture.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;
using Kind = InstallError::Kind;
constexpr const char* releaseURL = "https://updates.pellomar.org/kit/1.121.img";

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes that do not compress, so that the image is as large as its files.
std::string noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = char(random());
    return bytes;
}

std::string describe(const UpdateInstaller::Result& result) {
    if (std::holds_alternative<fs::path>(result)) return "installed";
    if (std::holds_alternative<UpdateInstaller::Cancelled>(result)) return "cancelled";
    const auto& error = std::get<InstallError>(result);
    return "error " + std::to_string(int(error.kind)) + " cause " + std::to_string(int(error.cause));
}

// The running bundle (build 120) in `apps`, and a release of build 121 made
// into a real squashfs image, served by a fake transport.
struct ReleaseFixture {
    TempDir dir;
    fs::path apps;
    fs::path bundle;
    ManifestSigner manifestKey;
    ManifestSigner team;
    FakeHttpTransport transport;
    SquashfsImage image;
    Updater::Release release;
    UpdaterConfig config{"Pellomar Kit",           BundleFixture::bundleID,
                         "Pellomar Kit",           "https://updates.pellomar.org/kit/manifest.json",
                         {"updates.pellomar.org"}, "",
                         BundleFixture::team,      ""};

    // `extra` bytes that do not compress ride in the release; `makeApps` makes the bundle's folder.
    explicit ReleaseFixture(std::size_t extra = 0, const std::function<void(const fs::path&)>& makeApps = {})
        : apps(dir / "Apps"), bundle(apps / "Pellomar Kit") {
        config.publicKeyB64 = manifestKey.publicKeyB64();
        config.teamKeyB64 = team.publicKeyB64();
        fs::create_directories(apps);
        if (makeApps) makeApps(apps);
        BundleFixture::make(bundle, 120);
        const fs::path tree = dir / "release";
        BundleFixture::make(tree / "Pellomar Kit", 121);
        if (extra) BundleFixture::write(tree / "Pellomar Kit/share/pellomar-kit/data.bin", noise(extra));
        BundleFixture::sign(tree / "Pellomar Kit", team);
        const fs::path file = dir / "release.img";
        EXPECT_EQ(
            Spawn::run({"/usr/bin/mksquashfs", tree.string(), file.string(), "-all-root", "-noappend", "-quiet", "-no-progress"}),
            0);
        const std::string body = read(file);
        transport.server[releaseURL] = {200, body};
        release = Updater::Release{"1.121", 121, releaseURL, FileDigest::sha256(file).value(), std::int64_t(body.size()), "", {}};
    }

    // A test that failed may leave an image mounted below its folder.
    ~ReleaseFixture() {
        std::istringstream table(read("/proc/self/mountinfo"));
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 5; ++i) fields >> field;
            if (field.rfind(dir.path().string() + "/", 0) == 0) Spawn::run({"/usr/bin/fusermount3", "-u", "-z", field});
        }
    }

    UpdateInstaller installer() { return UpdateInstaller(Updater(config), bundle, 120, transport, image); }
    std::string bundleState() const { return FileList::make(bundle, "", "").value_or("unreadable"); }
    std::vector<std::string> besideTheBundle() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(apps))
            if (entry.path() != bundle) names.push_back(entry.path().filename().string());
        return names;
    }
    bool mountedBelow(const fs::path& folder) const {
        return read("/proc/self/mountinfo").find(" " + folder.string() + "/") != std::string::npos;
    }
};

bool squashfsTools() {
    return ::access("/usr/bin/mksquashfs", X_OK) == 0 && ::access("/usr/bin/unsquashfs", X_OK) == 0;
}

// Runs `body` in a child process and gives back what it wrote to the pipe and how it ended.
struct Child {
    pid_t pid = -1;
    int output = -1;

    explicit Child(const std::function<void(int)>& body) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            body(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        output = ends[0];
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
    // What the child wrote, up to its end or `seconds`.
    std::string readSome(int seconds) {
        std::string text;
        pollfd ready{output, POLLIN, 0};
        char buffer[256];
        while (::poll(&ready, 1, seconds * 1000) > 0) {
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, std::size_t(got));
            if (text.find('\n') != std::string::npos) break;
        }
        return text;
    }
    void killNow() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

void say(int pipe, const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] auto written = ::write(pipe, line.data(), line.size());
}

TEST(InstallHostile, AFullDiskIsToldAndChangesNothing) {
    if (!squashfsTools()) GTEST_SKIP() << "squashfs-tools are not installed (scripts/setup)";
    if (::geteuid() != 0) GTEST_SKIP() << "a small tmpfs can only be mounted as root";
    // The mount is made in a namespace of this process's own, so nothing outlives the test.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    using Step = UpdateInstaller::Step;
    struct Case {
        const char* name;
        const char* size;                 // of the tmpfs the bundle lives on
        std::size_t extra;                // bytes the release carries beyond the small bundle
        std::optional<Step> lastReached;  // the step the disk filled in
    };
    // The bundle takes about 120 KB. The first release does not fit as a
    // download; the second fits as a download but not once more as a copy.
    const Case cases[] = {{"full while downloading", "size=600k", 1'000'000, std::nullopt},
                          {"full while copying the bundle out of the image", "size=600k", 300'000, Step::stage}};
    for (const auto& c : cases) {
        if (c.extra < 1'000'000 && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            std::cout << c.name << ": skipped, no FUSE here: the image is extracted, and that fills the disk first\n";
            continue;
        }
        ReleaseFixture f(c.extra, [&](const fs::path& apps) {
            ASSERT_EQ(::mount("tmpfs", apps.c_str(), "tmpfs", 0, c.size), 0) << std::strerror(errno);
        });
        const std::string before = f.bundleState();
        auto installer = f.installer();
        std::optional<Step> reached;
        installer.watchSteps([&](Step step) { reached = step; });
        EXPECT_EQ(installer.install(f.release, [](double) {}, {}), UpdateInstaller::Result(InstallError::file(ENOSPC))) << c.name;
        EXPECT_EQ(reached, c.lastReached) << c.name;
        EXPECT_EQ(f.bundleState(), before) << c.name;
        EXPECT_TRUE(f.besideTheBundle().empty()) << c.name;
        EXPECT_FALSE(f.mountedBelow(f.apps)) << c.name;
        ::umount2(f.apps.c_str(), MNT_DETACH);
    }
}

TEST(InstallHostile, AFolderTheUserMayNotWriteIsToldBeforeTheDownload) {
    if (!squashfsTools()) GTEST_SKIP() << "squashfs-tools are not installed (scripts/setup)";
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "there is no user nobody here";
    // The bundle's folder belongs to root and may be read by all; nobody runs the program from it.
    ReleaseFixture f;
    ::chmod(f.dir.path().c_str(), 0755);
    const std::string before = f.bundleState();
    Child child([&](int pipe) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            say(pipe, "could not become nobody");
            return;
        }
        say(pipe, describe(f.installer().install(f.release, [](double) {}, {})));
    });
    EXPECT_EQ(child.readSome(60), describe(InstallError{Kind::notWritable}) + "\n");
    EXPECT_EQ(f.bundleState(), before);
    EXPECT_TRUE(f.besideTheBundle().empty());
}

TEST(InstallHostile, KilledAtEachStepTheOldBuildStaysAndTheNextStartSweeps) {
    if (!squashfsTools()) GTEST_SKIP() << "squashfs-tools are not installed (scripts/setup)";
    struct Case {
        const char* name;
        std::optional<UpdateInstaller::Step> step;  // none: half-way through the download
    };
    using Step = UpdateInstaller::Step;
    const Case cases[] = {{"download", std::nullopt},
                          {"digest", Step::digest},
                          {"copy out of the image", Step::stage},
                          {"file list check", Step::fileList},
                          {"swap", Step::swap}};
    for (const auto& c : cases) {
        ReleaseFixture f(200'000);
        f.transport.pieceSize = 16'384;
        const std::string before = f.bundleState();
        Child child([&](int pipe) {
            auto installer = f.installer();
            auto stop = [pipe] {
                say(pipe, "reached");
                for (;;) ::pause();
            };
            if (!c.step)
                f.transport.during = [stop](std::size_t sent) {
                    if (sent >= 100'000) stop();
                };
            installer.watchSteps([&](Step step) {
                if (c.step && step == *c.step) stop();
            });
            say(pipe, describe(installer.install(f.release, [](double) {}, {})));
        });
        ASSERT_EQ(child.readSome(60), "reached\n") << c.name;
        child.killNow();
        EXPECT_EQ(f.bundleState(), before) << c.name;
        EXPECT_EQ(BundleSwap::bundleBuild(f.bundle), 120) << c.name;
        EXPECT_FALSE(f.besideTheBundle().empty()) << c.name << ": the killed install left its work folder";

        // The next start of the program.
        f.installer().sweepLeftovers();
        EXPECT_TRUE(f.besideTheBundle().empty()) << c.name;
        EXPECT_FALSE(f.mountedBelow(f.apps)) << c.name << ": the image is still mounted";
        EXPECT_EQ(f.bundleState(), before) << c.name;
    }
}

}  // namespace
