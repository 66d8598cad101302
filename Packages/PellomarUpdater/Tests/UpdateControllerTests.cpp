#include <gtest/gtest.h>

#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarUpdater/Core/UpdateController.h"

namespace {

struct Fixture {
    UpdateController make(std::string key) {
        UpdaterConfig config{"Pellomar Kit", "org.pellomar.Kit", "Pellomar Kit", "https://example.invalid/m.json", {}, key, "T"};
        return UpdateController(config, defaults, scheduler, [this](const std::string& title, const std::string& text) {
            alerts.push_back(title + " / " + text);
        });
    }
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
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

}  // namespace
