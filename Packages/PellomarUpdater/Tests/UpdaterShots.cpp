// Saves pictures of the update's windows in a folder, for a person to look
// at, in English and in Dutch: offer-background.png (with "Skip this version"
// and notes), offer-manual.png, progress.png, installed.png, failed.png and
// settings-unconfigured.png, each also as *-nl.png; fails when one is blank.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"
#include "PellomarUpdater/UI/UpdateDialogs.h"
#include "PellomarUpdater/UI/UpdateSettingsView.h"
#include "ViewShots.h"

namespace {
// shootAll's fake transport serves the signed manifest under this key, so it must equal the
// manifest address in the controller's config.
const std::string manifestURL = "https://updates.pellomar.org/kit/manifest.json";

// The newest top-level window of the update with this object name.
QWidget* window(const char* name) {
    QWidget* found = nullptr;
    // A later match overwrites an earlier one, so the last visible match in Qt's list wins; the
    // result is null when none is visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) found = widget;
    return found;
}

// Lets pending events show the window, then saves it at its own size as name plus suffix plus
// ".png"; returns false when no such window is visible or the save fails.
bool shoot(const QDir& folder, const char* name, const std::string& suffix) {
    QApplication::processEvents();
    QWidget* shown = window(name);
    if (!shown) return false;
    const std::string file = std::string(name) + suffix + ".png";
    const bool saved = ViewShots::save(*shown, folder, file.c_str(), shown->size());
    // Closing it means a later lookup of the same name can only find a window opened after this
    // one.
    shown->close();
    QApplication::processEvents();
    return saved;
}

// Drives the real controller over the real windows through one offer, one install and its outcomes.
bool shootAll(const QDir& folder, const std::string& suffix) {
    // Each run builds its own clock, scheduler, defaults and transport, so the English and the
    // Dutch pass start from the same state.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
    FakeHttpTransport transport;
    ManifestSigner signer;
    UpdateDialogs dialogs;
    // The installer callback reads this only when the install runs, so it can be set after the
    // controller is built, just before "Update now" is clicked.
    std::function<UpdateInstaller::Result()> outcome;
    UpdaterConfig config{"Pellomar Kit",           "org.pellomar.Kit",    "Pellomar Kit", manifestURL,
                         {"updates.pellomar.org"}, signer.publicKeyB64(), "PELLOMAR01",   ""};
    UpdateController controller(config, defaults, scheduler, nullptr, {&transport, &clock, {120, {12, 0, 0}}, "1.120"},
                                {&dialogs,
                                 [&](const Updater::Release&, const UpdateInstaller::Progress& progress, std::stop_token) {
                                     // Reports 42% before returning whatever outcome holds at that
                                     // moment.
                                     progress(0.42);
                                     return outcome();
                                 },
                                 nullptr, nullptr, nullptr});
    // Served with status 200 as a signed envelope; the digest and size only have to pass the
    // manifest checks, because the install is faked, and the notes in both languages give each
    // pass its own text.
    transport.server[manifestURL] = {
        200,
        signer.envelope(
            R"({"product":"org.pellomar.Kit","build":130,"version":"1.130","size":5,"sha256":")" + std::string(64, 'a') +
            R"(","url":"https://updates.pellomar.org/kit/1.130.img","notes":{"en":"Faster Shelf. Window snap keeps the size of a restored window.","nl":"Snellere plank. Vensters houden hun formaat na herstellen."}})")};
    bool ok = true;
    controller.startBackgroundChecks();
    // Advancing past firstCheckDelay runs the first background check; deliver() then hands back
    // the queued response, which opens the offer window.
    scheduler.advance(UpdateController::firstCheckDelay);
    transport.deliver();
    ok &= shoot(folder, "updateOffer", "-background" + suffix);
    // A manual check of the same release opens the offer again; this copy is saved directly and
    // not through shoot, because it has to stay open so that its "Update now" button can be
    // clicked.
    controller.checkNow();
    transport.deliver();
    QApplication::processEvents();
    if (auto* offer = qobject_cast<QMessageBox*>(window("updateOffer"))) {
        ok &= ViewShots::save(*offer, folder, ("updateOffer-manual" + suffix + ".png").c_str(), offer->size());
        // "Update now", with an install that stands at 42% until it ends.
        outcome = [] { return UpdateInstaller::Result(std::filesystem::path("/opt/Pellomar Kit")); };
        for (auto* button : offer->buttons())
            if (button->objectName() == QLatin1String("updateNow")) button->click();
    } else {
        ok = false;
    }
    QApplication::processEvents();
    // The install's end waits in the scheduler, so the progress window is still up here.
    dialogs.setProgress(0.42);
    ok &= dialogs.progressWindow() &&
          ViewShots::save(*dialogs.progressWindow(), folder, ("updateProgress" + suffix + ".png").c_str(),
                          dialogs.progressWindow()->size());
    // Runs scheduled work until the install ends, for at most 2000 rounds, so a stuck install ends
    // the loop instead of hanging; the installed window is expected after it.
    for (int i = 0; i < 2000 && controller.isInstalling(); ++i) {
        scheduler.runPending();
        QApplication::processEvents();
    }
    ok &= shoot(folder, "updateInstalled", suffix);
    return ok;
}

bool shootFailure(const QDir& folder, const std::string& suffix) {
    UpdateDialogs dialogs;
    // Opened directly with fixed texts and no controller; the null callback is skipped by
    // failed().
    dialogs.failed(
        Bundle::module("PellomarUpdater").localized("Could not update"),
        Bundle::module("PellomarUpdater").localized("The download did not match the signed release. It was discarded."), nullptr);
    return shoot(folder, "updateFailed", suffix);
}

bool shootUnconfiguredSettings(const QDir& folder, const std::string& suffix) {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
    // No allowed hosts and no public key: the unconfigured case the picture is named for; no
    // transport or windows are given.
    UpdateController controller({"Pellomar Kit", "org.pellomar.Kit", "Pellomar Kit", manifestURL, {}, "", "PELLOMAR01", ""},
                                defaults, scheduler, nullptr);
    UpdateSettingsView view(controller);
    return ViewShots::save(view, folder, ("settings-unconfigured" + suffix + ".png").c_str());
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "updater-shots");
    // An empty result ends the run with 2, apart from the 1 for a failed picture.
    if (!shots) return 2;
    bool ok = true;
    // The first pass uses an empty language and no suffix; the Dutch pass adds "-nl" to each file
    // name.
    for (const char* language : {"", "nl"}) {
        Localization::setLanguage(language);
        const std::string suffix = *language ? std::string("-") + language : std::string();
        // The &= keeps the run going after a failed picture, so one run makes every picture it
        // can.
        ok &= shootAll(*shots, suffix);
        ok &= shootFailure(*shots, suffix);
        ok &= shootUnconfiguredSettings(*shots, suffix);
    }
    return ok ? 0 : 1;
}
