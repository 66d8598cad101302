#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"

namespace {

using M = Shortcut::Modifiers;
const Shortcut left{123, M::control | M::option};
const Shortcut up{126, M::control | M::option};

// The tool over fake hot keys, a fake window system with one window on one
// screen, and defaults in memory; beeps are counted.
class WindowSnap : public ::testing::Test {
protected:
    void SetUp() override {
        test.services.windowSystem = &windows;
        windows.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        windows.frames[7] = Rect{100, 100, 400, 300};
        windows.front = 7;
    }
    WindowSnapTool& tool() {
        if (!tool_) tool_ = std::make_unique<WindowSnapTool>(test.services, [this] { ++beeps; });
        return *tool_;
    }
    QString status() {
        ViewPtr view = tool().makeStatus();
        return qobject_cast<StatusLabel*>(view.get())->plainText();
    }
    int registered() const { return static_cast<int>(keys.registrations.size()); }

    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    FakeHotKeyBackend& keys = test.hotKeys;
    FakeWindowSystem windows;
    MemoryDefaults& defaults = test.standardDefaults;
    int beeps = 0;
    std::unique_ptr<WindowSnapTool> tool_;
};

TEST_F(WindowSnap, FreshInstallIsOffAndRegistersNothing) {
    tool().start();
    EXPECT_FALSE(tool().isOn());
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt + arrow keys"));
    EXPECT_EQ(tool().diagnosticDetail(), "on: false, accessibility: true, taken shortcuts: 0");
}

TEST_F(WindowSnap, TheSwitchRegistersOnlyWhileRunning) {
    tool().setOn(true);  // stopped: stored only
    EXPECT_EQ(defaults.boolean("windowSnap.on"), true);
    EXPECT_EQ(registered(), 0);
    tool().start();
    EXPECT_EQ(registered(), 4);
    tool().setOn(false);
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(defaults.boolean("windowSnap.on"), false);
    tool().setOn(true);
    EXPECT_EQ(registered(), 4);
    tool().stop();
    EXPECT_EQ(registered(), 0);
}

TEST_F(WindowSnap, ReadsTheStoredSwitchAndSnapsOnAKeyPress) {
    defaults.set("windowSnap.on", DefaultsValue(true));
    tool().start();
    ASSERT_TRUE(keys.press(up));
    EXPECT_EQ(windows.frames[7], (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(WindowSnap, AFailedSnapBeepsAndAnEmptyRestoreDoesNot) {
    defaults.set("windowSnap.on", DefaultsValue(true));
    tool().start();
    keys.press(Shortcut(125, M::control | M::option));  // restore, nothing remembered
    EXPECT_EQ(beeps, 0);
    windows.front.reset();
    keys.press(left);
    EXPECT_EQ(beeps, 1);
}

TEST_F(WindowSnap, WithoutAWindowManagerItWarnsAndBeeps) {
    windows.trusted = false;
    tool().start();
    tool().setOn(true);
    EXPECT_TRUE(tool().needsAttention());
    EXPECT_EQ(status(), QStringLiteral("Needs an X11 session with a window manager"));
    EXPECT_EQ(registered(), 4);  // the keys are held all the same
    keys.press(left);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(windows.moves.empty());
    // Once the session can move windows, the next look at the status sees it.
    windows.trusted = true;
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt + arrow keys"));
    EXPECT_FALSE(tool().needsAttention());
}

TEST_F(WindowSnap, WithoutAnyWindowSystemEveryKeyBeeps) {
    test.services.windowSystem = nullptr;
    tool().setOn(true);
    tool().start();
    EXPECT_FALSE(tool().isTrusted());
    keys.press(left);
    keys.press(up);
    EXPECT_EQ(beeps, 2);
}

TEST_F(WindowSnap, ATakenCombinationIsReportedAndTheOthersStillWork) {
    keys.heldElsewhere.insert(FakeHotKeyBackend::combination(left));
    tool().setOn(true);
    tool().start();
    EXPECT_EQ(registered(), 3);
    EXPECT_EQ(tool().takenShortcuts(), std::vector<Shortcut>{left});
    EXPECT_EQ(status(), QStringLiteral("A shortcut is used by another app"));
    EXPECT_EQ(tool().diagnosticDetail(), "on: true, accessibility: true, taken shortcuts: 1");
    EXPECT_TRUE(keys.press(up));
    tool().stop();
    EXPECT_TRUE(tool().takenShortcuts().empty());
}

TEST_F(WindowSnap, AWarningStaysOrangeWhereThePanelColoursItsStatusLines) {
    windows.trusted = false;
    tool().setOn(true);
    ViewPtr view = tool().makeStatus();
    // The panel gives every status line its secondary colour.
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    view->setPalette(palette);
    EXPECT_EQ(view->palette().color(view->foregroundRole()), ToolViews::warningColour());
    windows.trusted = true;
    tool().refreshTrust();
    EXPECT_EQ(view->palette().color(view->foregroundRole()), QColor(Qt::gray));
}

TEST_F(WindowSnap, ShortcutTextsAreTheGlyphsOfCtrlAltArrows) {
    std::vector<std::string> texts;
    for (const auto& b : WindowSnapTool::shortcuts()) texts.push_back(b.shortcut.text(nullptr));
    EXPECT_EQ(texts, (std::vector<std::string>{"Ctrl+Alt+←", "Ctrl+Alt+→", "Ctrl+Alt+↑", "Ctrl+Alt+↓"}));
}

TEST_F(WindowSnap, MainPageShowsTheWarningAndTheTakenRowsAsTheStateChanges) {
    keys.heldElsewhere.insert(FakeHotKeyBackend::combination(up));
    windows.trusted = false;
    tool().start();
    ViewPtr page = tool().makeMain();
    page->show();
    auto* warning = page->findChild<QWidget*>(QStringLiteral("trustWarning"));
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isVisible());
    auto* toggle = page->findChild<QAbstractButton*>(QStringLiteral("windowSnapSwitch"));
    toggle->click();
    EXPECT_TRUE(tool().isOn());
    EXPECT_TRUE(warning->isVisible());
    const auto taken = page->findChildren<QLabel*>(QStringLiteral("taken"));
    ASSERT_EQ(taken.size(), 4);
    EXPECT_EQ((std::vector<bool>{taken[0]->isVisible(), taken[1]->isVisible(), taken[2]->isVisible(), taken[3]->isVisible()}),
              (std::vector<bool>{false, false, true, false}));
    tool().setOn(false);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(taken[2]->isVisible());
}

}  // namespace
