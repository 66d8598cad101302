#pragma once
#include <memory>
#include <optional>
#include <string>

#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/FinderExtensionSettings.h"
#include "PellomarCore/Core/FinderRestarter.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// The program's observable answer to whether the file-manager extension is on
// and answering. A check asks the system whether the extension is enabled; if it
// is, whether the notification channel to the file manager is connected and the
// file manager is running; if so, it rings the ping and waits 1.5 seconds for
// the extension's pong. It also offers the ways out (show where the extension
// is turned on; start or restart the file manager and check again) and the
// texts the New file tool shows. The loss of the channel shows at once; when
// it is back, a check starts. Lives on the main thread.
class ExtensionCheck {
public:
    // fileManagerNotRunning: the extension is on, but the file manager is not
    // running, so there is nothing to answer. disconnected: the channel between
    // the file manager and the program is down (on Linux: no session bus).
    enum class Result { checking, working, off, notResponding, fileManagerNotRunning, disconnected };

    // How long a check waits for the pong.
    static constexpr Scheduler::Duration pongTimeout{1500};
    // How long after a restart of the file manager has ended (the new one is
    // starting) the next check starts.
    static constexpr Scheduler::Duration restartDelay{3000};
    // A file manager just started may need longer to load the extension: the
    // check after a restart that succeeded pings up to this many more times
    // (or waits as long for the file manager to run) before it tells a failure.
    static constexpr int restartRetries = 4;

    ExtensionCheck(CrossProcessNotifier& notifier, FinderExtensionSettings& settings, FinderRestarter& restarter,
                   Scheduler& scheduler);
    ~ExtensionCheck();
    ExtensionCheck(const ExtensionCheck&) = delete;
    ExtensionCheck& operator=(const ExtensionCheck&) = delete;

    Result result() const { return result_; }
    // Emitted when result() changes (not when it is set to the same value).
    Signal<> changed;
    // A check is under way.
    bool isRunning() const { return running_; }

    // Starts a check unless one is under way; returns at once.
    void run();
    // Restarts the file manager (starts it when it is not running) and checks
    // again three seconds after the restart has ended.
    void restartFinder();
    // Shows the user where the extension is turned on; the result stays.
    void openExtensionSettings();

    // Texts for the current result, in the New file module's language.
    std::string statusText() const;
    std::optional<std::string> explanation() const;
    // The title of the button that fixes the current result, if any: for off it
    // calls openExtensionSettings, for notResponding and fileManagerNotRunning
    // restartFinder.
    std::optional<std::string> fixButtonTitle() const;
    // Does what fixButtonTitle() offers; nothing when it offers nothing.
    void fix();

    // The result's case name as the log shows it ("notResponding").
    static const char* caseName(Result result);

private:
    void check();
    void ping();
    void finish(bool answered);
    void cancel();
    void connectionChanged();
    void setResult(Result result);

    CrossProcessNotifier& notifier_;
    FinderExtensionSettings& settings_;
    FinderRestarter& restarter_;
    Scheduler& scheduler_;
    Log log_{LogCategory::newFile};
    Result result_ = Result::checking;
    bool running_ = false;
    bool waiting_ = false;
    std::unique_ptr<CrossProcessListener> pongListener_;
    Scheduler::Timer step_;
    Scheduler::Timer deadline_;
    Scheduler::Timer restartCheck_;
    Subscription connection_;
    int retriesLeft_ = 0;
    // Answers handed back after the check is gone, or after its check was
    // cancelled, are dropped.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
