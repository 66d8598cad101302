/*
 * Drives the updater for the program's interface. Scheduled and user-started checks go through one
 * UpdateCheck. A release that is found is offered in the update windows, or only reported when
 * there are none. An accepted offer runs the install function on a worker thread, which posts its
 * progress and result back through the scheduler. busy_, prompting_ and isChecking_ keep these
 * steps from overlapping. The alive_ flag, cleared in the destructor, lets late callbacks return
 * without touching the controller. State changes are announced through changed.
 */
#include "PellomarUpdater/Core/UpdateController.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Utf8.h"
#include "PellomarUpdater/Core/UpdaterTexts.h"

using UpdaterTexts::localized;

namespace {
// Fills the "%@" placeholders in order.
std::string filled(std::string format, std::initializer_list<std::string> values) {
    // Each search resumes after the inserted value, so a value holding "%@" is not filled again.
    // Surplus values are dropped and surplus placeholders stay: filled("%@ %@", {"A"}) gives "A
    // %@".
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}

// The user's languages, most preferred first, as gettext reads them.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            // LANGUAGE is colon-separated; empty entries are skipped, so "de::fr" gives "de" then
            // "fr".
            const auto colon = rest.find(':');
            if (colon != 0) languages.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // After that list, the first of LC_ALL, LC_MESSAGES and LANG that is set is added as the last
    // choice.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            languages.emplace_back(value);
            break;
        }
    return languages;
}

// The first `count` characters of `text`, never cutting one in half; invalid bytes end it.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        // at is a byte offset advanced by whole sequences, so the substring ends on a character
        // boundary.
        const std::size_t length = Utf8::sequenceAt(text, at);
        if (length == 0) break;
        at += length;
    }
    return text.substr(0, at);
}
}  // namespace

UpdateController::UpdateController(UpdaterConfig config, Defaults& standardDefaults, Scheduler& scheduler, Report report,
                                   UpdateChecking checking, UpdateInstalling installing)
    : config_(std::move(config)),
      defaults_(standardDefaults),
      scheduler_(scheduler),
      report_(std::move(report)),
      installing_(std::move(installing)),
      currentVersion_(std::move(checking.currentVersion)),
      clock_(checking.clock) {
    // Automatic checks are on when the setting was never stored.
    checksAutomatically_ = defaults_.boolean(autoCheckKey).value_or(true);
    UpdateCheck::logRefusedManifestAddress(config_);
    // Without both a transport and a clock no UpdateCheck is made; run() then only logs and
    // background checks do nothing.
    if (checking.transport && checking.clock)
        check_ =
            std::make_unique<UpdateCheck>(Updater(config_), *checking.transport, defaults_, *checking.clock, checking.program);
}

UpdateController::~UpdateController() {
    *alive_ = false;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void UpdateController::setChecksAutomatically(bool on) {
    // An unchanged value neither writes the default nor emits changed.
    if (on == checksAutomatically_) return;
    checksAutomatically_ = on;
    defaults_.set(autoCheckKey, DefaultsValue(on));
    changed.emit();
}

void UpdateController::startBackgroundChecks() {
    // Later calls do nothing. The first check runs after firstCheckDelay and then every
    // checkInterval, each passing backgroundCheck's own tests.
    if (!config_.isConfigured() || started_) return;
    started_ = true;
    firstCheck_ = scheduler_.after(firstCheckDelay, [this] { backgroundCheck(); });
    repeating_ = scheduler_.every(checkInterval, [this] { backgroundCheck(); });
}

void UpdateController::checkNow() {
    if (busy_) return;
    // A background check under way is taken over: its outcome is shown as this one's.
    if (isChecking_) {
        // The running check's callback in run() reads userAsked_, so its result is then shown as
        // one the user asked for.
        userAsked_ = true;
        return;
    }
    if (!config_.isConfigured()) {
        reportNotSetUp();
        return;
    }
    run(true);
}

void UpdateController::reportNotSetUp() {
    if (report_)
        report_(localized("Updates are not set up"),
                filled(localized("This build of %@ cannot check for updates."), {config_.productName}));
}

void UpdateController::backgroundCheck() {
    // Skipped while a check, offer or install is under way, when automatic checks are off, or
    // without a check. A last check dated in the future, as after the clock was set back, does not
    // hold checks off.
    if (!checksAutomatically_ || isChecking_ || busy_ || prompting_ || !check_) return;
    // Every arrived manifest counts, a rejected one too, so a bad manifest is not fetched again at once.
    if (const auto last = check_->lastCheck(); last && clock_->now() - *last < backgroundSpacing && clock_->now() >= *last)
        return;
    run(false);
}

void UpdateController::run(bool userAsked) {
    // Reached when the constructor had no transport or clock.
    if (!check_) {
        Log(LogCategory::updater, "org.pellomar.Updater").notice("No update check is built into this program");
        return;
    }
    isChecking_ = true;
    userAsked_ = userAsked;
    changed.emit();
    // The callback reads userAsked_ rather than the parameter, so a checkNow() made meanwhile
    // changes how the result is shown.
    check_->check([this](const UpdateCheck::Result& result) {
        isChecking_ = false;
        changed.emit();
        show(result, userAsked_);
    });
}

void UpdateController::show(const UpdateCheck::Result& result, bool userAsked) {
    const auto* decision = std::get_if<Updater::Decision>(&result);
    const auto* release = decision ? std::get_if<Updater::Release>(decision) : nullptr;
    if (release) {
        available_ = *release;
        changed.emit();
        // A user who asked always gets the offer. An automatic check stays quiet up to the skipped
        // build: with 120 skipped, build 120 is not offered, but 121 is.
        if (userAsked || defaults_.integer(skippedBuildKey).value_or(0) < release->build) prompt(*release, userAsked);
        return;
    }
    // Results other than a release are told only to a user who asked.
    if (!userAsked || !report_) return;
    if (const auto* error = std::get_if<UpdateCheck::CheckError>(&result);
        error && *error == UpdateCheck::CheckError::notConfigured) {
        reportNotSetUp();
    } else if (!decision) {
        report_(localized("Could not check for updates"),
                localized("The update server could not be reached. Check your connection and try again."));
    } else if (std::holds_alternative<Updater::Rejected>(*decision)) {
        report_(localized("Could not verify the update"),
                filled(localized("The update information did not pass the security checks, so nothing was installed. Try "
                                 "again later, or download %@ from "),
                       {config_.productName}) +
                    config_.website + ".");
    } else {
        report_(localized("You are up to date"),
                filled(localized("%@ %@ is the latest version."), {config_.productName, currentVersion_}));
    }
}

void UpdateController::prompt(const Updater::Release& release, bool manual) {
    // An open offer or an install under way suppresses a new offer; the release is still kept in
    // available_.
    if (busy_ || prompting_) return;
    if (!installing_.windows) {
        // A program without update windows only tells what is available.
        if (report_)
            report_(
                filled(localized("A new version of %@ is available"), {config_.productName}),
                filled(localized("%@ %@ is available. You have %@."), {config_.productName, release.version, currentVersion_}));
        return;
    }
    prompting_ = true;
    std::string text =
        filled(localized("%@ %@ is available. You have %@."), {config_.productName, release.version, currentVersion_});
    // The notes in the user's most preferred available language are cut to notesShown characters.
    if (const auto notes = release.localizedNotes(preferredLanguages()); !notes.empty())
        text += "\n\n" + firstCharacters(notes, notesShown);
    std::weak_ptr<bool> alive = alive_;
    installing_.windows->offer(filled(localized("A new version of %@ is available"), {config_.productName}), text, !manual,
                               [this, alive, release](UpdateWindows::OfferChoice choice) {
                                   // The choice may come after the controller is gone, and is then
                                   // dropped. Any choice clears prompting_; skip stores the build
                                   // so automatic checks stop offering it.
                                   if (auto token = alive.lock(); !token || !*token) return;
                                   prompting_ = false;
                                   if (choice == UpdateWindows::OfferChoice::skip)
                                       defaults_.set(skippedBuildKey, DefaultsValue(release.build));
                                   else if (choice == UpdateWindows::OfferChoice::updateNow)
                                       beginInstall(release);
                               });
}

void UpdateController::beginInstall(const Updater::Release& release) {
    // Without an install function nothing starts. busy_ holds off checks and offers until
    // finished() runs.
    if (!installing_.install || busy_) return;
    busy_ = true;
    changed.emit();
    std::weak_ptr<bool> alive = alive_;
    installing_.windows->showProgress(filled(localized("Downloading %@ %@…"), {config_.productName, release.version}),
                                      config_.productName, [this, alive] {
                                          // Cancelling the progress window asks the worker to
                                          // stop; the install function sees the request through
                                          // its stop token.
                                          if (auto token = alive.lock(); token && *token) worker_.request_stop();
                                      });
    Scheduler& scheduler = scheduler_;
    worker_ = std::jthread([this, alive, release, &scheduler, install = installing_.install](std::stop_token stop) {
        auto progress = [this, alive, &scheduler](double fraction) {
            // Progress is posted to the scheduler, so the window is touched only there, and only
            // while the controller is alive and still busy.
            scheduler.post([this, alive, fraction] {
                if (auto token = alive.lock(); token && *token && busy_) installing_.windows->setProgress(fraction);
            });
        };
        auto result = install(release, progress, stop);
        // A stop that came too late to prevent a successful install keeps its bundle path; any
        // other result of a stopped install becomes Cancelled.
        if (stop.stop_requested() && !std::holds_alternative<std::filesystem::path>(result))
            result = UpdateInstaller::Cancelled{};
        // The result and release are copied into the posted task, which runs after the worker
        // thread has moved on.
        scheduler.post([this, alive, result, release] {
            if (auto token = alive.lock(); token && *token) finished(result, release);
        });
    });
}

void UpdateController::finished(const UpdateInstaller::Result& result, const Updater::Release& release) {
    // The worker has already posted this task as its last step, so the join only waits for its
    // thread to return.
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    changed.emit();
    installing_.windows->hideProgress();
    if (const auto* bundle = std::get_if<std::filesystem::path>(&result)) {
        installing_.windows->installed(
            filled(localized("%@ %@ is installed"), {config_.productName, release.version}),
            filled(localized("Your settings and permissions are untouched. %@ restarts to finish."), {config_.productName}),
            [this, bundle = *bundle] {
                // The program quits only when the relaunch helper started; otherwise it keeps
                // running and asks the user to restart it.
                if (installing_.relauncher && installing_.relauncher->relaunch(bundle)) {
                    if (installing_.quit) installing_.quit();
                } else if (report_) {
                    report_(filled(localized("%@ could not restart itself"), {config_.productName}),
                            filled(localized("The update is installed. Quit %@ and open it again to finish."),
                                   {config_.productName}));
                }
            });
        return;
    }
    const auto* error = std::get_if<InstallError>(&result);
    if (!error) return;  // cancelled: nothing was changed and nothing is said
    // Download manually opens the release's address when an openURL handler exists.
    installing_.windows->failed(localized("Could not update"), message(*error), [this, url = release.url](bool manually) {
        if (manually && installing_.openURL) installing_.openURL(url);
    });
}

std::string UpdateController::message(const InstallError& error) const {
    using Kind = InstallError::Kind;
    // This text remains for a file failure whose cause is other.
    const char* text = "A file step of the update failed. Try again, or click Download manually.";
    switch (error.kind) {
        case Kind::file:
            switch (error.cause) {
                case FileCause::noPermission:
                    text =
                        "%@ is not allowed to change the files it needs for the update. Click Download manually and install the "
                        "new version in a folder you can write to.";
                    break;
                case FileCause::diskFull:
                    text = "There is not enough free space on this computer for the update. Free up some space and try again.";
                    break;
                case FileCause::readOnly:
                    text = "%@ is on a disk that cannot be written to. Move it to a folder you can write to, then try again.";
                    break;
                case FileCause::other:
                    break;
            }
            break;
        case Kind::download:
            text = "The download did not finish.";
            break;
        case Kind::checksum:
            text = "The download did not match the signed release. It was discarded.";
            break;
        case Kind::mount:
            text = "The downloaded disk image could not be opened.";
            break;
        case Kind::noApp:
            text = "The disk image did not contain %@.";
            break;
        case Kind::signature:
            text = "The downloaded copy is not signed by Pellomar. It was discarded.";
            break;
        case Kind::notWritable:
            text =
                "%@ cannot replace itself where it is installed. Click Download manually and install the new version in a "
                "folder you can write to.";
            break;
        case Kind::changed:
            text = "%@ was changed on disk during the update, so nothing was replaced.";
            break;
    }
    // The message is localized first, then its "%@" is filled with the product name; a text
    // without one is left as it is.
    return filled(localized(text), {config_.productName});
}
