/*
 * Tests WindowSnapTool over TestServices, with fake hot keys, a FakeWindowSystem holding window 7
 * in front on one 1440 by 900 screen, and defaults in memory; every beep is counted. The tool is
 * built lazily, so a test can store a switch, mark combinations as held elsewhere or drop the
 * window system first, and resetting it acts like a new run over the same defaults. The cases
 * cover the stored switch and when keys are registered, snapping and beeping on presses, the trust
 * warning, taken combinations in status and pages, recording keys in Settings, and the IceWM note
 * on Super.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "WindowSnapTool/Core/SnapShortcuts.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"

namespace {

using M = Shortcut::Modifiers;
// The combinations the tool is expected to use for left and maximize until the user chooses
// others.
const Shortcut left{ArrowKey::left, M::control | M::option};
const Shortcut up{ArrowKey::up, M::control | M::option};
const Shortcut superLeft{ArrowKey::left, M::command};

// The keys the tests type, as the X11 platform reports them: X key code to stored key code.
class ArrowsLayout final : public KeyboardLayout {
public:
    // Gives no characters, so key names come out as the arrow glyphs alone.
    std::optional<std::string> characters(std::uint32_t) const override { return std::nullopt; }
    // Maps the X key codes that press() sends, 113, 114, 111 and 116, to the four arrows; any
    // other code is unknown.
    std::optional<std::uint32_t> keyCode(std::uint32_t nativeKeyCode, std::uint32_t) const override {
        switch (nativeKeyCode) {
            case 113:
                return ArrowKey::left;
            case 114:
                return ArrowKey::right;
            case 111:
                return ArrowKey::up;
            case 116:
                return ArrowKey::down;
            default:
                return std::nullopt;
        }
    }
};

// The tool over fake hot keys, a fake window system with one window on one
// screen, and defaults in memory; beeps are counted.
class WindowSnap : public ::testing::Test {
protected:
    void SetUp() override {
        test.services.windowSystem = &windows;
        // One screen at the origin: maximize gives {0, 0, 1440, 900} and the left half {0, 0, 720,
        // 900}.
        windows.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        windows.frames[7] = Rect{100, 100, 400, 300};
        windows.front = 7;
    }
    WindowSnapTool& tool() {
        // Built on first use; tool_.reset() followed by tool() gives a fresh tool that reads what
        // the earlier one stored.
        if (!tool_) tool_ = std::make_unique<WindowSnapTool>(test.services, [this] { ++beeps; });
        return *tool_;
    }
    QString status() {
        // A new status view on each call, so the text reflects the state at that moment, as the
        // trust change in one test relies on.
        ViewPtr view = tool().makeStatus();
        return qobject_cast<StatusLabel*>(view.get())->plainText();
    }
    int registered() const { return static_cast<int>(keys.registrations.size()); }

    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    // keys is the same backend the scope installs, so its registrations and presses are the
    // tool's.
    FakeHotKeyBackend& keys = test.hotKeys;
    FakeWindowSystem windows;
    // The defaults where the tool stores its switch under "windowSnap.on".
    MemoryDefaults& defaults = test.standardDefaults;
    int beeps = 0;
    // Last member, so destroyed first while the backend and window system still exist.
    std::unique_ptr<WindowSnapTool> tool_;
};

TEST_F(WindowSnap, FreshInstallIsOffAndRegistersNothing) {
    tool().start();
    EXPECT_FALSE(tool().isOn());
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt + arrow keys"));
    EXPECT_EQ(tool().diagnosticDetail(), "switched off, may move windows, no shortcut taken by another program");
}

TEST_F(WindowSnap, TheSwitchRegistersOnlyWhileRunning) {
    // While stopped the switch is only stored; start registers all four, and switching off or
    // stopping takes them all away.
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
    // Up is maximize, so window 7 fills the whole screen without a beep.
    EXPECT_EQ(windows.frames[7], (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(WindowSnap, AFailedSnapBeepsAndAnEmptyRestoreDoesNot) {
    defaults.set("windowSnap.on", DefaultsValue(true));
    tool().start();
    // Down is restore; with no frame remembered it does nothing and stays silent.
    keys.press(Shortcut(ArrowKey::down, M::control | M::option));  // restore, nothing remembered
    EXPECT_EQ(beeps, 0);
    // With no front window the left snap has nothing to move and beeps once.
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
    // Even without a window manager the four keys are registered; a press then beeps and moves no
    // window.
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
    // With no window system at all the tool is not trusted and each press beeps: two presses, two
    // beeps.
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
    // The held combination is not registered, leaving 3 of 4, and the maximize key still works.
    EXPECT_EQ(registered(), 3);
    EXPECT_EQ(tool().takenShortcuts(), std::vector<Shortcut>{left});
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt+← is used by another app: choose another one in Settings"));
    EXPECT_EQ(tool().diagnosticDetail(), "switched on, may move windows, 1 shortcut taken by another program");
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
    // Turns the text gray as the panel does; a warning must still show the warning colour, and
    // only once trust is refreshed does the view take the gray.
    palette.setColor(QPalette::WindowText, Qt::gray);
    view->setPalette(palette);
    EXPECT_EQ(view->palette().color(view->foregroundRole()), ToolViews::warningColour());
    windows.trusted = true;
    tool().refreshTrust();
    EXPECT_EQ(view->palette().color(view->foregroundRole()), QColor(Qt::gray));
}

TEST_F(WindowSnap, ShortcutTextsAreTheGlyphsOfCtrlAltArrows) {
    std::vector<std::string> texts;
    // Passing nullptr for the layout gives the plain glyph texts.
    for (const auto& b : SnapShortcuts::defaults()) texts.push_back(b.shortcut.text(nullptr));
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
    // Switching on reveals the trust warning and the taken label of the maximize row only, index
    // 2; switching off hides both again and unchecks the switch.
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

namespace {

// A key press as the X11 platform delivers it, to the widget that has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 x11KeyCode) {
    // The X key code goes in as the native scan code, which ArrowsLayout maps to the stored arrow
    // key.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, x11KeyCode, 0, 0, QString());
    // Falls back to the active window when nothing has focus; the ASSERT ends this helper early
    // when neither exists.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(target);
    QApplication::sendEvent(target, &event);
}

TEST_F(WindowSnap, TheSettingsRecordOtherKeysThatSnapAtOnceAndStay) {
    ArrowsLayout layout;
    test.services.keyboardLayout = &layout;
    keys.heldElsewhere.insert(FakeHotKeyBackend::combination(left));
    tool().setOn(true);
    tool().start();
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt+← is used by another app: choose another one in Settings"));
    ViewPtr page = tool().makeSettings();
    ASSERT_TRUE(page);
    page->show();
    // Makes the page the active window so press() has a target.
    QApplication::setActiveWindow(page.get());
    const auto recorders = page->findChildren<ShortcutRecorder*>();
    ASSERT_EQ(recorders.size(), 4);
    QPushButton* button = recorders[0]->findChild<QPushButton*>();
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Alt+←"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(recorders[0]->isRecording());
    // Super+Left ends recording and replaces the held Ctrl+Alt+Left, so nothing is taken,
    // Super+Left snaps the left half, and the old combination is no longer registered.
    press(Qt::Key_Left, Qt::MetaModifier, 113);
    EXPECT_FALSE(recorders[0]->isRecording());
    EXPECT_EQ(button->text(), QStringLiteral("Super+←"));

    EXPECT_TRUE(tool().takenShortcuts().empty());
    EXPECT_EQ(status(), QStringLiteral("Super+←, Ctrl+Alt+→, Ctrl+Alt+↑, Ctrl+Alt+↓"));
    ASSERT_TRUE(keys.press(superLeft));
    EXPECT_EQ(windows.frames[7], (Rect{0, 0, 720, 900}));
    EXPECT_FALSE(keys.press(left));

    // The same keys recorded for "Fill the screen" move there: the first row shows none.
    QTest::mouseClick(recorders[2]->findChild<QPushButton*>(), Qt::LeftButton);
    // Recording the same combination on the Fill the screen row moves it there and leaves the left
    // row with None.
    press(Qt::Key_Left, Qt::MetaModifier, 113);
    EXPECT_EQ(button->text(), QStringLiteral("None"));
    EXPECT_EQ(recorders[2]->findChild<QPushButton*>()->text(), QStringLiteral("Super+←"));

    // Stored: a new run of the program snaps with them.
    page.reset();
    // The page goes before the tool; the rebuilt tool reads the stored choice, so Super+Left now
    // maximizes.
    tool_.reset();
    tool().start();
    ASSERT_TRUE(keys.press(superLeft));
    EXPECT_EQ(windows.frames[7], (Rect{0, 0, 1440, 900}));
}

TEST_F(WindowSnap, TheStatusNamesEveryTakenKeyAndTheMainPageFollowsTheChoice) {
    keys.heldElsewhere.insert(FakeHotKeyBackend::combination(left));
    keys.heldElsewhere.insert(FakeHotKeyBackend::combination(up));
    tool().setOn(true);
    tool().start();
    // Two taken keys give the plural wording, joined in table order.
    EXPECT_EQ(status(), QStringLiteral("Ctrl+Alt+←, Ctrl+Alt+↑ are used by another app: choose others in Settings"));
    ViewPtr page = tool().makeMain();
    const auto texts = page->findChildren<QLabel*>(QStringLiteral("keys"));
    ASSERT_EQ(texts.size(), 4);
    // The main page's key labels follow a change made after the page was built.
    tool().shortcuts().setShortcut(SnapAction::left, std::nullopt);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("None"));
    std::any opened;
    Subscription watch =
        test.notifications.observe(ShellNotifications::pellomarOpenSettings, [&](const std::any& o) { opened = o; });
    page->findChild<QAbstractButton*>(QStringLiteral("changeShortcuts"))->click();
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::any_cast<std::string>(opened), "windowSnap");
    // With every action cleared the status asks for shortcuts instead of listing any.
    for (SnapAction a : SnapActions::allCases) tool().shortcuts().setShortcut(a, std::nullopt);
    EXPECT_EQ(status(), QStringLiteral("No shortcuts: choose them in Settings"));
}

// IceWM takes a Super pressed after Ctrl: where it runs, a recorded shortcut
// that holds Super with another modifier says to press Super first, on its
// row in Settings, in the status and in "How it works", which names the keys
// in use. Elsewhere nothing is said.
TEST_F(WindowSnap, UnderIceWMKeysWithSuperSayToPressSuperFirstAndHowItWorksNamesTheKeysInUse) {
    static const ArrowsLayout layout;  // outlives the services record
    test.services.keyboardLayout = &layout;
    // Only a manager name starting with "IceWM" should bring the Super-first note; Openbox checks
    // that nothing is said elsewhere.
    for (const char* manager : {"IceWM 3.3.1 (Linux 6.1.0/x86_64)", "Openbox"}) {
        SCOPED_TRACE(manager);
        const bool iceWM = std::string(manager).starts_with("IceWM");
        windows.managerName = manager;
        // A fresh tool per pass, built under the current managerName.
        tool_.reset();
        tool().setOn(true);
        tool().start();
        // Resets every action to its default, since the previous pass stored recorded keys in the
        // same defaults.
        for (const auto& b : SnapShortcuts::defaults()) tool().shortcuts().setShortcut(b.action, b.shortcut);
        ViewPtr page = tool().makeSettings();
        page->show();
        QApplication::setActiveWindow(page.get());
        const auto recorders = page->findChildren<ShortcutRecorder*>();
        const auto hints = page->findChildren<QLabel*>(QStringLiteral("superFirst"));
        ASSERT_EQ(recorders.size(), 4);
        ASSERT_EQ(hints.size(), 4);
        for (QLabel* hint : hints) EXPECT_FALSE(hint->isVisibleTo(page.get()));

        QTest::mouseClick(recorders[0]->findChild<QPushButton*>(), Qt::LeftButton);
        // Ctrl with Super on the left row: the note shows there under IceWM only, and no other row
        // gains one.
        press(Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier, 113);
        EXPECT_EQ(hints[0]->isVisibleTo(page.get()), iceWM);
        EXPECT_FALSE(hints[1]->isVisibleTo(page.get()));
        // Super alone needs no order.
        QTest::mouseClick(recorders[1]->findChild<QPushButton*>(), Qt::LeftButton);
        // Super alone on the right row needs no order, so its note stays hidden.
        press(Qt::Key_Right, Qt::MetaModifier, 114);
        EXPECT_FALSE(hints[1]->isVisibleTo(page.get()));

        ViewPtr view = tool().makeStatus();
        auto* status = qobject_cast<StatusLabel*>(view.get());
        const QString keysInUse = QStringLiteral("Ctrl+Super+←, Super+→, Ctrl+Alt+↑, Ctrl+Alt+↓");
        // Under IceWM the full status appends the note after the keys in use, and the brief text
        // becomes the note itself.
        EXPECT_EQ(status->plainText(), iceWM ? keysInUse + QStringLiteral(" (with IceWM, press Super first)") : keysInUse);
        EXPECT_EQ(status->briefText(),
                  iceWM ? QStringLiteral("With IceWM, press Super first") : QStringLiteral("Your own keys: see Settings"));

        const std::vector<std::string> steps = tool().helpSteps();
        const auto has = [&steps](const std::string& text) { return std::find(steps.begin(), steps.end(), text) != steps.end(); };
        EXPECT_TRUE(has("Ctrl+Super+←: Left half (again: to the screen on the left)"));
        EXPECT_TRUE(has("Super+→: Right half (again: to the screen on the right)"));
        EXPECT_TRUE(has("Ctrl+Alt+↑: Fill the screen"));
        EXPECT_EQ(has("With IceWM, press Super first, then the other keys."), iceWM);
        // Every help step writes key names with plus signs, never as "Ctrl-Alt".
        for (const std::string& step : steps) EXPECT_EQ(step.find("Ctrl-Alt"), std::string::npos) << step;
    }
}

}  // namespace
