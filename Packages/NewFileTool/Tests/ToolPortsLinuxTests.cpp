#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>

#include <chrono>
#include <fstream>
#include <thread>

#include "NewFileTool/Linux/DesktopTerminalLauncher.h"
#include "NewFileTool/Linux/FileBookmarks.h"
#include "NewFileTool/Linux/FreedesktopFileManager.h"
#include "NewFileTool/Linux/QtFileClipboard.h"

namespace {

namespace fs = std::filesystem;

// Named after the PID so that test processes running side by side never share a directory. The
// constructor first removes leftovers from an earlier run with the same PID, and the destructor
// removes everything the test left.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("newfile-ports-" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(ToolPortsLinux, AddressesCarryThePathsBytesBothWays) {
    // Mixes a space, the URI-reserved characters #, % and ?, two bytes that are not valid UTF-8
    // and a non-ASCII letter, so that each must be percent-encoded byte by byte.
    const fs::path odd = "/home/u/a b/#%?\xff\xfe/é";
    const std::string uri = QtFileClipboard::uri(odd);
    // rfind(..., 0) == 0 checks only that the URI starts with this encoding, so text after the
    // path is still allowed.
    EXPECT_EQ(uri.rfind("file:///home/u/a%20b/%23%25%3F%FF%FE/%C3%A9", 0), 0u);
    // Decoding the URI must give back the very same bytes, invalid ones included.
    EXPECT_EQ(FreedesktopFileManager::localPath(QString::fromStdString(uri)), odd.string());
    EXPECT_EQ(FreedesktopFileManager::localPath(QStringLiteral("file://localhost/srv/x")), "/srv/x");
    // Other schemes and an encoded NUL byte must give no path at all, rather than a wrong one.
    for (const auto& other : {"recent:///", "trash:///", "x-nautilus-search://0/", "sftp://host/home", "file:///a%00b"}) {
        EXPECT_FALSE(FreedesktopFileManager::localPath(QString::fromLatin1(other))) << other;
    }
}

// The stand-in terminal writes its working directory and arguments, so any
// folder name (spaces, quotes, $, ;, newlines, a leading dash) is seen to
// arrive exactly, and never as an argument.
TEST(ToolPortsLinux, TheTerminalStartsInExactlyTheFolderWithNoArguments) {
    TempDir dir;
    const fs::path script = dir.path / "stand-in-terminal";
    const fs::path out = dir.path / "seen";
    // The script writes to a .tmp file and then renames it, so the poll below never reads half an
    // output. pwd -P resolves symlinks, matching fs::canonical below, and $# is the argument
    // count, which must be 0.
    std::ofstream(script) << "#!/bin/sh\npwd -P > \"" << out.string() << ".tmp\"; echo \"$#\" >> \"" << out.string()
                          << ".tmp\"; mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    ::chmod(script.c_str(), 0755);
    // A leading dash, a command substitution, both kinds of quote and a newline. Any shell
    // evaluation of the name would create "pwned" or change the directory the script sees.
    const fs::path folder = dir.path / "-e sh; $(touch pwned) 'q' \"d\"\nline";
    fs::create_directories(folder);
    DesktopTerminalLauncher launcher({script.string()}, false);
    ASSERT_TRUE(launcher.isAvailable());
    ASSERT_TRUE(launcher.open(folder));
    // Waits up to 500 × 10 ms = 5 s for the script's output to appear.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, fs::canonical(folder).string() + "\n0\n");
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    // A terminal command that does not exist reports itself as unavailable.
    EXPECT_FALSE(DesktopTerminalLauncher({"no-such-terminal-here"}, false).isAvailable());

    // Once it has ended, the main loop collects it: no child is left, not even a zombie.
    auto noChildLeft = [] {
        siginfo_t info{};
        // WNOWAIT only looks and reaps nothing, so the check cannot collect the child itself.
        // ECHILD means no child remains, whether running or a zombie.
        return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Runs the Qt event loop in waits of up to 50 ms, for at most 10 s, so that the launcher's
    // collection of the child on the main loop can happen.
    while (!noChildLeft() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(noChildLeft());
}

TEST(ToolPortsLinux, BookmarksResolveStaleAndTellAnAbsentFolderFromBrokenData) {
    TempDir dir;
    const fs::path folder = dir.path / "granted";
    fs::create_directories(folder);
    FileBookmarks bookmarks;
    const auto data = bookmarks.create(folder);
    ASSERT_TRUE(data);
    auto resolution = bookmarks.resolve(*data);
    ASSERT_TRUE(resolution.resolved);
    EXPECT_EQ(resolution.resolved->folder, folder);
    EXPECT_FALSE(resolution.resolved->isStale);
    EXPECT_TRUE(bookmarks.startAccess(folder));

    // Once the folder is gone, the result is unavailable, not invalid.
    fs::remove(folder);
    resolution = bookmarks.resolve(*data);
    EXPECT_FALSE(resolution.resolved);
    EXPECT_EQ(resolution.failure, FolderBookmarks::Failure::unavailable);

    fs::create_directories(dir.path / "other");
    // A new folder at the old path resolves again.
    fs::create_directories(folder);  // another folder at the same path
    fs::remove(dir.path / "other");
    resolution = bookmarks.resolve(*data);
    ASSERT_TRUE(resolution.resolved);

    const std::string junk = "{\"path\":3}";
    // Well-formed JSON whose path has the wrong type counts as invalid. A relative path is refused
    // when the bookmark is made.
    EXPECT_EQ(bookmarks.resolve(FolderBookmarks::Data(junk.begin(), junk.end())).failure, FolderBookmarks::Failure::invalid);
    EXPECT_FALSE(bookmarks.create("relative"));
}

}  // namespace
