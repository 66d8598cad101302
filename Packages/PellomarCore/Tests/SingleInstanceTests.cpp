// Starts of the program racing each other: the single-instance probe is one
// start each (it sits beside this test program).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// A connection to the socket at `path`; -1 when none could be made.
int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// Starts the single-instance probe: `args` after the program's name.
ChildProcess startProbe(std::vector<std::string> args) {
    args.insert(args.begin(), siblingProgram("single-instance-probe"));
    return ChildProcess(args);
}

// The processor time `pid` has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Hundreds of clients that connect and never write, against an instance that
// may hold 200 descriptors: it neither spins nor stops serving, and a later
// start still reaches it.
TEST(SingleInstance, StalledClientsNeitherSpinTheInstanceNorKeepOthersOut) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    ChildProcess instance = startProbe({"1", "-1", "200"});  // no barrier to wait on
    ASSERT_TRUE(instance.started());
    const std::string path = (dir / "pellomar-kit" / "probe").string();
    int first = -1;
    for (int i = 0; i < 250 && first < 0; ++i) {
        first = connectTo(path);
        if (first < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(first, 0) << "the instance never listened";
    std::vector<int> stalled{first};
    for (int i = 0; i < 400; ++i)
        if (const int fd = connectTo(path); fd >= 0) stalled.push_back(fd);
    EXPECT_EQ(stalled.size(), 401u);

    const long before = cpuTicks(instance.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long spent = cpuTicks(instance.pid()) - before;
    EXPECT_LT(spent, ::sysconf(_SC_CLK_TCK) / 5) << "processor time in a second of stalled clients, in ticks";

    ChildProcess later = startProbe({"0", "-1"});
    ASSERT_TRUE(later.started());
    EXPECT_EQ(later.wait(std::chrono::seconds(8)), 3) << "the later start did not hand over";
    EXPECT_EQ(instance.wait(std::chrono::seconds(8)), 0) << "the instance did not hear the later start";
    for (const int fd : stalled) ::close(fd);
}

// A client that connects and stalls is cut off after a while; one that writes
// a request meanwhile is served.
TEST(SingleInstance, AStalledClientIsCutOff) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    int reopened = 0;
    SingleInstance instance("cut");
    ASSERT_FALSE(instance.handOverToRunningInstance());
    instance.onReopenRequest([&] { ++reopened; });
    const std::string path = instance.socketPath().toStdString();
    const int stalled = connectTo(path);
    ASSERT_GE(stalled, 0);
    ASSERT_EQ(::send(stalled, "re", 2, MSG_NOSIGNAL), 2);
    const int good = connectTo(path);
    ASSERT_EQ(::send(good, "reopen\n", 7, MSG_NOSIGNAL), 7);
    ASSERT_EVENTUALLY_EQ(reopened, 1, 2000);
    char byte;
    const auto hungUp = [&] { return ::recv(stalled, &byte, 1, MSG_DONTWAIT) == 0; };
    ASSERT_EVENTUALLY(hungUp(), 5000);
    EXPECT_EQ(reopened, 1);
    ::close(stalled);
    ::close(good);
}

// Links in the runtime folder lead nowhere: a link at the folder's name is
// neither followed nor changed (its target keeps its mode), a dangling one at
// the lock's name is not the lock, and either way one start is the instance
// and the next hands over to it.
TEST(SingleInstance, LinksAtTheFolderOrTheLockLeaveOneInstance) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "runtime").string());
    const ScopedEnv temporary("TMPDIR", dir.path().string());
    const ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    fs::create_directory(dir / "runtime");
    fs::create_directory(dir / "shared");
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0755), 0);

    fs::create_directory_symlink(dir / "shared", dir / "runtime" / "pellomar-kit");
    {
        SingleInstance first("linked");
        SingleInstance second("linked");
        EXPECT_FALSE(first.handOverToRunningInstance());
        EXPECT_TRUE(second.handOverToRunningInstance()) << "two instances";
        struct stat st {};
        ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "the link's target was changed";
        EXPECT_TRUE(fs::is_empty(dir / "shared"));
        EXPECT_EQ(fs::path(first.socketPath().toStdString()).parent_path().parent_path(),
                  dir / ("pellomar-kit-" + std::to_string(::getuid())));
    }

    fs::remove(dir / "runtime" / "pellomar-kit");
    fs::create_directory(dir / "runtime" / "pellomar-kit");
    fs::create_symlink(dir / "nowhere", dir / "runtime" / "pellomar-kit" / "dangling.lock");
    {
        SingleInstance first("dangling");
        SingleInstance second("dangling");
        EXPECT_FALSE(first.handOverToRunningInstance());
        EXPECT_TRUE(second.handOverToRunningInstance()) << "two instances";
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
        EXPECT_EQ(first.socketPath().toStdString(), (dir / "runtime" / "pellomar-kit" / "dangling").string());
    }
}

TEST(SingleInstance, ThreeStartsAtOnceLeaveOneInstanceThatHearsTheOtherTwo) {
    const fs::path probe = siblingProgram("single-instance-probe");
    constexpr int starts = 3;
    for (int round = 0; round < 20; ++round) {
        // Every start waits on one pipe; closing its write end lets them all go at once.
        int barrier[2];
        ASSERT_EQ(::pipe(barrier), 0);
        const std::string expected = std::to_string(starts - 1);
        const std::string barrierFd = std::to_string(barrier[0]);
        std::vector<ChildProcess> probes;
        for (int i = 0; i < starts; ++i) {
            probes.emplace_back(std::vector<std::string>{probe, expected, barrierFd},
                                ChildProcess::Files{.closed = {barrier[1]}});
            ASSERT_TRUE(probes.back().started()) << probe;
        }
        ::close(barrier[0]);
        ::close(barrier[1]);
        int primaries = 0, handedOver = 0;
        for (ChildProcess& start : probes) {
            const int code = start.wait();
            ASSERT_GE(code, 0);
            if (code == 0) ++primaries;
            if (code == 3) ++handedOver;
        }
        EXPECT_EQ(primaries, 1) << "round " << round;
        EXPECT_EQ(handedOver, starts - 1) << "round " << round;
    }
}

// Without XDG_RUNTIME_DIR the channel lives in the temporary folder, where any
// user can create names: a folder another user made first is never used.
TEST(SingleInstance, WithoutARuntimeFolderItUsesOnlyAFolderOfItsOwn) {
    TempDir dir;
    const ScopedEnv env{
        {"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", dir.path().string()}, {"XDG_CACHE_HOME", (dir / "cache").string()}};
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
}

// The running instance's socket: open to its user only, and a connection's
// first line reopens when it is "reopen", however it is split over writes;
// anything else, or a connection that ends early, is dropped.
TEST(SingleInstance, TheRunningInstanceReopensOnlyOnAWholeRequestFromItsUser) {
    TempDir dir;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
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
}

}  // namespace
