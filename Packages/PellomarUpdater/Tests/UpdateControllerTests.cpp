#include <gtest/gtest.h>

#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"

namespace {

const std::string manifestURL = "https://pellomar.example/m.json";

struct Fixture {
    UpdateController make(std::string key) {
        UpdaterConfig config{"Pellomar Kit",
                             "org.pellomar.Kit",
                             "Pellomar Kit",
                             manifestURL,
                             {"pellomar.example", "www.pellomar.example"},
                             key,
                             "T"};
        return UpdateController(
            config, defaults, scheduler,
            [this](const std::string& title, const std::string& text) { alerts.push_back(title + " / " + text); },
            {&transport, &clock, {120, {12, 0, 0}}, "1.120"});
    }
    void serve(std::int64_t build, const ManifestSigner& by) {
        transport.server[manifestURL] = {200,
                                         by.envelope("{\"product\":\"org.pellomar.Kit\",\"build\":" + std::to_string(build) +
                                                     ",\"version\":\"1.130\",\"size\":5,\"sha256\":\"" + std::string(64, 'a') +
                                                     "\",\"url\":\"https://pellomar.example/k.tar\"}")};
    }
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
         "A new version of Pellomar Kit is available / Pellomar Kit 1.130 is available. You have 1.120."},
        {[&] { f.serve(120, f.signer); }, "You are up to date / Pellomar Kit 1.120 is the latest version."},
        {[&] { f.serve(131, ManifestSigner()); },
         "Could not verify the update / The update information did not pass the security checks, so nothing was installed. Try "
         "again later, or download Pellomar Kit from pellomar.example."},
        {[&] { f.transport.server.clear(); },
         "Could not check for updates / The update server could not be reached. Check your connection and try again."},
    };
    for (const auto& [serve, alert] : cases) {
        f.alerts.clear();
        serve();
        controller.checkNow();
        EXPECT_TRUE(controller.isChecking());
        controller.checkNow();
        f.transport.deliver();
        EXPECT_FALSE(controller.isChecking());
        EXPECT_EQ(f.alerts, std::vector<std::string>{alert});
    }
    EXPECT_EQ(f.transport.requests.size(), cases.size()) << "a second Check now while one runs sends nothing";
}

TEST(UpdateController, BackgroundChecksOfferOnlyUpdatesAndWaitADayAfterAnArrivedManifest) {
    Fixture f;
    auto controller = f.make(f.signer.publicKeyB64());
    f.serve(120, f.signer);
    controller.startBackgroundChecks();
    f.scheduler.advance(UpdateController::firstCheckDelay);
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 1u);
    EXPECT_TRUE(f.alerts.empty()) << "up to date is not shown for a background check";

    f.serve(130, f.signer);
    f.scheduler.advance(UpdateController::checkInterval);
    EXPECT_EQ(f.transport.requests.size(), 1u) << "six hours after an arrived manifest";
    f.scheduler.advance(std::chrono::hours(24));  // the first repeat a full day after
    f.transport.deliver();
    EXPECT_EQ(f.transport.requests.size(), 2u);
    EXPECT_EQ(f.alerts.size(), 1u);

    controller.setChecksAutomatically(false);
    f.scheduler.advance(std::chrono::hours(48));
    EXPECT_EQ(f.transport.requests.size(), 2u);
}

}  // namespace
