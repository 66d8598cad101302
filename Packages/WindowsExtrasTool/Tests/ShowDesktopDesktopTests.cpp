#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Testing/TestServices.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"
#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"
#include "WindowsExtrasTool/UI/ShowDesktopTool.h"
#include "X11Properties.h"

namespace {

// The root's _NET_SHOWING_DESKTOP, read through Qt's connection.
bool showingDesktop() {
    xcb_connection_t* c = X11Support::connection();
    const auto value = X11Properties::property(X11Support::rootWindow(c, X11Support::defaultScreenNumber()),
                                               "_NET_SHOWING_DESKTOP", XCB_ATOM_CARDINAL);
    return !value.empty() && value.front() != 0;
}

// Every test starts once the window manager announces that it can show the desktop.
class EwmhShowDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        xcb_connection_t* c = X11Support::connection();
        const xcb_atom_t wanted = X11Support::atom(c, "_NET_SHOWING_DESKTOP");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto supported = X11Properties::property(X11Support::rootWindow(c, X11Support::defaultScreenNumber()),
                                                               "_NET_SUPPORTED", XCB_ATOM_ATOM);
                return std::find(supported.begin(), supported.end(), wanted) != supported.end();
            },
            10000));
    }
};

TEST_F(EwmhShowDesktop, TogglesTheWindowManagersShowingDesktopAndBack) {
    ShowDesktopController controller(std::make_unique<EwmhDockMessenger>());
    ASSERT_FALSE(showingDesktop());
    controller.toggle();
    EXPECT_FALSE(controller.failed());
    EXPECT_TRUE(showingDesktop());
    controller.toggle();
    EXPECT_FALSE(showingDesktop());
}

TEST_F(EwmhShowDesktop, TwoQuickPressesEndWhereTheyStarted) {
    EwmhDockMessenger dock;
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_FALSE(showingDesktop()) << "round " << round;
    }
}

TEST_F(EwmhShowDesktop, OnlyTheShowDesktopNotificationIsKnown) {
    EwmhDockMessenger dock;
    EXPECT_FALSE(dock.send("com.example.other"));
    EXPECT_FALSE(showingDesktop());
}

TEST_F(EwmhShowDesktop, AWindowManagerWithoutShowDesktopFailsAndSaysSo) {
    X11Properties::RootPropertyOverride bare("_NET_SUPPORTED", XCB_ATOM_ATOM, {});
    std::vector<LogRecord> logged;
    Log::setSink([&](const LogRecord& r) { logged.push_back(r); });
    EwmhDockMessenger dock;
    const bool sent = dock.send(ShowDesktopController::notification);
    Log::setSink({});
    EXPECT_FALSE(sent);
    EXPECT_FALSE(showingDesktop());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "ShowDesktop");
}

TEST_F(EwmhShowDesktop, WithoutADisplayASendFailsAndSaysSo) {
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

TEST_F(EwmhShowDesktop, TheToolsShortcutShowsTheDesktopAndBringsTheWindowsBack) {
    TestServices test;
    XcbHotKeyBackend keys;
    GlobalHotKey::BackendScope scope(&keys);
    ShowDesktopTool tool(std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>()), test.services);
    tool.start();
    ASSERT_TRUE(tool.hotKey()->isRegistered());
    const auto press = [] {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+d")});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    };
    ASSERT_TRUE(press());
    EXPECT_TRUE(QTest::qWaitFor(showingDesktop, 5000));
    ASSERT_TRUE(press());
    EXPECT_TRUE(QTest::qWaitFor([] { return !showingDesktop(); }, 5000));
    EXPECT_FALSE(tool.controller().failed());
    tool.stop();
}

}  // namespace
