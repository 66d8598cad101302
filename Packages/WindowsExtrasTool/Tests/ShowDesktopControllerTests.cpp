/*
 * Runs ShowDesktopController against a fake dock messenger whose sends can be made to fail. A
 * failed send sets the failure and its problem text, and a later failed send keeps them. Only a
 * successful send clears them.
 */
#include <gtest/gtest.h>

#include "WindowsExtrasTool/Core/ShowDesktopController.h"
#include "WindowsExtrasTool/Testing/FakeDockMessenger.h"

namespace {

TEST(ShowDesktop, AFailedSendIsRememberedUntilASuccessfulOne) {
    auto owned = std::make_unique<FakeDockMessenger>();
    FakeDockMessenger& dock = *owned;
    ShowDesktopController controller(std::move(owned));
    int changes = 0;
    auto sub = controller.changed.connect([&] { ++changes; });
    EXPECT_FALSE(controller.failed());
    EXPECT_EQ(controller.problemText(), std::nullopt);

    dock.works = false;
    controller.toggle();
    controller.toggle();
    EXPECT_TRUE(controller.failed());
    EXPECT_EQ(controller.problemText(), "Could not show the desktop. Try again.");

    dock.works = true;
    controller.toggle();
    EXPECT_FALSE(controller.failed());
    EXPECT_EQ(controller.problemText(), std::nullopt);
    // Each of the three toggles emits changed, even the repeated failure.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(dock.sent, std::vector<std::string>(3, "com.apple.showdesktop.awake"));
}

}  // namespace
