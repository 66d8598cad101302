#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarUpdater/Core/Relauncher.h"
#include "PellomarUpdater/Core/UpdateCheck.h"
#include "PellomarUpdater/Core/UpdateInstaller.h"
#include "PellomarUpdater/Core/UpdateWindows.h"
#include "PellomarUpdater/Core/UpdaterConfig.h"

// What the checks need besides the configuration: the way to the network,
// the time, and the running program's build, version and system version.
struct UpdateChecking {
    HttpTransport* transport = nullptr;
    const Clock* clock = nullptr;
    UpdateCheck::RunningProgram program;
    std::string currentVersion = "0.0";
};

// What installing needs: the windows, the install itself (run on a worker
// thread), the relaunch of the installed bundle, the desktop's opening of an
// address, and the program's normal way to quit.
struct UpdateInstalling {
    using Install =
        std::function<UpdateInstaller::Result(const Updater::Release&, const UpdateInstaller::Progress&, std::stop_token)>;
    UpdateWindows* windows = nullptr;
    Install install;
    Relauncher* relauncher = nullptr;
    std::function<void(const std::string& url)> openURL;
    std::function<void()> quit;
};

// The program's one update controller: background checks on a timer and the
// check the user asks for, the offer of a newer release, its install behind a
// progress window on a worker thread, and the restart. With a configuration
// that has no public key it starts no timer and a check only says that updates are not set up. Checks run over the
// given transport; without one, a configured build only logs that no check
// is built in. Made while the application delegate is built; main thread only.
class UpdateController {
public:
    static constexpr const char* autoCheckKey = "update.autoCheck";
    static constexpr const char* skippedBuildKey = "update.skippedBuild";
    static constexpr std::size_t notesShown = 600;
    static constexpr Scheduler::Duration firstCheckDelay = std::chrono::seconds(5);
    static constexpr Scheduler::Duration checkInterval = std::chrono::hours(6);
    // A background check runs only this long after the last manifest arrived.
    static constexpr std::chrono::hours backgroundSpacing{24};

    // Shows a simple alert: a title and a text, one OK button.
    using Report = std::function<void(const std::string& title, const std::string& text)>;

    UpdateController(UpdaterConfig config, Defaults& standardDefaults, Scheduler& scheduler, Report report,
                     UpdateChecking checking = {}, UpdateInstalling installing = {});
    ~UpdateController();

    const UpdaterConfig& config() const { return config_; }
    // Whether this build can check at all (it has the manifest key).
    bool canCheck() const { return config_.isConfigured(); }
    // Read from "update.autoCheck"; true when absent or not a Boolean.
    bool checksAutomatically() const { return checksAutomatically_; }
    void setChecksAutomatically(bool on);
    bool isChecking() const { return isChecking_; }
    bool isInstalling() const { return busy_; }
    // The release the last check found, shown or not.
    const std::optional<Updater::Release>& available() const { return available_; }

    // Once, when launching has finished: a check 5 s later, then every 6 hours.
    void startBackgroundChecks();
    // A check the user asked for; its result is shown, once. A background
    // check under way becomes this check.
    void checkNow();

    // The message of an install error, in the user's language.
    std::string message(const InstallError& error) const;

    Signal<> changed;

private:
    void backgroundCheck();
    void run(bool userAsked);
    void reportNotSetUp();
    void show(const UpdateCheck::Result& result, bool userAsked);
    void prompt(const Updater::Release& release, bool manual);
    void beginInstall(const Updater::Release& release);
    void finished(const UpdateInstaller::Result& result, const Updater::Release& release);

    UpdaterConfig config_;
    Defaults& defaults_;
    Scheduler& scheduler_;
    Report report_;
    UpdateInstalling installing_;
    std::string currentVersion_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<UpdateCheck> check_;
    bool checksAutomatically_ = true;
    bool isChecking_ = false;
    bool userAsked_ = false;  // whether the check under way shows its outcome
    bool started_ = false;
    bool busy_ = false;
    bool prompting_ = false;
    std::optional<Updater::Release> available_;
    Scheduler::Timer firstCheck_;
    Scheduler::Timer repeating_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::jthread worker_;  // the install under way; joined before the controller goes
};
