#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>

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

bool isViewable(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Plain top-level windows of another program, on a connection of their own,
// each mapped and managed by the window manager.
class OtherProgramsWindows {
public:
    explicit OtherProgramsWindows(int count) : c_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = xcb_generate_id(c_);
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 100 + 200 * i, 100, 300, 200, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            const char title[] = "other program";
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::strlen(title), title);
            xcb_map_window(c_, w);
            windows.push_back(w);
        }
        xcb_flush(c_);
        managed_ = QTest::qWaitFor(
            [&] {
                const auto list = X11Properties::property(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
                return std::all_of(windows.begin(), windows.end(), [&](xcb_window_t w) {
                    return isViewable(w) && std::find(list.begin(), list.end(), w) != list.end();
                });
            },
            5000);
    }
    ~OtherProgramsWindows() { xcb_disconnect(c_); }
    bool managed() const { return managed_; }
    bool allOnScreen() const { return std::all_of(windows.begin(), windows.end(), isViewable); }
    bool allAway() const { return std::none_of(windows.begin(), windows.end(), isViewable); }

    std::vector<xcb_window_t> windows;

private:
    static xcb_window_t root() { return X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber()); }
    xcb_connection_t* c_;
    bool managed_ = false;
};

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

    XcbClient x11;
};

TEST_F(EwmhShowDesktop, PutsTheWindowsAsideAndBringsThemBack) {
    OtherProgramsWindows other(2);
    ASSERT_TRUE(other.managed());
    ShowDesktopController controller(std::make_unique<EwmhDockMessenger>(&x11));
    ASSERT_FALSE(showingDesktop());
    for (int round = 0; round < 2; ++round) {
        controller.toggle();
        EXPECT_FALSE(controller.failed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000)) << "round " << round;
        EXPECT_TRUE(showingDesktop());
        controller.toggle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allOnScreen(); }, 5000)) << "round " << round;
        EXPECT_FALSE(showingDesktop());
    }
}

// The panel the button sits in appears while the desktop is shown: a window
// manager may then stop showing the desktop by itself (openbox clears the flag
// and minimizes the other windows). The next press still brings them back.
TEST_F(EwmhShowDesktop, APanelShownMeanwhileDoesNotStrandTheWindows) {
    OtherProgramsWindows other(2);
    ASSERT_TRUE(other.managed());
    TestServices test;
    ShowDesktopTool tool(std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>(&x11)), test.services);
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.resize(300, 200);
    for (int round = 0; round < 2; ++round) {
        tool.showFromPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000)) << "round " << round;
        panel.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return isViewable(static_cast<xcb_window_t>(panel.winId())); }, 5000));
        // Once it has the focus, the window manager has dealt with its appearing
        // (whether it gets the focus is the window manager's choice).
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const auto active =
                    X11Properties::property(X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber()),
                                            "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
                return !active.empty() && active.front() == static_cast<xcb_window_t>(panel.winId());
            },
            2000));
        panel.hide();
        tool.showFromPanel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allOnScreen(); }, 5000)) << "round " << round;
        EXPECT_FALSE(showingDesktop());
    }
    EXPECT_FALSE(tool.controller().failed());
}

TEST_F(EwmhShowDesktop, TwoQuickPressesEndWhereTheyStarted) {
    EwmhDockMessenger dock(&x11);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_TRUE(dock.send(ShowDesktopController::notification));
        EXPECT_FALSE(showingDesktop()) << "round " << round;
    }
}

TEST_F(EwmhShowDesktop, OnlyTheShowDesktopNotificationIsKnown) {
    EwmhDockMessenger dock(&x11);
    EXPECT_FALSE(dock.send("com.example.other"));
    EXPECT_FALSE(showingDesktop());
}

TEST_F(EwmhShowDesktop, AWindowManagerWithoutShowDesktopFailsAndSaysSo) {
    X11Properties::RootPropertyOverride bare("_NET_SUPPORTED", XCB_ATOM_ATOM, {});
    std::vector<LogRecord> logged;
    Log::setSink([&](const LogRecord& r) { logged.push_back(r); });
    EwmhDockMessenger dock(&x11);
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
    XcbClient offline;
    auto dock = std::make_unique<EwmhDockMessenger>(&offline);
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
    ShowDesktopTool tool(std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>(&x11)), test.services);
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
