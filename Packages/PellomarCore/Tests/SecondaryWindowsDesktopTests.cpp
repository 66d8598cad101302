// The program's secondary windows as a real window manager (openbox) has them:
// the panel at the tray icon and a confirmation are not tasks of their own in
// taskbars and pagers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "PellomarCore/Linux/X11ProgramWindows.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "PellomarCore/UI/SecondaryWindows.h"

namespace {
constexpr int patience = 10000;
// WM_STATE's states (ICCCM).

// The window manager manages the window (its WM_STATE says normal) and keeps
// it out of taskbars and pagers: window managers write _NET_WM_STATE from
// their own record of the window, so the states are there only if it took them.
bool managedAsNoTask(WId window) {
    xcb_connection_t* c = X11Support::connection();
    const auto atoms =
        X11Support::atoms(c, {"WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    const auto id = xcb_window_t(window);
    const auto states = X11Support::property32(c, id, atoms[1], XCB_ATOM_ATOM);
    const auto has = [&](xcb_atom_t state) { return std::find(states.begin(), states.end(), state) != states.end(); };
    const auto managed = X11Support::property32(c, id, atoms[0], atoms[0]);
    return !managed.empty() && managed[0] == X11Support::normalState && has(atoms[2]) && has(atoms[3]);
}

TEST(SecondaryWindowsDesktop, ThePanelAtTheTrayIconIsNoTaskEachTimeItOpens) {
    NotificationCenter center;
    const auto windows = X11ProgramWindows::create();
    ASSERT_TRUE(windows) << "no X11 display";
    MenuBarPanelController panel(center, nullptr, windows.get());
    for (int round = 1; round <= 2; ++round) {
        panel.toggle(nullptr, std::make_unique<QLabel>(QStringLiteral("Panel")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isShown() && panel.panelWindow()->isVisible(); }, patience));
        EXPECT_TRUE(QTest::qWaitFor([&] { return managedAsNoTask(panel.panelWindow()->winId()); }, patience))
            << "round " << round;
        panel.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isShown(); }, patience));
    }
}

TEST(SecondaryWindowsDesktop, AConfirmationRunUntilAnsweredIsNoTask) {
    const auto windows = X11ProgramWindows::create();
    ASSERT_TRUE(windows) << "no X11 display";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pellomar Kit"), QStringLiteral("Go on?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    SecondaryWindows::keepOutOfTaskbars(box, windows.get());
    bool noTask = false;
    QTimer::singleShot(0, &box, [&] {
        noTask = QTest::qWaitFor([&] { return box.isVisible() && managedAsNoTask(box.winId()); }, patience);
        box.reject();
    });
    box.exec();
    EXPECT_TRUE(noTask);
}
}  // namespace
