#pragma once
// A program a test starts beside itself, with this process's environment,
// that is killed and reaped if the test ends before it does.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// Descriptors a child gets as its standard input and output (-1: this
// process's own), and descriptors it must not inherit.
struct ChildFiles {
    int input = -1;
    int output = -1;
    std::vector<int> closed;
};

class ChildProcess {
public:
    using Files = ChildFiles;

    // Starts argv[0] with the arguments after it; started() says whether it did.
    explicit ChildProcess(std::vector<std::string> argv, const Files& files = {}) {
        if (argv.empty()) return;
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (files.input >= 0) ::posix_spawn_file_actions_adddup2(&actions, files.input, STDIN_FILENO);
        if (files.output >= 0) ::posix_spawn_file_actions_adddup2(&actions, files.output, STDOUT_FILENO);
        for (const int fd : files.closed) ::posix_spawn_file_actions_addclose(&actions, fd);
        if (::posix_spawn(&pid_, args.front(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (pid_ <= 0 || exit_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), exit_(other.exit_) {}
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // How the child ended: its exit code, or -1 when a signal ended it (or it
    // was never started); none while it still runs.
    std::optional<int> poll() {
        if (!exit_ && pid_ > 0) {
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_)
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else if (got < 0)
                exit_ = -1;
        }
        return pid_ > 0 ? exit_ : std::optional<int>(-1);
    }

    // Waits for the child to end, however long it takes; as poll() says.
    int wait() {
        if (!exit_ && pid_ > 0) {
            int status = 0;
            exit_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return pid_ > 0 ? *exit_ : -1;
    }

    // Waits at most `timeout` for the child to end, running `meanwhile`
    // between looks (or sleeping a little when there is none); none when it
    // still runs then.
    std::optional<int> wait(std::chrono::milliseconds timeout, const std::function<void()>& meanwhile = {}) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto ended = poll()) return ended;
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            if (meanwhile)
                meanwhile();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
};
