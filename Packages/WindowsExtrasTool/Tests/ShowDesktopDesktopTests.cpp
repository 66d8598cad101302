#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/X11Support.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"
#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"
#include "X11Properties.h"

namespace {

// The root's _NET_SHOWING_DESKTOP, read through Qt's connection.
bool showingDesktop() {
    xcb_connection_t* c = X11Support::connection();
    const auto value = X11Properties::property(X11Support::rootWindow(c, X11Support::defaultScreenNumber()),
                                               "_NET_SHOWING_DESKTOP", XCB_ATOM_CARDINAL);
    return !value.empty() && value.front() != 0;
}

TEST(EwmhShowDesktop, TogglesTheWindowManagersShowingDesktopAndBack) {
    ShowDesktopController controller(std::make_unique<EwmhDockMessenger>());
    ASSERT_FALSE(showingDesktop());
    controller.toggle();
    EXPECT_FALSE(controller.failed());
    EXPECT_TRUE(showingDesktop());
    controller.toggle();
    EXPECT_FALSE(showingDesktop());
}

TEST(EwmhShowDesktop, TwoQuickPressesEndWhereTheyStarted) {
    EwmhDockMessenger dock;
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_FALSE(showingDesktop()) << "round " << round;
    }
}

TEST(EwmhShowDesktop, OnlyTheShowDesktopNotificationIsKnown) {
    EwmhDockMessenger dock;
    EXPECT_FALSE(dock.send("com.example.other"));
    EXPECT_FALSE(showingDesktop());
}

TEST(EwmhShowDesktop, WithoutADisplayASendFailsAndSaysSo) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    auto dock = std::make_unique<EwmhDockMessenger>();
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<LogRecord> logged;
    Log::setSink([&](const LogRecord& r) { logged.push_back(r); });
    ShowDesktopController controller(std::move(dock));
    controller.toggle();
    Log::setSink({});
    EXPECT_TRUE(controller.failed());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "ShowDesktop");
    EXPECT_EQ(logged[0].level, LogRecord::Level::error);
}

}  // namespace
