#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/X11ProgramWindows.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XEmbedStatusItemHost.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "ScopedEnv.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"
#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"
#include "WindowsExtrasTool/UI/ShowDesktopTool.h"
#include "X11Properties.h"

namespace {

using namespace std::chrono_literals;

// The root's _NET_SHOWING_DESKTOP, read through Qt's connection.
bool showingDesktop() {
    xcb_connection_t* c = X11Support::connection();
    const auto value = X11Properties::property(X11Support::rootWindow(c, X11Support::defaultScreenNumber()),
                                               "_NET_SHOWING_DESKTOP", XCB_ATOM_CARDINAL);
    return !value.empty() && value.front() != 0;
}

using X11Properties::activeWindow;
using X11Properties::root;

bool isViewable(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Whether the user sees the window. Window managers put windows aside in
// different ways: by unmapping them (openbox), by making them iconic
// (xfwm4, marco, IceWM; mutter keeps them mapped and only stops drawing
// them), or by raising the desktop's own window over them (KWin).
bool isShown(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    const auto state = X11Properties::property(window, "WM_STATE", X11Support::atom(c, "WM_STATE"));
    if (!isViewable(window) || (!state.empty() && state.front() == X11Support::iconicState)) return false;
    const xcb_atom_t desktopType = X11Support::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const auto stacking = X11Properties::property(root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto self = std::find(stacking.begin(), stacking.end(), window);
    return std::none_of(self, stacking.end(), [&](xcb_window_t above) {
        const auto type = X11Properties::property(above, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        return !type.empty() && type.front() == desktopType && isViewable(above);
    });
}

// Where a window is on the screen (its top left corner, in root coordinates).
std::pair<int, int> placeOf(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    auto* reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root(), 0, 0), nullptr);
    const std::pair<int, int> place = reply ? std::pair<int, int>(reply->dst_x, reply->dst_y) : std::pair<int, int>(-1, -1);
    std::free(reply);
    return place;
}

// The tool's shortcut, pressed as the user does. Super first: IceWM takes the
// Super key pressed after Ctrl+Alt (for its menu, whatever modifiers are held)
// and keeps the keys that follow.
bool pressShortcut() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+ctrl+alt+d")});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// Top-level windows of another program, on a connection of their own, each
// mapped and managed by the window manager: `count` plain ones, over a window
// of the desktop's own type across the screen, as a desktop session has for
// its background and icons.
class OtherProgramsWindows {
public:
    explicit OtherProgramsWindows(int count) : c_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        desktop_ = create(screen, 0, 0, screen->width_in_pixels, screen->height_in_pixels, "desktop");
        const xcb_atom_t type = X11Support::atom(c_, "_NET_WM_WINDOW_TYPE");
        const xcb_atom_t desktopType = X11Support::atom(c_, "_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, type, XCB_ATOM_ATOM, 32, 1, &desktopType);
        xcb_map_window(c_, desktop_);
        for (int i = 0; i < count; ++i) {
            windows.push_back(create(screen, 100 + 200 * i, 100, 300, 200, "other program"));
            xcb_map_window(c_, windows.back());
        }
        xcb_flush(c_);
        // A window manager started a moment before on a busy machine (mutter)
        // was seen to take over 5 s to manage its first windows.
        managed_ = QTest::qWaitFor(
            [&] {
                const auto list = X11Properties::property(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
                return isViewable(desktop_) && std::all_of(windows.begin(), windows.end(), [&](xcb_window_t w) {
                           return isViewable(w) && std::find(list.begin(), list.end(), w) != list.end();
                       });
            },
            15000);
        for (xcb_window_t w : windows) places_.push_back(placeOf(w));
        minimized_.assign(windows.size(), false);
    }
    ~OtherProgramsWindows() { xcb_disconnect(c_); }
    bool managed() const { return managed_; }
    // Every window the user left open is put aside.
    bool allAway() const {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!minimized_[i] && isShown(windows[i])) return false;
        }
        return true;
    }
    // Every window the user left open is shown again, where it was at first;
    // those the user minimized stay so.
    bool allBackInPlace() const {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (minimized_[i] ? isShown(windows[i]) : !isShown(windows[i]) || placeOf(windows[i]) != places_[i]) return false;
        }
        return true;
    }
    // The user minimizes a window, as a taskbar asks (WM_CHANGE_STATE).
    bool minimize(std::size_t i) {
        X11Support::sendToRoot(c_, windows[i], X11Support::atom(c_, "WM_CHANGE_STATE"), X11Support::iconicState);
        xcb_flush(c_);
        minimized_[i] = true;
        return QTest::qWaitFor([&] { return !isShown(windows[i]); }, 5000);
    }
    // This program shows the desktop, or stops showing it, as the desktop's
    // own button or key does.
    void showDesktop(bool on = true) {
        X11Support::sendToRoot(c_, root(), X11Support::atom(c_, "_NET_SHOWING_DESKTOP"), on ? 1 : 0);
        xcb_flush(c_);
    }

    std::vector<xcb_window_t> windows;

private:
    xcb_window_t create(xcb_screen_t* screen, int x, int y, int width, int height, const std::string& title) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        return w;
    }

    xcb_connection_t* c_;
    xcb_window_t desktop_ = XCB_WINDOW_NONE;
    std::vector<std::pair<int, int>> places_;
    std::vector<bool> minimized_;
    bool managed_ = false;
};

// Every test starts once the window manager announces that it can show the desktop.
// What the messenger saw and did (its debug log) is told when a test fails.
class EwmhShowDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink([this, start = std::chrono::steady_clock::now()](const LogRecord& r) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            logged_.push_back(std::to_string(ms.count()) + " ms " + r.category + ": " + r.message);
        });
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

    // A test that stopped half-way leaves the windows of the next one in view.
    void TearDown() override {
        Log::setSink({});
        if (HasFailure()) {
            std::fprintf(stderr, "What the messenger saw and did:\n");
            for (const std::string& line : logged_) std::fprintf(stderr, "  %s\n", line.c_str());
        }
        if (!showingDesktop()) return;
        xcb_connection_t* c = X11Support::connection();
        X11Support::sendToRoot(c, root(), X11Support::atom(c, "_NET_SHOWING_DESKTOP"), 0);
        xcb_flush(c);
        static_cast<void>(QTest::qWaitFor([] { return !showingDesktop(); }, 2000));
    }

    XcbClient x11;

private:
    std::vector<std::string> logged_;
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allBackInPlace(); }, 5000)) << "round " << round;
        EXPECT_FALSE(showingDesktop());
    }
}

// The panel the button sits in appears while the desktop is shown: a window
// manager may then stop showing the desktop by itself (openbox clears the flag
// and minimizes the other windows). The next press still brings them back.
// The second round's first press comes as soon as the windows are back, before
// the program has taken in the events of their return (a user quick on the
// key), which must not cost it a window of the new round.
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
        static_cast<void>(QTest::qWaitFor([&] { return activeWindow() == static_cast<xcb_window_t>(panel.winId()); }, 2000));
        panel.hide();
        tool.showFromPanel();
        if (round == 0) {
            // Read from the server with the event loop held.
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (!other.allBackInPlace() && std::chrono::steady_clock::now() < until) ::usleep(5000);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allBackInPlace(); }, 5000)) << "round " << round;
        EXPECT_FALSE(showingDesktop());
    }
    EXPECT_FALSE(tool.controller().failed());
}

// The window of another program that had the focus has it again once the
// windows are back, whichever window the window manager chose to focus (marco
// focused the program's own main window). The desktop is shown from the
// panel, which has the focus then and closes as its button is pressed; it is
// brought back by the shortcut, and from the panel again.
TEST_F(EwmhShowDesktop, TheWindowThatHadTheFocusHasItAgain) {
    QWidget main;
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OtherProgramsWindows other(2);
    ASSERT_TRUE(other.managed());
    const xcb_window_t focused = other.windows[0];
    xcb_connection_t* c = X11Support::connection();
    X11Support::sendToRoot(c, focused, X11Support::atom(c, "_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
    xcb_flush(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == focused; }, 5000));

    TestServices test;
    ShowDesktopTool tool(std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>(&x11)), test.services);
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.resize(300, 200);
    const Subscription closesOnPress =
        test.notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { panel.hide(); });
    const auto pressInPanel = [&] {
        panel.show();
        panel.activateWindow();
        static_cast<void>(QTest::qWaitFor([&] { return activeWindow() == static_cast<xcb_window_t>(panel.winId()); }, 2000));
        tool.showFromPanel();
    };
    for (bool fromPanel : {false, true}) {
        pressInPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000));
        if (fromPanel)
            pressInPanel();
        else
            tool.controller().toggle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allBackInPlace(); }, 5000)) << "from the panel: " << fromPanel;
        EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == focused; }, 3000)) << "from the panel: " << fromPanel;
        // The window manager may still move the focus a moment later.
        QTest::qWait(500);
        EXPECT_EQ(activeWindow(), focused) << "from the panel: " << fromPanel;
    }
}

// The desktop shown and brought back by another client: a window the user
// minimizes afterwards is not taken for one still put aside, and the next
// press shows the desktop.
TEST_F(EwmhShowDesktop, WindowsAnotherClientBroughtBackAreNotBroughtBackAgain) {
    OtherProgramsWindows other(2);
    ASSERT_TRUE(other.managed());
    ShowDesktopController controller(std::make_unique<EwmhDockMessenger>(&x11, 0ms));
    controller.start();
    QTest::qWait(100);  // the windows read
    // Each step waits until the program has seen the window manager's changes.
    other.showDesktop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000));
    QTest::qWait(300);
    other.showDesktop(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.allBackInPlace() && !showingDesktop(); }, 5000));
    QTest::qWait(300);
    ASSERT_TRUE(other.minimize(0));
    controller.toggle();
    EXPECT_TRUE(QTest::qWaitFor(showingDesktop, 5000)) << "the press brought back a minimized window instead";
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000));
}

// The program's icon in the session's tray, whose click opens the panel with
// the tool's button in it, as in the program.
class TrayPanel final : private StatusItemHostDelegate {
public:
    TrayPanel(XcbClient& x11, NotificationCenter& center)
        : windows_(X11ProgramWindows::create()),
          panel_(center, makePanelDesktop(x11), windows_.get()),
          host_(XEmbedStatusItemHost::create()) {
        host_->setDelegate(this);
    }
    ~TrayPanel() override { host_->setDelegate(nullptr); }

    // The tool whose button the panel shows.
    void setTool(ShowDesktopTool* tool) { tool_ = tool; }
    bool iconOnScreen() const { return host_->isOnScreen(); }
    bool clickIcon() {
        const auto icon = host_->button()->screenRect();
        return icon && clickAt(icon->center());
    }
    bool panelShown() const { return panel_.isShown(); }
    // The panel is on screen, as the X server has it.
    bool panelViewable() const { return panel_.isShown() && isViewable(xcb_window_t(panel_.panelWindow()->winId())); }
    bool pressShowDesktop() {
        auto* button = panel_.isShown() ? panel_.panelWindow()->findChild<QAbstractButton*>() : nullptr;
        return button && clickAt(button->mapToGlobal(button->rect().center()));
    }

private:
    static bool clickAt(QPoint p) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                                  QStringLiteral("click"), QStringLiteral("1")});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }
    void statusItemClicked() override {
        panel_.toggle(host_->button(), std::unique_ptr<QWidget>(tool_->makeControl().release()));
    }
    void statusItemDragEntered() override {}
    void statusItemDragExited() override {}
    bool statusItemDropped(const DropPayload&) override { return false; }
    void statusItemAppearanceChanged() override {}

    ShowDesktopTool* tool_ = nullptr;
    std::unique_ptr<X11ProgramWindows> windows_;
    MenuBarPanelController panel_;
    std::unique_ptr<XEmbedStatusItemHost> host_;
};

// Shown from the panel or by another client (the desktop's own button or
// key), the desktop stays in reach of the panel: a click on the icon opens it
// (openbox keeps a new window out of taskbars and above the others hidden
// while it shows the desktop, unless asked for; openbox and marco then stop
// showing the desktop and leave every other window minimized), and its button,
// or the tool's shortcut pressed while it is open, brings the windows back in
// place and closes it. A window the user had minimized before stays minimized.
// The desktop may also be shown before the program starts (to reach something
// on it): the windows it put aside are found at the program's first look.
TEST_F(EwmhShowDesktop, ThePanelOpensOverTheShownDesktopAndItsButtonBringsTheWindowsBack) {
    enum class Shown { fromThePanel, byAnotherClient, beforeTheProgramStarts };
    struct Case {
        const char* name;
        Shown shown;
        bool backByShortcut;
    };
    const Case cases[] = {
        {"shown from the panel, back from the panel", Shown::fromThePanel, false},
        {"shown by another client, back from the panel", Shown::byAnotherClient, false},
        {"shown by another client, back by the shortcut", Shown::byAnotherClient, true},
        {"shown before the program starts, back from the panel", Shown::beforeTheProgramStarts, false},
    };
    TestServices test;
    XcbHotKeyBackend keys;
    GlobalHotKey::BackendScope scope(&keys);
    TrayPanel tray(x11, test.notifications);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.iconOnScreen(); }, 10000)) << "the tray never took the icon";
    QTest::qWait(500);  // the tray lays its icons out over a few steps

    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        OtherProgramsWindows other(3);
        ASSERT_TRUE(other.managed());
        ASSERT_TRUE(other.minimize(2));
        if (c.shown == Shown::beforeTheProgramStarts) {
            other.showDesktop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000));
            const auto state =
                X11Properties::property(other.windows[0], "WM_STATE", X11Support::atom(X11Support::connection(), "WM_STATE"));
            if (!state.empty() && state.front() == X11Support::iconicState) {
                // This window manager makes the windows it puts aside iconic, as
                // the one the user minimized: at the program's first look nothing
                // tells them apart.
                std::printf("[ SKIPPED  ] row \"%s\": the windows put aside are iconic\n", c.name);
                continue;
            }
        }
        // The tool as the program starts it, reading the windows at once.
        ShowDesktopTool tool(std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>(&x11, 0ms)),
                             test.services);
        tool.start();
        ASSERT_TRUE(tool.hotKey()->isRegistered());
        tray.setTool(&tool);
        QTest::qWait(100);  // the windows read
        if (c.shown == Shown::byAnotherClient) {
            other.showDesktop();
        } else if (c.shown == Shown::fromThePanel) {
            ASSERT_TRUE(tray.clickIcon());
            ASSERT_TRUE(QTest::qWaitFor([&] { return tray.panelViewable(); }, 5000)) << "no panel";
            QTest::qWait(300);  // drawn
            ASSERT_TRUE(tray.pressShowDesktop());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.panelShown(); }, 5000)) << "the button closes the panel";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.allAway(); }, 5000));

        ASSERT_TRUE(tray.clickIcon());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray.panelViewable(); }, 5000)) << "the panel stayed hidden";
        QTest::qWait(300);  // drawn, and whatever the window manager does on its appearing done
        const QString shot = QCoreApplication::applicationDirPath() +
                             QStringLiteral("/../panel-over-shown-desktop-%1.png").arg(static_cast<int>(row) + 1);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        EXPECT_TRUE(other.allAway()) << "opening the panel brought the windows back";
        if (c.backByShortcut)
            ASSERT_TRUE(pressShortcut());
        else
            ASSERT_TRUE(tray.pressShowDesktop());
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.allBackInPlace(); }, 5000))
            << "the windows stayed away, or a minimized one came back";
        EXPECT_FALSE(showingDesktop());
        EXPECT_FALSE(tool.controller().failed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.panelShown(); }, 5000)) << "the panel stayed open";
        if (tray.panelShown() && tray.clickIcon()) {  // so that the next row starts as it should
            static_cast<void>(QTest::qWaitFor([&] { return !tray.panelShown(); }, 5000));
        }
        tool.stop();
        tray.setTool(nullptr);
    }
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

// A window manager without _NET_SHOWING_DESKTOP: fluxbox has none; under
// the others, the list of what the window manager supports is emptied.
TEST(EwmhShowDesktopUnsupported, ASendFailsAndSaysSo) {
    XcbClient x11;
    std::optional<X11Properties::RootPropertyOverride> bare;
    if (x11.supports("_NET_SHOWING_DESKTOP")) bare.emplace("_NET_SUPPORTED", XCB_ATOM_ATOM, std::vector<std::uint32_t>{});
    std::vector<LogRecord> logged;
    Log::setSink([&](const LogRecord& r) { logged.push_back(r); });
    ShowDesktopController controller(std::make_unique<EwmhDockMessenger>(&x11));
    controller.toggle();
    Log::setSink({});
    EXPECT_TRUE(controller.failed());
    EXPECT_TRUE(controller.problemText());
    EXPECT_FALSE(showingDesktop());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "ShowDesktop");
}

TEST_F(EwmhShowDesktop, WithoutADisplayASendFailsAndSaysSo) {
    std::optional<ScopedEnv> noDisplay(std::in_place, "DISPLAY", std::nullopt);
    XcbClient offline;
    auto dock = std::make_unique<EwmhDockMessenger>(&offline);
    noDisplay.reset();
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
    ASSERT_TRUE(pressShortcut());
    EXPECT_TRUE(QTest::qWaitFor(showingDesktop, 5000));
    ASSERT_TRUE(pressShortcut());
    EXPECT_TRUE(QTest::qWaitFor([] { return !showingDesktop(); }, 5000));
    EXPECT_FALSE(tool.controller().failed());
    tool.stop();
}

}  // namespace
