#include <gtest/gtest.h>

#include <thread>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "PellomarUpdater/Testing/FakeUpdateWindows.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"

namespace {

const std::string manifestURL = "https://pellomar.example/m.json";

struct Fixture {
    UpdateController make(std::string key) {
        UpdaterConfig config{"Pellomar Kit",
                             "org.pellomar.Kit",
                             "Pellomar Kit",
                             manifest,
                             {"pellomar.example", "www.pellomar.example"},
                             key,
                             "T",
                             "",
                             website};
        return UpdateController(
            config, defaults, scheduler,
            [this](const std::string& title, const std::string& text) { alerts.push_back(title + " / " + text); },
            {&transport, &clock, {120, {12, 0, 0}}, "1.120"},
            {&windows,
             [this](const Updater::Release&, const UpdateInstaller::Progress& progress, std::stop_token stop) {
                 return install(progress, stop);
             },
             &relauncher, [this](const std::string& url) { opened.push_back(url); }, [this] { ++quits; }});
    }
    void serve(std::int64_t build, const ManifestSigner& by, const std::string& notes = "") {
        transport.server[manifestURL] = {
            200, by.envelope("{\"product\":\"org.pellomar.Kit\",\"build\":" + std::to_string(build) + ",\"version\":\"1." +
                             std::to_string(build) + "\",\"size\":5,\"sha256\":\"" + std::string(64, 'a') +
                             "\",\"url\":\"https://pellomar.example/k.tar\",\"notes\":{\"en\":\"" + notes + "\"}}")};
    }
    // Starts the background checks and runs to the first one.
    void firstBackgroundCheck(UpdateController& controller) {
        controller.startBackgroundChecks();
        scheduler.advance(UpdateController::firstCheckDelay);
    }
    // Runs what the install's worker hands to the main thread until the install has ended.
    void settle(const UpdateController& controller) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (controller.isInstalling() && std::chrono::steady_clock::now() < deadline) {
            scheduler.runPending();
            std::this_thread::yield();
        }
        scheduler.runPending();
    }
    struct CountingRelauncher final : Relauncher {
        bool starts = true;
        std::vector<std::filesystem::path> bundles;
        bool relaunch(const std::filesystem::path& bundle) override {
            bundles.push_back(bundle);
            return starts;
        }
    };
    FakeUpdateWindows windows;
    CountingRelauncher relauncher;
    std::vector<std::string> opened;
    int quits = 0;
    // What the install does on its worker; by default it reports halfway and succeeds.
    std::function<UpdateInstaller::Result(const UpdateInstaller::Progress&, std::stop_token)> install =
        [](const UpdateInstaller::Progress& progress, std::stop_token) {
            progress(0.5);
            progress(1.0);
            return UpdateInstaller::Result(std::filesystem::path("/opt/Pellomar Kit"));
        };
    std::string manifest = manifestURL;
    std::string website = "pellomar.example";
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
    FakeHttpTransport transport;
    ManifestSigner signer;
    std::vector<std::string> alerts;
};

TEST(UpdateController, WithoutAKeyNothingIsScheduledAndACheckSaysSo) {
    Fixture f;
    auto controller = f.make("");
    controller.startBackgroundChecks();
    EXPECT_EQ(f.scheduler.activeTimers(), 0u);
    controller.checkNow();
    EXPECT_EQ(f.alerts,
              std::vector<std::string>{"Updates are not set up / This build of Pellomar Kit cannot check for updates."});
}

TEST(UpdateController, WithAKeyChecksAreScheduledOnce) {
    Fixture f;
    auto controller = f.make("AAAA");
    controller.startBackgroundChecks();
    controller.startBackgroundChecks();
    EXPECT_EQ(f.scheduler.activeTimers(), 2u) << "the first check and the repeating one";
}

TEST(UpdateController, AutomaticChecksAreStoredAndReadAsTrueUnlessFalse) {
    Fixture f;
    f.defaults.set(UpdateController::autoCheckKey, DefaultsValue("no"));
    EXPECT_TRUE(f.make("").checksAutomatically()) << "not a Boolean";
    auto controller = f.make("");
    int changes = 0;
    auto s = controller.changed.connect([&] { ++changes; });
    controller.setChecksAutomatically(false);
    controller.setChecksAutomatically(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.defaults.boolean(UpdateController::autoCheckKey), false);
    EXPECT_FALSE(f.make("").checksAutomatically());
}

TEST(UpdateController, CheckNowShowsEveryOutcomeAndIsBusyMeanwhile) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { f.serve(130, f.signer); },
         "offer: A new version of Pellomar Kit is available / Pellomar Kit 1.130 is available. You have 1.120."},
        {[&] { f.serve(120, f.signer); }, "You are up to date / Pellomar Kit 1.120 is the latest version."},
        {[&] { f.serve(131, ManifestSigner()); },
         "Could not verify the update / The update information did not pass the security checks, so nothing was installed. Try "
         "again later, or download Pellomar Kit from pellomar.example."},
        {[&] { f.transport.server.clear(); },
         "Could not check for updates / The update server could not be reached. Check your connection and try again."},
    };
    for (const auto& [serve, alert] : cases) {
        f.alerts.clear();
        f.windows.shown.clear();
        serve();
        controller.checkNow();
        EXPECT_TRUE(controller.isChecking());
        controller.checkNow();
        f.transport.deliver();
        EXPECT_FALSE(controller.isChecking());
        if (f.windows.answerOffer) std::exchange(f.windows.answerOffer, nullptr)(UpdateWindows::OfferChoice::later);
        const auto& shown = f.alerts.empty() ? f.windows.shown : f.alerts;
        EXPECT_EQ(shown, std::vector<std::string>{alert});
    }
    EXPECT_EQ(f.transport.requests.size(), cases.size()) << "a second Check now while one runs sends nothing";
}

// "Could not verify the update" sends the user to the maker's web address,
// which need not be a host the updates come from.
TEST(UpdateController, ARejectedUpdateNamesTheMakersWebAddress) {
    Fixture f;
    f.website = "makers.example";
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(131, ManifestSigner());
    controller.checkNow();
    f.transport.deliver();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_TRUE(f.alerts[0].ends_with(" or download Pellomar Kit from makers.example.")) << f.alerts[0];
}

// Check now while a background check waits on a slow server: that check
// becomes the user's and its outcome is shown once; nothing more is sent.
TEST(UpdateController, CheckNowTakesOverABackgroundCheckUnderWay) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(120, f.signer);
    f.firstBackgroundCheck(controller);
    ASSERT_TRUE(controller.isChecking());
    controller.checkNow();
    controller.checkNow();
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 1u);
    EXPECT_EQ(f.alerts, std::vector<std::string>{"You are up to date / Pellomar Kit 1.120 is the latest version."});

    // A background check after it shows nothing again.
    f.alerts.clear();
    f.clock.advance(std::chrono::hours(25));
    f.scheduler.advance(UpdateController::checkInterval);
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 2u);
    EXPECT_TRUE(f.alerts.empty());
}

// A build whose manifest address the updater may not load cannot check, by
// the one rule of checks made and offered: Check now says so, no automatic
// check is offered or scheduled, nothing is fetched, and the log names the
// address without its user name or password (also where the address has no
// scheme or the password holds a "/"), whole otherwise (an "@" in its path
// included), with every rule it breaks.
TEST(UpdateController, AManifestAddressTheUpdaterMayNotLoadIsNotSetUp) {
    struct Case {
        std::string url;
        std::string said;  // the address as logged, and why it is refused
    };
    const Case cases[] = {
        {"http://pellomar.example/m.json", "http://pellomar.example/m.json is not https"},
        {"https://ann:s3cret@pellomar.example/m.json", "https://pellomar.example/m.json holds a user name or password"},
        {"//ann:s3cret@pellomar.example/m.json", "//pellomar.example/m.json holds a user name or password and has no scheme"},
        {"https://ann:s3/cret@pellomar.example/m.json", "https://pellomar.example/m.json holds a user name or password"},
        {"https://ann:/s3cret@pellomar.example/m.json", "https://pellomar.example/m.json holds a user name or password"},
        {"http://ann:s3cret@pellomar.example:8080/m.json",
         "http://pellomar.example:8080/m.json holds a user name or password, is not https and is not on port 443"},
        {"https://updates.pellomar.org:8443/kit@2/manifest.json",
         "https://updates.pellomar.org:8443/kit@2/manifest.json is not on port 443 and is not on an allowed host"},
        {"https://ann:s3cret@pellomar.example/kit@2/m.json",
         "https://pellomar.example/kit@2/m.json holds a user name or password"},
    };
    for (const auto& [url, said] : cases) {
        Fixture f;
        std::vector<std::string> logged;
        Log::setSink([&logged](const LogRecord& r) { logged.push_back(r.message); });
        f.manifest = url;
        auto controller = f.make(f.signer.publicKeyB64());
        EXPECT_FALSE(controller.canCheck()) << url;
        controller.startBackgroundChecks();
        EXPECT_EQ(f.scheduler.activeTimers(), 0u) << url;
        controller.checkNow();
        f.transport.deliver();
        Log::setSink({});
        EXPECT_TRUE(f.transport.requests.empty()) << url;
        EXPECT_EQ(f.alerts,
                  std::vector<std::string>{"Updates are not set up / This build of Pellomar Kit cannot check for updates."});
        ASSERT_FALSE(logged.empty()) << url;
        for (const auto& line : logged) {
            EXPECT_NE(line.find("The manifest address " + said + "; updates are off"), std::string::npos) << line;
            for (const char* secret : {"s3", "cret", "ann"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST(UpdateController, BackgroundChecksOfferOnlyUpdatesAndWaitADayAfterAnArrivedManifest) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(120, f.signer);
    f.firstBackgroundCheck(controller);
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 1u);
    EXPECT_TRUE(f.alerts.empty()) << "up to date is not shown for a background check";

    f.serve(130, f.signer);
    f.scheduler.advance(UpdateController::checkInterval);
    EXPECT_EQ(f.transport.requests.size(), 1u) << "six hours after an arrived manifest";
    f.scheduler.advance(std::chrono::hours(24));  // the first repeat a full day after
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 2u);
    EXPECT_EQ(f.windows.shown.size(), 1u);

    controller.setChecksAutomatically(false);
    f.scheduler.advance(std::chrono::hours(48));
    EXPECT_EQ(f.transport.requests.size(), 2u);
}

TEST(UpdateController, ASkippedBuildIsOfferedOnlyWhenAskedFor) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.defaults.set(UpdateController::skippedBuildKey, DefaultsValue(std::int64_t(130)));
    f.serve(130, f.signer);
    f.firstBackgroundCheck(controller);
    f.transport.deliver();
    ASSERT_TRUE(controller.available());
    EXPECT_EQ(controller.available()->build, 130);
    EXPECT_TRUE(f.windows.shown.empty()) << "the skipped build is not offered in the background";

    controller.checkNow();
    f.transport.deliver();
    ASSERT_EQ(f.windows.shown.size(), 1u);
    EXPECT_EQ(f.windows.shown.back().find("[skip]"), std::string::npos) << "no Skip in an offer the user asked for";
    controller.checkNow();
    f.transport.deliver();
    EXPECT_EQ(f.windows.shown.size(), 1u) << "one offer at a time";
    f.windows.answerOffer(UpdateWindows::OfferChoice::later);

    f.serve(131, f.signer);
    f.clock.advance(std::chrono::hours(25));
    f.scheduler.advance(UpdateController::checkInterval);
    f.transport.deliver();
    ASSERT_EQ(f.windows.shown.size(), 2u);
    EXPECT_NE(f.windows.shown.back().find("1.131 is available. You have 1.120. [skip]"), std::string::npos);
    f.windows.answerOffer(UpdateWindows::OfferChoice::skip);
    EXPECT_EQ(f.defaults.integer(UpdateController::skippedBuildKey), 131);
}

TEST(UpdateController, NotesAreCutToTheirFirst600Characters) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    std::string notes;
    for (int i = 0; i < 1000; ++i) notes += "\u00e9";  // two bytes each
    f.serve(130, f.signer, notes);
    controller.checkNow();
    f.transport.deliver();
    ASSERT_EQ(f.windows.shown.size(), 1u);
    const std::string& offer = f.windows.shown[0];
    const auto at = offer.find("\n\n");
    ASSERT_NE(at, std::string::npos);
    std::string first600;
    for (int i = 0; i < 600; ++i) first600 += "\xc3\xa9";
    EXPECT_EQ(offer.substr(at + 2), first600) << "600 characters, none cut in half";
}

TEST(UpdateController, AnInstallShowsItsProgressAndRestartsTheProgram) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(130, f.signer);
    controller.checkNow();
    f.transport.deliver();
    f.windows.answerOffer(UpdateWindows::OfferChoice::updateNow);
    EXPECT_TRUE(controller.isInstalling());
    controller.checkNow();
    EXPECT_EQ(f.transport.requests.size(), 1u) << "no check during an install";
    f.settle(controller);
    EXPECT_FALSE(controller.isInstalling());
    EXPECT_FALSE(f.windows.progressVisible);
    EXPECT_EQ(f.windows.progress, (std::vector<double>{0.5, 1.0}));
    ASSERT_EQ(f.windows.shown.size(), 3u);
    EXPECT_EQ(f.windows.shown[1], "progress: Downloading Pellomar Kit 1.130\u2026");
    EXPECT_EQ(f.windows.shown[2],
              "installed: Pellomar Kit 1.130 is installed / Your settings and permissions are untouched. "
              "Pellomar Kit restarts to finish.");
    f.windows.restart();
    EXPECT_EQ(f.relauncher.bundles, std::vector<std::filesystem::path>{"/opt/Pellomar Kit"});
    EXPECT_EQ(f.quits, 1);

    f.relauncher.starts = false;
    f.windows.restart();
    EXPECT_EQ(f.quits, 1);
    EXPECT_EQ(f.alerts, std::vector<std::string>{"Pellomar Kit could not restart itself / The update is installed. Quit "
                                                 "Pellomar Kit and open it again to finish."});
}

TEST(UpdateController, AFailedInstallSaysWhyAndACancelledOneSaysNothing) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(130, f.signer);
    auto offerAndInstall = [&] {
        f.windows.shown.clear();
        controller.checkNow();
        f.transport.deliver();
        f.windows.answerOffer(UpdateWindows::OfferChoice::updateNow);
    };
    f.install = [](const UpdateInstaller::Progress&, std::stop_token) {
        return UpdateInstaller::Result(InstallError{InstallError::Kind::signature});
    };
    offerAndInstall();
    f.settle(controller);
    ASSERT_EQ(f.windows.shown.size(), 3u);
    EXPECT_EQ(f.windows.shown[2], "failed: Could not update / The downloaded copy is not signed by Pellomar. It was discarded.");
    f.windows.answerFailure(true);
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://pellomar.example/k.tar"});

    // The install runs until the window's Cancel stops it.
    f.install = [](const UpdateInstaller::Progress&, std::stop_token stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return UpdateInstaller::Result(InstallError{InstallError::Kind::download});
    };
    offerAndInstall();
    f.windows.cancel();
    f.settle(controller);
    EXPECT_EQ(f.windows.shown.size(), 2u) << "offer and progress only: a cancelled install shows no alert";
    EXPECT_FALSE(controller.isInstalling());

    const std::pair<InstallError, std::string> messages[] = {
        {InstallError::file(EACCES),
         "Pellomar Kit is not allowed to change the files it needs for the update. Click Download "
         "manually and install the new version in a folder you can write to."},
        {InstallError::file(ENOSPC),
         "There is not enough free space on this computer for the update. Free up some space and try again."},
        {InstallError::file(EROFS),
         "Pellomar Kit is on a disk that cannot be written to. Move it to a folder you can write to, then try again."},
        {InstallError::file(EIO), "A file step of the update failed. Try again, or click Download manually."},
        {InstallError{InstallError::Kind::noApp}, "The disk image did not contain Pellomar Kit."},
        {InstallError{InstallError::Kind::changed},
         "Pellomar Kit was changed on disk during the update, so nothing was replaced."},
    };
    for (const auto& [error, text] : messages) EXPECT_EQ(controller.message(error), text);
}

}  // namespace
