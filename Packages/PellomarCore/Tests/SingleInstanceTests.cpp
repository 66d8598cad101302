// Starts of the program racing each other: the single-instance probe is one
// start each (it sits beside this test program).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PellomarCore/Testing/TestSupport.h"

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

}  // namespace
