/*
 * Tests the two Linux install adapters on real files and real processes. SquashfsImage attaches an
 * image that mksquashfs packs from a fixture bundle, either by a FUSE mount or, when the
 * squashfuse path it is given is missing, by extraction. Its detach, and any failed attach, must
 * leave nothing behind. ShellRelauncher must start the bundle's script only after the calling
 * process has ended. It must keep DISPLAY, not pass on a variable set just before, and treat a
 * hostile bundle path as data.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "PellomarUpdater/Linux/ShellRelauncher.h"
#include "PellomarUpdater/Linux/Spawn.h"
#include "PellomarUpdater/Linux/SquashfsImage.h"
#include "PellomarUpdater/Testing/BundleFixture.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In mountinfo the mount point is a field between spaces, so the spaces on both sides match the
// whole path and not a prefix of a longer one.
bool mounted(const fs::path& path) {
    return read("/proc/self/mountinfo").find(" " + path.string() + " ") != std::string::npos;
}

// Waits for `path` to exist, up to a deadline.
bool appears(const fs::path& path) {
    // The marker is polled every 20 ms for up to 20 s. The fixture script writes relaunched.part
    // and then renames it, so once the file exists its contents are whole.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(path);
}

// Packs a build-121 bundle under tree/ into update.img, with every file owned by root. `work` is
// the empty folder that attach works in.
struct ImageFixture {
    TempDir dir;
    fs::path image = dir / "update.img";
    fs::path work = dir / "work";
    ImageFixture() {
        BundleFixture::make(dir / "tree/Pellomar Kit", 121);
        fs::create_directories(work);
        EXPECT_EQ(Spawn::run({"/usr/bin/mksquashfs", (dir / "tree").string(), image.string(), "-all-root", "-noappend", "-quiet",
                              "-no-progress"}),
                  0);
    }
};

TEST(SquashfsImage, OpensReadOnlyAndIsAlwaysUndone) {
    if (::access("/usr/bin/mksquashfs", X_OK) != 0) GTEST_SKIP() << "squashfs-tools are not installed (scripts/setup)";
    struct Case {
        const char* name;
        SquashfsImage::Tools tools;
    };
    // The second case points squashfuse at a path that does not exist, which sends attach to
    // unsquashfs extraction.
    const Case cases[] = {
        {"mounted with squashfuse", {}},
        {"extracted where FUSE is missing", {"/nonexistent/squashfuse", "/usr/bin/fusermount3", "/usr/bin/unsquashfs"}}};
    for (const auto& c : cases) {
        ImageFixture f;
        SquashfsImage image(c.tools);
        const auto top = image.attach(f.image, f.work);
        ASSERT_TRUE(top) << c.name;
        EXPECT_EQ(read(*top / "Pellomar Kit/share/pellomar-kit/handbook.txt"), "handbook of build 121") << c.name;
        EXPECT_TRUE(fs::is_symlink(*top / "Pellomar Kit/lib/libpellomar.so")) << c.name;
        // The mount and read-only checks run only in the FUSE case, and only where /dev/fuse can
        // be opened for reading and writing.
        if (std::string(c.name) == "mounted with squashfuse" && ::access("/dev/fuse", R_OK | W_OK) == 0) {
            EXPECT_TRUE(mounted(*top)) << c.name;
            std::ofstream(*top / "Pellomar Kit/new") << "x";
            // The write fails without an error, so only the missing file shows that the mount is
            // read-only.
            EXPECT_FALSE(fs::exists(*top / "Pellomar Kit/new")) << "read-only";
        }
        image.detach(*top);
        EXPECT_FALSE(mounted(*top)) << c.name;
        EXPECT_FALSE(fs::exists(*top)) << c.name;
    }
    // A file that is not an image must make attach answer nullopt and leave the work folder empty.
    ImageFixture f;
    BundleFixture::write(f.image, "not an image at all");
    SquashfsImage image;
    EXPECT_EQ(image.attach(f.image, f.work), std::nullopt);
    EXPECT_TRUE(fs::is_empty(f.work)) << "nothing left of a failed attach";
}

TEST(ShellRelauncher, StartsTheBundleOnceThisProcessHasEnded) {
    TempDir dir;
    // Quotes, a dollar and blanks in the path reach the script as data only.
    const fs::path bundle = dir / "Pellomar Kit $(touch pwned) \"q\" 'x'";
    BundleFixture::make(bundle, 121);
    // The relaunch runs in a forked child so that the test can watch it from outside. HOME points
    // the script's marker into dir.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("DISPLAY", ":97", 1);
        ::setenv("PELLOMAR_NOT_PASSED", "1", 1);
        // The child exits 0 only if relaunch started and, 300 ms later, the marker still does not
        // exist. That proves the script waited for the child to end.
        const bool started = ShellRelauncher().relaunch(bundle);
        ::usleep(300'000);  // still alive a while: the script must wait
        ::_exit(started && !fs::exists(dir / "relaunched") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "started, and waited for the process to end";
    ASSERT_TRUE(appears(dir / "relaunched"));
    const std::string marker = read(dir / "relaunched");
    // The script echoes the build number first, so the marker must begin with "121\n".
    EXPECT_EQ(marker.substr(0, 4), "121\n");
    EXPECT_NE(marker.find("DISPLAY=:97"), std::string::npos) << "the desktop session is kept";
    EXPECT_EQ(marker.find("PELLOMAR_NOT_PASSED"), std::string::npos);
    // Both dir and the current directory are checked, since the $(touch pwned) in the path could
    // run in either.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
