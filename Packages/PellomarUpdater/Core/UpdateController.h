#pragma once
#include <functional>
#include <memory>
#include <string>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarUpdater/Core/UpdateCheck.h"
#include "PellomarUpdater/Core/UpdaterConfig.h"

// What the checks need besides the configuration: the way to the network,
// the time, and the running program's build, version and system version.
struct UpdateChecking {
    HttpTransport* transport = nullptr;
    const Clock* clock = nullptr;
    UpdateCheck::RunningProgram program;
    std::string currentVersion = "0.0";
};

// The program's one update controller: background checks on a timer and the
// check the user asks for. With a configuration that has no public key it
// starts no timer and a check only says that updates are not set up.
// Checks run over the given transport; without one, a configured build only
// logs that no check is built in. Made while the application delegate is
// built; main thread only.
class UpdateController {
public:
    static constexpr const char* autoCheckKey = "update.autoCheck";
    static constexpr Scheduler::Duration firstCheckDelay = std::chrono::seconds(5);
    static constexpr Scheduler::Duration checkInterval = std::chrono::hours(6);
    // A background check runs only this long after the last manifest arrived.
    static constexpr std::chrono::hours backgroundSpacing{24};

    // Shows a simple alert: a title and a text, one OK button.
    using Report = std::function<void(const std::string& title, const std::string& text)>;

    UpdateController(UpdaterConfig config, Defaults& standardDefaults, Scheduler& scheduler, Report report,
                     UpdateChecking checking = {});

    const UpdaterConfig& config() const { return config_; }
    // Read from "update.autoCheck"; true when absent or not a Boolean.
    bool checksAutomatically() const { return checksAutomatically_; }
    void setChecksAutomatically(bool on);
    bool isChecking() const { return isChecking_; }

    // Once, when launching has finished: a check 5 s later, then every 6 hours.
    void startBackgroundChecks();
    // A check the user asked for; its result is shown.
    void checkNow();

    Signal<> changed;

private:
    void backgroundCheck();
    void run(bool userAsked);
    void show(const UpdateCheck::Result& result, bool userAsked);

    UpdaterConfig config_;
    Defaults& defaults_;
    Scheduler& scheduler_;
    Report report_;
    std::string currentVersion_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<UpdateCheck> check_;
    bool checksAutomatically_ = true;
    bool isChecking_ = false;
    bool started_ = false;
    Scheduler::Timer firstCheck_;
    Scheduler::Timer repeating_;
};
