#include "NewFileTool/Core/ExtensionCheck.h"

#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/Core/RequestChannel.h"

namespace {}  // namespace

ExtensionCheck::ExtensionCheck(CrossProcessNotifier& notifier, FinderExtensionSettings& settings, FinderRestarter& restarter,
                               Scheduler& scheduler)
    : notifier_(notifier), settings_(settings), restarter_(restarter), scheduler_(scheduler) {
    connection_ = notifier_.connectionChanged.connect([this] { connectionChanged(); });
}

// Timers and the pong listener are members: destroying the check cancels them.
ExtensionCheck::~ExtensionCheck() = default;

const char* ExtensionCheck::caseName(Result result) {
    switch (result) {
        case Result::checking:
            return "checking";
        case Result::working:
            return "working";
        case Result::off:
            return "off";
        case Result::notResponding:
            return "notResponding";
        case Result::fileManagerNotRunning:
            return "fileManagerNotRunning";
        case Result::disconnected:
            return "disconnected";
    }
    return "";
}

void ExtensionCheck::setResult(Result result) {
    if (result_ == result) return;
    result_ = result;
    changed.emit();
}

void ExtensionCheck::run() {
    if (running_) return;
    running_ = true;
    setResult(Result::checking);
    step_ = scheduler_.after(Scheduler::Duration{0}, [this] { check(); });
}

void ExtensionCheck::check() {
    if (!settings_.isExtensionEnabled()) {
        setResult(Result::off);
        log_.info("Extension check: %s", caseName(result_));
        running_ = false;
        return;
    }
    // Nothing can answer over a channel that is down, or from a file manager that is not running.
    if (!notifier_.isConnected()) {
        setResult(Result::disconnected);
        log_.info("Extension check: %s", caseName(result_));
        running_ = false;
        return;
    }
    std::weak_ptr<int> generation = generation_;
    const int current = *generation_;
    restarter_.isRunning([this, generation, current](bool running) {
        if (auto g = generation.lock(); !g || *g != current) return;
        if (running) return ping();
        if (retriesLeft_ > 0) {
            --retriesLeft_;
            step_ = scheduler_.after(pongTimeout, [this] { check(); });
            return;
        }
        setResult(Result::fileManagerNotRunning);
        log_.info("Extension check: %s", caseName(result_));
        running_ = false;
    });
}

void ExtensionCheck::ping() {
    // Listen before ringing, so that no answer can be missed; the deadline is set
    // before the ping too, in case the answer comes while the ping is posted.
    waiting_ = true;
    pongListener_ = std::make_unique<CrossProcessListener>(notifier_, RequestChannel::pong, [this] {
        if (waiting_) finish(true);
    });
    deadline_ = scheduler_.after(pongTimeout, [this] {
        if (!waiting_) return;
        if (retriesLeft_ > 0) {
            // Still loading after a restart: ping again, and tell nothing yet.
            --retriesLeft_;
            waiting_ = false;
            pongListener_->stop();
            scheduler_.post([listener = std::shared_ptr<CrossProcessListener>(std::move(pongListener_))] {});
            step_ = scheduler_.after(Scheduler::Duration{0}, [this] { check(); });
            return;
        }
        finish(false);
    });
    RequestChannel::ring(RequestChannel::ping, notifier_);
}

void ExtensionCheck::cancel() {
    ++*generation_;
    step_.reset();
    deadline_.reset();
    if (pongListener_) {
        pongListener_->stop();
        scheduler_.post([listener = std::shared_ptr<CrossProcessListener>(std::move(pongListener_))] {});
    }
    waiting_ = false;
    running_ = false;
    retriesLeft_ = 0;
}

void ExtensionCheck::connectionChanged() {
    // The loss shows at once; once connected again, a fresh check tells the state.
    if (notifier_.isConnected()) {
        cancel();
        run();
    } else if (settings_.isExtensionEnabled()) {
        cancel();
        setResult(Result::disconnected);
        log_.info("Extension check: %s", caseName(result_));
    }
}

void ExtensionCheck::finish(bool answered) {
    waiting_ = false;
    // Later pongs are not listened for; the listener is stopped here and released
    // after this delivery has returned.
    pongListener_->stop();
    scheduler_.post([listener = std::shared_ptr<CrossProcessListener>(std::move(pongListener_))] {});
    deadline_.reset();
    retriesLeft_ = 0;
    setResult(answered ? Result::working : Result::notResponding);
    log_.info("Extension check: %s", caseName(result_));
    running_ = false;
}

void ExtensionCheck::restartFinder() {
    restartCheck_.reset();
    // The quit alone may take seconds: the check waits from the restart's end,
    // when the new file manager is starting, not from the click.
    std::weak_ptr<int> alive = generation_;
    restarter_.restart([this, alive](bool restarted) {
        if (!alive.lock()) return;
        if (!restarted) log_.error("Could not restart the file manager");
        restartCheck_ = scheduler_.after(restartDelay, [this, restarted] {
            // A check under way asked the file manager that was quitting: it
            // gives way to one that allows the new one time to load the extension.
            cancel();
            retriesLeft_ = restarted ? restartRetries : 0;
            run();
        });
    });
}

void ExtensionCheck::openExtensionSettings() {
    settings_.showExtensionManagementInterface();
}

std::string ExtensionCheck::statusText() const {
    switch (result_) {
        case Result::checking:
            return NewFileTexts::localized("Checking the file manager extension…");
        case Result::working:
            return NewFileTexts::localized("File manager extension active");
        case Result::off:
            return NewFileTexts::localized("File manager extension is off");
        case Result::notResponding:
            return NewFileTexts::localized("File manager extension does not respond");
        case Result::fileManagerNotRunning:
            return NewFileTexts::localized("Files is not running");
        case Result::disconnected:
            return NewFileTexts::localized("Files cannot reach Pellomar Kit: no session bus");
    }
    return {};
}

// The steps the user takes are those of the Linux desktop: the module is
// installed into Nautilus's extension folder, and Files is restarted by us.
std::optional<std::string> ExtensionCheck::explanation() const {
    switch (result_) {
        case Result::off:
            return NewFileTexts::localized(
                "Install the Pellomar Kit module for Files: as administrator, link libpellomar-kit-files.so from "
                "Pellomar Kit's lib folder into the Nautilus extension folder (nautilus/extensions-4 in the system's "
                "library folder), as scripts/install-nautilus-module does, then restart Files. Until then New file "
                "does not appear in Files.");
        case Result::notResponding:
            return NewFileTexts::localized(
                "The module is installed, but Files did not load it. Restarting Files usually solves this; "
                "open Files windows close and have to be opened again.");
        case Result::fileManagerNotRunning:
            return NewFileTexts::localized(
                "Pellomar Kit: New file is in the right-click menu of Files windows. Open Files to use it; its module "
                "is checked again then.");
        case Result::disconnected:
            return NewFileTexts::localized(
                "Files hands New file requests to Pellomar Kit over the desktop's session bus, which has gone away. "
                "Pellomar Kit connects again by itself as soon as a session bus is back.");
        case Result::checking:
        case Result::working:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> ExtensionCheck::fixButtonTitle() const {
    switch (result_) {
        case Result::off:
            return NewFileTexts::localized("Show the module");
        case Result::notResponding:
            return NewFileTexts::localized("Restart Files");
        case Result::fileManagerNotRunning:
            return NewFileTexts::localized("Open Files");
        case Result::checking:
        case Result::working:
        case Result::disconnected:
            break;
    }
    return std::nullopt;
}

void ExtensionCheck::fix() {
    if (result_ == Result::off)
        openExtensionSettings();
    else if (result_ == Result::notResponding || result_ == Result::fileManagerNotRunning)
        restartFinder();
}
