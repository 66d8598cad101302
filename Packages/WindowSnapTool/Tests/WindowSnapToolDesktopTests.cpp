#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <cstdlib>

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Testing/LettersLayout.h"
#include "PellomarCore/Testing/TestServices.h"
#include "SnapDesktop.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"
#include "Xdotool.h"

namespace {
using namespace SnapDesktop;

// Another program that holds Ctrl+Alt+Up for itself, on a connection of its own.
class OtherProgramHoldingUp {
public:
    OtherProgramHoldingUp() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xff52);  // Up
        if (codes) keyCode_ = codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
        auto* error = xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keyCode_,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        holds_ = keyCode_ != 0 && !error;
        std::free(error);
    }
    ~OtherProgramHoldingUp() { xcb_disconnect(c_); }
    bool holds() const { return holds_; }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_keycode_t keyCode_ = 0;
    bool holds_ = false;
};

// The tool over the real hot keys and windows of the private desktop, run
// under each window manager with its own bindings of Ctrl+Alt and the arrows
// (desktop switching, by default) taken out of a private configuration
// (scripts/window-manager-session).
class SnapToolOnDesktop : public ::testing::Test {
protected:
    void SetUp() override { test.services.windowSystem = &windows; }

    void makeTool() {
        tool = std::make_unique<WindowSnapTool>(test.services, [this] { ++beeps; });
        tool->setOn(true);
    }
    // Starts the tool until the keys it can have are held (a window manager
    // lets go of its own bindings a moment after it reloads them).
    bool startHolding(std::size_t taken) {
        return QTest::qWaitFor(
            [&] {
                tool->stop();
                tool->start();
                return tool->takenShortcuts().size() == taken;
            },
            5000);
    }
    static bool press(const char* keys) { return xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}).has_value(); }
    bool settlesAt(xcb_window_t window, const Box& expected) {
        return QTest::qWaitFor([&] { return frameOf(window) == expected; }, 5000);
    }

    TestServices test;
    XcbHotKeyBackend keys;
    GlobalHotKey::BackendScope scope{&keys};
    XcbClient x11;
    XcbWindowSystem windows{x11};
    int beeps = 0;
    std::unique_ptr<WindowSnapTool> tool;
};

TEST_F(SnapToolOnDesktop, TheHotKeysSnapARealWindowAndPutItBack) {
    makeTool();
    ASSERT_TRUE(startHolding(0));
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    const Box before = *frameOf(target.window);
    const Box area = workArea();
    const int half = area.width / 2;

    ASSERT_TRUE(press("ctrl+alt+Left"));
    EXPECT_TRUE(settlesAt(target.window, (Box{area.x, area.y, half, area.height}))) << *frameOf(target.window);
    ASSERT_TRUE(press("ctrl+alt+Right"));
    EXPECT_TRUE(settlesAt(target.window, (Box{area.x + area.width - half, area.y, half, area.height})))
        << *frameOf(target.window);
    ASSERT_TRUE(press("ctrl+alt+Up"));
    EXPECT_TRUE(settlesAt(target.window, area)) << *frameOf(target.window);
    ASSERT_TRUE(press("ctrl+alt+Down"));
    EXPECT_TRUE(settlesAt(target.window, before)) << *frameOf(target.window);
    EXPECT_EQ(beeps, 0);
}

TEST_F(SnapToolOnDesktop, AKeyAnotherProgramHoldsIsReportedAndTheOthersStillWork) {
    makeTool();
    ASSERT_TRUE(startHolding(0));
    tool->stop();
    OtherProgramHoldingUp other;
    ASSERT_TRUE(other.holds());
    tool->start();
    EXPECT_EQ(tool->takenShortcuts(), std::vector<Shortcut>{SnapShortcuts::defaults()[2].shortcut});
    EXPECT_EQ(tool->diagnosticDetail(), "switched on, may move windows, 1 shortcut taken by another program");
    TargetWindow target(100, 120, 400, 300);
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(press("ctrl+alt+Left"));
    const Box area = workArea();
    EXPECT_TRUE(settlesAt(target.window, (Box{area.x, area.y, area.width / 2, area.height})));
    tool->stop();
    EXPECT_TRUE(tool->takenShortcuts().empty());
}

// The running window manager's name, as xprop reads it from the window that
// _NET_SUPPORTING_WM_CHECK names.
std::string announcedWindowManager() {
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("id=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # //p'); "
                                                  "xprop -id \"$id\" _NET_WM_NAME | sed -n 's/.*= \"\\(.*\\)\"/\\1/p'")});
    if (!p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

// Under each window manager the tool reads its name as it announces itself,
// and a key that holds Super with Ctrl says to press Super first under IceWM
// only (which takes a Super pressed after Ctrl for its own menu).
TEST_F(SnapToolOnDesktop, TheWindowManagerIsReadAsItNamesItselfAndOnlyIceWMGetsTheNoteOnSuper) {
    const std::string announced = announcedWindowManager();
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(windows.windowManagerName(), announced);
    const LettersLayout layout;
    test.services.keyboardLayout = &layout;
    makeTool();
    tool->shortcuts().setShortcut(SnapAction::left,
                                  Shortcut(ArrowKey::left, Shortcut::Modifiers::control | Shortcut::Modifiers::command));
    ViewPtr page = tool->makeSettings();
    const auto notes = page->findChildren<QLabel*>(QStringLiteral("superFirst"));
    ASSERT_EQ(notes.size(), 4);
    EXPECT_EQ(notes[0]->isVisibleTo(page.get()), announced.starts_with("IceWM")) << announced;
    EXPECT_FALSE(notes[2]->isVisibleTo(page.get()));  // Ctrl+Alt+Up
    page.reset();
    tool.reset();
}

}  // namespace
