// Starts of the program racing each other: the single-instance probe is one
// start each (it sits beside this test program).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Eventually.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, ThreeStartsAtOnceLeaveOneInstanceThatHearsTheOtherTwo) {
    const fs::path probe = siblingProgram("single-instance-probe");
    constexpr int starts = 3;
    for (int round = 0; round < 20; ++round) {
        // Every start waits on one pipe; closing its write end lets them all go at once.
        int barrier[2];
        ASSERT_EQ(::pipe(barrier), 0);
        std::vector<pid_t> pids;
        const std::string expected = std::to_string(starts - 1);
        const std::string barrierFd = std::to_string(barrier[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, barrier[1]);
        for (int i = 0; i < starts; ++i) {
            char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(expected.c_str()),
                            const_cast<char*>(barrierFd.c_str()), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ), 0) << probe;
            pids.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(barrier[0]);
        ::close(barrier[1]);
        int primaries = 0, handedOver = 0;
        for (const pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) ++primaries;
            if (WEXITSTATUS(status) == 3) ++handedOver;
        }
        EXPECT_EQ(primaries, 1) << "round " << round;
        EXPECT_EQ(handedOver, starts - 1) << "round " << round;
    }
}

// Without XDG_RUNTIME_DIR the channel lives in the temporary folder, where any
// user can create names: a folder another user made first is never used.
TEST(SingleInstance, WithoutARuntimeFolderItUsesOnlyAFolderOfItsOwn) {
    TempDir dir;
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const fs::path inTemporary = dir / ("pellomar-kit-" + std::to_string(::getuid()));
    const auto folderOf = [](const SingleInstance& instance) {
        return fs::path(instance.socketPath().toStdString()).parent_path();
    };
    const auto isPrivate = [](const fs::path& folder) {
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
    };

    const SingleInstance fresh("probe");
    EXPECT_EQ(folderOf(fresh).parent_path(), inTemporary);
    EXPECT_TRUE(isPrivate(inTemporary));
    EXPECT_TRUE(isPrivate(folderOf(fresh)));
    fs::remove_all(inTemporary);

    if (::getuid() == 0) {
        // Taken by another user, open to all: the cache folder is used instead.
        fs::create_directory(inTemporary);
        ASSERT_EQ(::chown(inTemporary.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(inTemporary.c_str(), 0777), 0);
        const SingleInstance taken("probe");
        EXPECT_EQ(folderOf(taken).parent_path(), dir / "cache" / "pellomar-kit");
        EXPECT_TRUE(isPrivate(folderOf(taken)));
        EXPECT_TRUE(fs::is_empty(inTemporary));
    }
    // A name taken by a link, or open to others, is not used either.
    fs::remove_all(inTemporary);
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", inTemporary);
    const SingleInstance linked("probe");
    EXPECT_EQ(folderOf(linked).parent_path(), dir / "cache" / "pellomar-kit");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_CACHE_HOME");
    if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// The running instance's socket: open to its user only, and a connection's
// first line reopens when it is "reopen", however it is split over writes;
// anything else, or a connection that ends early, is dropped.
TEST(SingleInstance, TheRunningInstanceReopensOnlyOnAWholeRequestFromItsUser) {
    TempDir dir;
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    int reopened = 0;
    {
        SingleInstance instance("listening");
        ASSERT_FALSE(instance.handOverToRunningInstance());
        instance.onReopenRequest([&] { ++reopened; });
        const std::string path = instance.socketPath().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const auto send = [&](const std::vector<std::string>& pieces) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            for (const std::string& piece : pieces) {
                (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);  // refused once the instance hung up
                QTest::qWait(20);
            }
            ::close(fd);
        };
        for (const auto& ignored : std::vector<std::vector<std::string>>{
                 {"reopen"}, {"reopened\n"}, {"open\n", "reopen\n"}, {std::string(200, 'x') + "reopen\n"}, {}}) {
            send(ignored);
        }
        send({"re", "op", "en\n"});
        ASSERT_EVENTUALLY_EQ(reopened, 1, 2000);
        send({"reopen\nreopen\n"});  // one request a connection
        ASSERT_EVENTUALLY_EQ(reopened, 2, 2000);
        QTest::qWait(100);
        EXPECT_EQ(reopened, 2);
    }
    EXPECT_FALSE(fs::exists(dir / "pellomar-kit" / "listening")) << "the socket outlives its instance";
    if (saved.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
