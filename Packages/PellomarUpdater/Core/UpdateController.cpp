#include "PellomarUpdater/Core/UpdateController.h"

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/Log.h"

namespace {
std::string localized(const char* english) {
    return Bundle::module("PellomarUpdater").localized(english);
}

std::string filled(std::string format, const std::string& value) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}
}  // namespace

UpdateController::UpdateController(UpdaterConfig config, Defaults& standardDefaults, Scheduler& scheduler, Report report)
    : config_(std::move(config)), defaults_(standardDefaults), scheduler_(scheduler), report_(std::move(report)) {
    checksAutomatically_ = defaults_.boolean(autoCheckKey).value_or(true);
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
                    filled(localized("This build of %@ cannot check for updates."), config_.productName));
        return;
    }
    // The manifest check itself belongs to the updater; this build has none to run.
    Log(LogCategory::updater, "org.pellomar.Updater").notice("No update check is built into this program");
}

void UpdateController::backgroundCheck() {
    if (!checksAutomatically_ || isChecking_) return;
    Log(LogCategory::updater, "org.pellomar.Updater").debug("Background update check due");
}
