#pragma once
// Another process holding a settings suite's lock, as a writer of another
// program (or a stopped one) does: the defaults tests' writer program
// (`defaults-writer <suite> --hold <ms>`), built beside the test program. It
// takes the lock as a writer does and keeps it until release(), letting go
// for a moment only every `hold`.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PellomarCore/Testing/TestSupport.h"

class SettingsLockHolder {
public:
    explicit SettingsLockHolder(const std::filesystem::path& suite, std::chrono::milliseconds hold = std::chrono::minutes(5)) {
        int output[2], input[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        if (::pipe2(input, O_CLOEXEC) != 0) {
            ::close(output[0]);
            ::close(output[1]);
            return;
        }
        child_.emplace(
            std::vector<std::string>{siblingProgram("defaults-writer"), suite.string(), "--hold", std::to_string(hold.count())},
            ChildFiles{.input = input[0], .output = output[1]});
        ::close(output[1]);
        ::close(input[0]);
        output_ = output[0];
        input_ = input[1];
        holding_ = child_->started() && readLine() == "started";
    }
    ~SettingsLockHolder() {
        release();
        if (output_ >= 0) ::close(output_);
    }
    SettingsLockHolder(const SettingsLockHolder&) = delete;
    SettingsLockHolder& operator=(const SettingsLockHolder&) = delete;

    // Whether it took the lock.
    bool holding() const { return holding_; }
    // Lets go of the lock at once and waits until the process has ended; true
    // when it held the lock and ended well.
    bool release() {
        if (input_ < 0) return false;
        ::close(input_);
        input_ = -1;
        const std::string summary = readLine();  // "held <n> times"
        return child_->wait() == 0 && summary.rfind("held ", 0) == 0;
    }

private:
    std::string readLine() const {
        std::string line;
        for (char c; ::read(output_, &c, 1) == 1 && c != '\n';) line += c;
        return line;
    }

    std::optional<ChildProcess> child_;
    int output_ = -1;
    int input_ = -1;
    bool holding_ = false;
};
