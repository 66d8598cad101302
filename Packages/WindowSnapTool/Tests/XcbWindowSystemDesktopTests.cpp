#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "SnapDesktop.h"
#include "WindowSnapTool/Core/SnapLayout.h"
#include "WindowSnapTool/Core/WindowSnapper.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"

namespace {
using namespace SnapDesktop;

// The private desktop: one screen of 1280 x 800 with a 24-point tray along the top.
const Box leftHalf{0, 24, 640, 776};
const Box rightHalf{640, 24, 640, 776};
const Box wholeScreen{0, 24, 1280, 776};

// The frame the snapper remembers for a window, in root coordinates (the
// first screen, `height` tall, starts at the root's origin).
Box remembered(const WindowSnapper& snapper, WindowSystem::Window window, double height) {
    const auto saved = snapper.memory().frame(window);
    if (!saved) return {};
    const Rect r = SnapLayout::toWindowSystem(*saved, height);
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

bool settlesAt(xcb_window_t window, const Box& expected) {
    return QTest::qWaitFor([&] { return frameOf(window) == expected; }, 5000);
}

// Whether `frame` is `wanted`; for a window that sizes in steps, it may be up
// to one step smaller, and then keeps to the top edge and to the right edge
// when `rightEdge`, else to the left one.
bool placed(const Box& frame, const Box& wanted, bool rightEdge, int stepX = 1, int stepY = 1) {
    const bool width = frame.width <= wanted.width && frame.width > wanted.width - stepX;
    const bool height = frame.height <= wanted.height && frame.height > wanted.height - stepY;
    const bool x = rightEdge ? frame.x + frame.width == wanted.x + wanted.width : frame.x == wanted.x;
    return width && height && x && frame.y == wanted.y;
}

// Whether the running window manager keeps a window's size steps even when it
// fills the screen with it: KWin and IceWM do, in their maximized state too.
bool keepsStepsWhenFilling() {
    const auto check = property(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.empty()) return false;
    xcb_connection_t* c = X11Support::connection();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, check.front(), X11Support::atom(c, "_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string name;
    if (reply) name.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return name == "KWin" || name.rfind("IceWM", 0) == 0;
}

struct WindowKind {
    const char* option;  // of pellomar-snap-target
    int stepX, stepY;
};

// Under each window manager (the test program runs once under each), the
// frame, as the window manager draws it, lands exactly where asked (a window
// that sizes in steps may come out a step short of a half, and of the whole
// screen only where the window manager keeps the steps even then), and a
// restore brings it back to the very frame it had, however often it goes back
// and forth.
class SnapUnderWindowManager : public ::testing::TestWithParam<WindowKind> {};

TEST_P(SnapUnderWindowManager, HalvesAndTheWholeScreenExactlyAndBackWithoutDrift) {
    ASSERT_TRUE(windowManagerReady());
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    const WindowKind kind = GetParam();
    TargetWindow target(100, 100, 400, 290, kind.option);
    ASSERT_NE(target.window, 0u);
    const Box before = *frameOf(target.window);
    const Box area = workArea();
    const int half = area.width / 2;
    const struct {
        SnapAction action;
        Box wanted;
        bool rightEdge;
    } steps[] = {{SnapAction::left, {area.x, area.y, half, area.height}, false},
                 {SnapAction::right, {area.x + area.width - half, area.y, half, area.height}, true},
                 {SnapAction::maximize, area, false}};
    for (int cycle = 0; cycle < 4; ++cycle) {
        for (const auto& step : steps) {
            // The snapper moves the window in front: any other window that comes up moves instead.
            ASSERT_EQ(activeWindow(), target.window) << "another window took the focus";
            ASSERT_TRUE(snapper.perform(step.action));
            const bool exact = step.action == SnapAction::maximize && !keepsStepsWhenFilling();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return placed(*frameOf(target.window), step.wanted, step.rightEdge, exact ? 1 : kind.stepX,
                                  exact ? 1 : kind.stepY);
                },
                5000))
                << "cycle " << cycle << ", action " << int(step.action) << ": " << *frameOf(target.window) << " for "
                << step.wanted;
        }
        ASSERT_TRUE(snapper.perform(SnapAction::restore));
        EXPECT_TRUE(settlesAt(target.window, before))
            << "cycle " << cycle << ": " << *frameOf(target.window) << " for " << before;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SnapUnderWindowManager,
                         ::testing::Values(WindowKind{nullptr, 1, 1}, WindowKind{"terminal", 6, 13}, WindowKind{"xterm", 6, 13}),
                         [](const auto& info) {
                             const std::string option = info.param.option ? info.param.option : "";
                             return option == "xterm" ? "Xterm" : option == "terminal" ? "Terminal" : "Plain";
                         });

TEST(XcbWindowSystem, ReadsTheScreenAndTheFrontWindowsFrame) {
    ASSERT_TRUE(windowManagerReady());
    XcbClient x11;
    XcbWindowSystem windows(x11);
    ASSERT_TRUE(windows.isTrusted());
    const auto screens = windows.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1280, 776}));  // y up: the tray takes the top

    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    EXPECT_EQ(windows.focusedWindow(), target.window);
    const auto f = frameOf(target.window);
    ASSERT_TRUE(f);
    EXPECT_EQ(windows.frame(target.window), (Rect{double(f->x), double(f->y), double(f->width), double(f->height)}));
}

TEST(XcbWindowSystem, SnapsARealWindowAndPutsItBack) {
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(snapper.perform(SnapAction::left));
    const Box before = remembered(snapper, target.window, 800);
    EXPECT_EQ(before.width, 400 + 2);  // the client area with openbox's borders
    EXPECT_TRUE(settlesAt(target.window, leftHalf)) << frameOf(target.window)->x << "," << frameOf(target.window)->y;
    ASSERT_TRUE(snapper.perform(SnapAction::right));
    EXPECT_TRUE(settlesAt(target.window, rightHalf));
    ASSERT_TRUE(snapper.perform(SnapAction::maximize));
    EXPECT_TRUE(settlesAt(target.window, wholeScreen));
    ASSERT_TRUE(snapper.perform(SnapAction::restore));
    EXPECT_TRUE(settlesAt(target.window, before));
}

TEST(XcbWindowSystem, AMaximizedWindowIsTakenOutOfThatStateAndMoved) {
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    xcb_connection_t* c = X11Support::connection();
    const xcb_atom_t vertical = X11Support::atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = X11Support::atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const auto maximized = [&] {
        const auto state = property(target.window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(state.begin(), state.end(), vertical) != state.end();
    };
    X11Support::sendToRoot(c, target.window, X11Support::atom(c, "_NET_WM_STATE"), 1, vertical, horizontal);
    xcb_flush(c);
    // Maximized, and framed as such: openbox drops the side borders then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto e = property(target.window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
            return maximized() && e.size() == 4 && e[0] == 0;
        },
        5000));
    ASSERT_TRUE(snapper.perform(SnapAction::left));
    EXPECT_TRUE(settlesAt(target.window, leftHalf)) << frameOf(target.window)->x << "," << frameOf(target.window)->y << " "
                                                    << frameOf(target.window)->width << "x" << frameOf(target.window)->height;
    EXPECT_FALSE(maximized());
}

TEST(XcbWindowSystem, AWindowWithItsOwnTitleBarIsLaidOutWithoutItsShadow) {
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    TargetWindow target(100, 120, 400, 300, "shadow");
    ASSERT_NE(target.window, 0u);
    // Its visible part: its frame (the window with whatever border the window
    // manager gives it) less 8 points left and right, 6 at the top and 10 at
    // the bottom.
    const auto visible = [&]() -> std::optional<Box> {
        const auto f = frameOf(target.window);
        if (!f) return std::nullopt;
        return Box{f->x + 8, f->y + 6, f->width - 16, f->height - 16};
    };
    const Box v0 = *visible();
    EXPECT_EQ(windows.frame(target.window), (Rect{double(v0.x), double(v0.y), double(v0.width), double(v0.height)}));
    ASSERT_TRUE(snapper.perform(SnapAction::left));
    // The visible part fills the half; the shadow reaches past the screen's edges.
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible() == leftHalf; }, 5000))
        << visible()->x << "," << visible()->y << " " << visible()->width << "x" << visible()->height;
}

TEST(XcbWindowSystem, ReportsADestroyedWindowSoItsMemoryGoes) {
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    std::vector<WindowSystem::Window> closed;
    auto sub = windows.windowClosed.connect([&](WindowSystem::Window w) { closed.push_back(w); });
    xcb_window_t id = 0;
    {
        TargetWindow target(100, 120, 400, 300);
        ASSERT_NE(target.window, 0u);
        id = target.window;
        ASSERT_TRUE(snapper.perform(SnapAction::left));
        EXPECT_TRUE(snapper.memory().frame(id).has_value());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closed.empty(); }, 5000));
    EXPECT_EQ(closed, std::vector<WindowSystem::Window>{id});
    EXPECT_FALSE(snapper.memory().frame(id).has_value());
    // The window is gone: nothing to read, nothing to move.
    EXPECT_EQ(windows.frame(id), std::nullopt);
    EXPECT_FALSE(windows.setFrame(id, Rect{0, 0, 100, 100}));
}

TEST(XcbWindowSystem, WithoutEwmhSupportNothingIsReadOrMoved) {
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    const Box before = *frameOf(target.window);
    X11Properties::RootPropertyOverride bare("_NET_SUPPORTED", XCB_ATOM_ATOM, {});
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    EXPECT_FALSE(windows.isTrusted());
    EXPECT_FALSE(snapper.perform(SnapAction::maximize));
    EXPECT_EQ(frameOf(target.window), before);
}

TEST(XcbWindowSystem, AStalledServerMakesASnapFailInsteadOfFreezing) {
    XcbClient x11;
    XcbWindowSystem windows(x11);
    WindowSnapper snapper(windows);
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(windows.isTrusted());
    // Another client holds the server: it answers no one else until released.
    xcb_connection_t* other = X11Support::connection();
    xcb_grab_server(other);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the grab is in effect
    const bool snapped = snapper.perform(SnapAction::left);
    xcb_ungrab_server(other);
    xcb_flush(other);
    EXPECT_FALSE(snapped);
    EXPECT_TRUE(snapper.memory().saved.empty());
    // Once the server answers again, so does the window system.
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapper.perform(SnapAction::left); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameOf(target.window) == leftHalf; }, 5000));
}

// A second, smaller monitor to the right of the first, made of the one screen
// of the private desktop with RandR monitors.
class TwoMonitors : public ::testing::Test {
protected:
    void SetUp() override {
        ok_ = run({"--setmonitor", "A", "800/200x800/200+0+0", "screen"}) &&
              run({"--setmonitor", "B", "480/120x600/150+800+0", "none"});
    }
    void TearDown() override {
        run({"--delmonitor", "A"});
        run({"--delmonitor", "B"});
    }
    static bool run(QStringList args) {
        QProcess p;
        p.start(QStringLiteral("xrandr"), args);
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }
    bool ok_ = false;
};

TEST_F(TwoMonitors, WalksTheWindowAcrossMonitorsOfDifferentSizes) {
    ASSERT_TRUE(windowManagerReady());
    XcbClient x11;
    XcbWindowSystem windows(x11);
    if (!ok_ || windows.screens().size() != 2) GTEST_SKIP() << "this X server cannot split its screen into monitors";
    // The tray sets its strut again for the new monitors a moment after they
    // appear: the test starts once the desktop shows it.
    auto screens = windows.screens();
    const bool settled = QTest::qWaitFor(
        [&] {
            screens = windows.screens();
            return screens.size() == 2 && screens[1].visibleFrame == (Rect{800, 200, 480, 576});
        },
        15000);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(settled) << "the tray's strut stays off the second monitor";
    EXPECT_EQ(screens[1].frame, (Rect{800, 200, 480, 600}));  // y up: its top is level with the first one's
    WindowSnapper snapper(windows);
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(snapper.perform(SnapAction::right));
    // Where the window was when first snapped (the window manager may still
    // have been placing it for the new monitors before that).
    const Box before = remembered(snapper, target.window, 800);
    // The tray reserves the top of B only.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 800, 800}));
    EXPECT_EQ(screens[1].visibleFrame, (Rect{800, 200, 480, 576}));
    EXPECT_TRUE(settlesAt(target.window, (Box{400, 0, 400, 800})));
    ASSERT_TRUE(snapper.perform(SnapAction::right));  // again: on to the left half of B
    EXPECT_TRUE(settlesAt(target.window, (Box{800, 24, 240, 576})));
    ASSERT_TRUE(snapper.perform(SnapAction::restore));
    EXPECT_TRUE(settlesAt(target.window, before));
}

}  // namespace
