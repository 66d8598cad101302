#include "PellomarUpdater/Core/UpdateController.h"

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/Log.h"

namespace {
std::string localized(const char* english) {
    return Bundle::module("PellomarUpdater").localized(english);
}

// Fills the "%@" placeholders in order.
std::string filled(std::string format, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}

// The maker's web domain: the shortest allowed host (the others carry a label in front).
std::string makerDomain(const UpdaterConfig& config) {
    std::string domain;
    for (const auto& host : config.allowedHosts)
        if (domain.empty() || host.size() < domain.size()) domain = host;
    return domain;
}
}  // namespace

UpdateController::UpdateController(UpdaterConfig config, Defaults& standardDefaults, Scheduler& scheduler, Report report,
                                   UpdateChecking checking)
    : config_(std::move(config)),
      defaults_(standardDefaults),
      scheduler_(scheduler),
      report_(std::move(report)),
      currentVersion_(std::move(checking.currentVersion)),
      clock_(checking.clock) {
    checksAutomatically_ = defaults_.boolean(autoCheckKey).value_or(true);
    if (checking.transport && checking.clock)
        check_ =
            std::make_unique<UpdateCheck>(Updater(config_), *checking.transport, defaults_, *checking.clock, checking.program);
}

void UpdateController::setChecksAutomatically(bool on) {
    if (on == checksAutomatically_) return;
    checksAutomatically_ = on;
    defaults_.set(autoCheckKey, DefaultsValue(on));
    changed.emit();
}

void UpdateController::startBackgroundChecks() {
    if (!config_.isConfigured() || started_) return;
    started_ = true;
    firstCheck_ = scheduler_.after(firstCheckDelay, [this] { backgroundCheck(); });
    repeating_ = scheduler_.every(checkInterval, [this] { backgroundCheck(); });
}

void UpdateController::checkNow() {
    if (isChecking_) return;
    if (!config_.isConfigured()) {
        if (report_)
            report_(localized("Updates are not set up"),
                    filled(localized("This build of %@ cannot check for updates."), {config_.productName}));
        return;
    }
    run(true);
}

void UpdateController::backgroundCheck() {
    if (!checksAutomatically_ || isChecking_ || !check_) return;
    // Every arrived manifest counts, a rejected one too, so a bad manifest is not fetched again at once.
    if (const auto last = check_->lastCheck(); last && clock_->now() - *last < backgroundSpacing && clock_->now() >= *last)
        return;
    run(false);
}

void UpdateController::run(bool userAsked) {
    if (!check_) {
        Log(LogCategory::updater, "org.pellomar.Updater").notice("No update check is built into this program");
        return;
    }
    isChecking_ = true;
    changed.emit();
    check_->check([this, userAsked](const UpdateCheck::Result& result) {
        isChecking_ = false;
        changed.emit();
        show(result, userAsked);
    });
}

void UpdateController::show(const UpdateCheck::Result& result, bool userAsked) {
    if (!report_) return;
    const auto* decision = std::get_if<Updater::Decision>(&result);
    const auto* release = decision ? std::get_if<Updater::Release>(decision) : nullptr;
    if (release) {
        // Installing is not built yet: the offer only tells what is available.
        report_(filled(localized("A new version of %@ is available"), {config_.productName}),
                filled(localized("%@ %@ is available. You have %@."), {config_.productName, release->version, currentVersion_}));
        return;
    }
    if (!userAsked) return;
    if (!decision) {
        report_(localized("Could not check for updates"),
                localized("The update server could not be reached. Check your connection and try again."));
    } else if (std::holds_alternative<Updater::Rejected>(*decision)) {
        report_(localized("Could not verify the update"),
                filled(localized("The update information did not pass the security checks, so nothing was installed. Try "
                                 "again later, or download %@ from "),
                       {config_.productName}) +
                    makerDomain(config_) + ".");
    } else {
        report_(localized("You are up to date"),
                filled(localized("%@ %@ is the latest version."), {config_.productName, currentVersion_}));
    }
}
