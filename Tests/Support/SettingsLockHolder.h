#pragma once
// Another process holding a settings suite's lock, as a writer of another
// program (or a stopped one) does: the defaults tests' writer program
// (`defaults-writer <suite> --hold <ms> --once`), built beside the test
// program. It takes the lock as a writer does and keeps it until release(), or
// for `holdFor` when given, and then ends. Before it lets go it may store
// values of its own over the suite, as a writer under the lock does.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PellomarCore/Core/SuiteCodec.h"
#include "PellomarCore/Testing/TestSupport.h"

class SettingsLockHolder {
public:
    using Values = std::map<std::string, DefaultsValue>;

    explicit SettingsLockHolder(const std::filesystem::path& suite,
                                std::optional<std::chrono::milliseconds> holdFor = std::nullopt,
                                const std::optional<Values>& stores = std::nullopt) {
        std::vector<std::string> argv{siblingProgram("defaults-writer"), suite.string(), "--hold",
                                      std::to_string(holdFor.value_or(std::chrono::minutes(5)).count()), "--once"};
        if (stores) {
            const auto text = SuiteCodec::encode(*stores);
            if (!text) return;
            argv.insert(argv.end(), {"--store", *text});
        }
        int output[2], input[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        if (::pipe2(input, O_CLOEXEC) != 0) {
            ::close(output[0]);
            ::close(output[1]);
            return;
        }
        child_.emplace(std::move(argv), ChildFiles{.input = input[0], .output = output[1]});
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
    // Lets go of the lock at once (after storing its values) and waits until
    // the process has ended; true when it held the lock and ended well.
    bool release() {
        if (input_ < 0) return false;
        ::close(input_);
        input_ = -1;
        return ended();
    }
    // Waits until the process lets go of itself, once `holdFor` is up; true
    // when it held the lock and ended well.
    bool waitUntilReleased() {
        if (input_ < 0) return false;
        const bool well = ended();
        ::close(input_);
        input_ = -1;
        return well;
    }

private:
    bool ended() {
        const std::string summary = readLine();  // "held <n> times"
        return child_->wait() == 0 && summary.rfind("held ", 0) == 0;
    }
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
