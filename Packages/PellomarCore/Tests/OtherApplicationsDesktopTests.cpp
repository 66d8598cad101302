/*
 * Tests on a live X display that Hide Others iconifies another program's window and that Show All
 * brings back only what Hide Others hid. Each OtherProgram starts an xmessage under a chosen
 * instance name. It then polls the root window's _NET_CLIENT_LIST until a window whose WM_CLASS
 * starts with that name appears. isHidden reads the window's _NET_WM_STATE. One window is
 * minimized with xdotool before Hide Others, so Show All must leave that one hidden.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "PellomarCore/Linux/X11OtherApplications.h"
#include "PellomarCore/Linux/X11Support.h"
#include "X11Properties.h"

namespace {

using X11Properties::property;

// Asks for at most 256 four-byte units of WM_CLASS. The value is the instance and then the class,
// each ending in NUL, so the returned string keeps those NULs inside it. If there is no reply, the
// result is empty.
std::string wmClass(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    std::string out;
    auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        out.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return out;
}

// The managed window of another program, started for the test.
struct OtherProgram {
    QProcess process;
    xcb_window_t window = XCB_WINDOW_NONE;
    // `name` tells its window from other ones (the instance part of its WM_CLASS).
    explicit OtherProgram(const std::string& name) {
        process.start(QStringLiteral("xmessage"),
                      {QStringLiteral("-name"), QString::fromStdString(name), QStringLiteral("another program")});
        const xcb_window_t root = X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber());
        (void)QTest::qWaitFor(
            [&] {
                for (auto w : property(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
                    // Matching name plus NUL as a prefix matches only the whole instance part, so
                    // "other" does not match an instance such as "otherwise". If several windows
                    // match, the last one in the list wins.
                    if (wmClass(w).rfind(name + '\0', 0) == 0) window = w;
                }
                // If nothing matches within 10 s, window stays XCB_WINDOW_NONE and the test's
                // first assertions fail.
                return window != XCB_WINDOW_NONE;
            },
            10000);
    }
    ~OtherProgram() {
        process.kill();
        // Waits up to 3 s so the killed xmessage is reaped before the next test starts.
        process.waitForFinished(3000);
    }
    bool isHidden() const {
        const xcb_atom_t hidden = X11Support::atom(X11Support::connection(), "_NET_WM_STATE_HIDDEN");
        for (auto s : property(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
            if (s == hidden) return true;
        }
        return false;
    }
};

// Show All brings back what Hide Others put away, and leaves a window the
// user had minimized before as it was.
TEST(OtherApplications, HideOthersIconifiesAnotherProgramAndShowAllBringsBackOnlyThat) {
    OtherProgram other("other");
    OtherProgram minimized("minimized");
    ASSERT_NE(other.window, static_cast<xcb_window_t>(XCB_WINDOW_NONE)) << "xmessage did not map a window";
    ASSERT_NE(minimized.window, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    ASSERT_NE(minimized.window, other.window);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(minimized.window)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return minimized.isHidden(); }, 5000));

    X11OtherApplications others;
    others.hideOthers();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isHidden(); }, 5000));
    others.showAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.isHidden(); }, 5000));
    // A fixed pause is used because a window that stays minimized sends no event to wait for.
    QTest::qWait(300);  // the window manager has dealt with every request
    EXPECT_TRUE(minimized.isHidden()) << "Show All brought back a window the user had minimized";
}

}  // namespace
