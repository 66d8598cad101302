/*
 * Tests the show-desktop tool against fake services. A fake dock messenger records each toggle
 * sent to it, a fake hot-key backend records registrations and simulates presses, and in-memory
 * defaults hold the stored shortcut. The fixture's make() builds a new tool over the same services
 * on each call, so a test can drop its tools and make another to stand for a restart. The cases
 * cover the default on first launch, a cleared or undecodable stored shortcut, registration only
 * while running, the failure status, the order of hiding the panel and toggling, and the IceWM
 * note about pressing Super first.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/LettersLayout.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "WindowsExtrasTool/Testing/FakeDockMessenger.h"
#include "WindowsExtrasTool/UI/ShowDesktopTool.h"

namespace {

using M = Shortcut::Modifiers;
// The tool's default shortcut. The expected texts below show it as Ctrl+Alt+Super+D, so M::option
// reads as Alt and M::command as Super.
const Shortcut ctrlAltCmdD{2, M::control | M::option | M::command};

// Each test gets its own TestServices, and scope sends the tools' hot keys to test.hotKeys for the
// fixture's lifetime; keys, defaults and notifications are shorthands into those services.
class ShowDesktopToolTest : public ::testing::Test {
protected:
    // A new tool over the same services, as at the next start of the program.
    ShowDesktopTool& make() {
        // The controller owns the messenger, so dock is a borrowed pointer; after a second make()
        // it watches only the newest tool's messenger.
        auto messenger = std::make_unique<FakeDockMessenger>();
        dock = messenger.get();
        // tools_ keeps every tool alive until the fixture ends or a test clears it, so the
        // returned reference stays valid even when the vector grows.
        tools_.push_back(
            std::make_unique<ShowDesktopTool>(std::make_unique<ShowDesktopController>(std::move(messenger)), test.services));
        return *tools_.back();
    }
    // Makes a new status view on each call and reads its whole text, so it always shows the tool's
    // current state.
    static QString status(ShowDesktopTool& tool) { return qobject_cast<StatusLabel*>(tool.makeStatus().get())->plainText(); }

    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    FakeHotKeyBackend& keys = test.hotKeys;
    MemoryDefaults& defaults = test.standardDefaults;
    NotificationCenter& notifications = test.notifications;
    // Null until the first make().
    FakeDockMessenger* dock = nullptr;
    // Set into the services by the tests that record keys and name the window manager.
    const LettersLayout layout;
    // Its managerName decides whether the IceWM note appears.
    FakeWindowSystem windows;
    std::vector<std::unique_ptr<ShowDesktopTool>> tools_;
};

// Constructing the tool stores the default, but nothing registers until start(); a press then
// sends one toggle, and stop() unregisters it.
TEST_F(ShowDesktopToolTest, FirstLaunchStoresTheDefaultAndRegistersItOnStart) {
    ShowDesktopTool& tool = make();
    EXPECT_EQ(tool.shortcut(), ctrlAltCmdD);
    EXPECT_EQ(defaults.data("showDesktop.shortcut").has_value(), true);
    EXPECT_TRUE(keys.registrations.empty());
    tool.start();
    EXPECT_TRUE(keys.isRegistered(ctrlAltCmdD));
    // ASSERT ends the test here if the press is not delivered, before the send count is checked.
    ASSERT_TRUE(keys.press(ctrlAltCmdD));
    EXPECT_EQ(dock->sent.size(), 1u);
    EXPECT_TRUE(status(tool).startsWith(QStringLiteral("Ctrl+Alt+Super")));
    tool.stop();
    EXPECT_FALSE(keys.isRegistered(ctrlAltCmdD));
}

// Builds the whole home panel once per language, each with its own services and registry, and
// checks that the status is not cut short and starts with the shortcut's own text.
TEST(ShowDesktopStatus, ThePanelShowsTheShortcutInEachLanguage) {
    for (const char* language : {"", "nl", "fr"}) {
        Localization::setLanguage(language);
        TestServices test;
        GlobalHotKey::BackendScope scope{&test.hotKeys};
        std::vector<std::unique_ptr<PellomarTool>> tools;
        tools.push_back(std::make_unique<ShowDesktopTool>(
            std::make_unique<ShowDesktopController>(std::make_unique<FakeDockMessenger>()), test.services));
        // Taken before the vector moves into the registry; the tool object does not move, only its
        // owner changes.
        const auto* tool = static_cast<ShowDesktopTool*>(tools.back().get());
        ToolRegistry registry(std::move(tools), test.standardDefaults);
        registry.setEnabled(true, "showDesktop");
        HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
        // Sized to its own hint and shown, so the label wraps at the panel's real width.
        panel.resize(panel.sizeHint());
        panel.show();
        auto* status = panel.findChild<StatusLabel*>(QStringLiteral("status"));
        ASSERT_NE(status, nullptr) << language;
        ASSERT_TRUE(tool->shortcut().has_value());
        const QString shortcut = QString::fromStdString(tool->shortcut()->text(nullptr));
        // All of it shows: the text fits the panel's width in its two lines.
        EXPECT_EQ(status->shownText(), status->plainText()) << language;
        EXPECT_TRUE(status->shownText().startsWith(shortcut)) << language << ": " << status->shownText().toStdString();
    }
    // Restores the empty language name the loop began with, so later tests are not affected.
    Localization::setLanguage("");
}

// A cleared shortcut is stored, so a new tool over the same defaults reads none rather than the
// default; nothing registers, and the status shows the plain hint.
TEST_F(ShowDesktopToolTest, AClearedShortcutStaysClearedAfterARestart) {
    make().setShortcut(std::nullopt);
    // Destroys the first tool before the second is made, as at a restart.
    tools_.clear();
    ShowDesktopTool& again = make();
    again.start();
    EXPECT_EQ(again.shortcut(), std::nullopt);
    EXPECT_TRUE(keys.registrations.empty());
    EXPECT_EQ(status(again), QStringLiteral("Press again for your windows"));
}

TEST_F(ShowDesktopToolTest, UndecodableStoredDataReadsAsNone) {
    // Stored bytes that do not decode as a shortcut are read as no shortcut, not as the default.
    defaults.set("showDesktop.shortcut", DefaultsValue(DefaultsValue::Data{'{', 'x'}));
    EXPECT_EQ(make().shortcut(), std::nullopt);
}

// Before start() a change is only stored; once running, the new shortcut registers at once and the
// old one is released.
TEST_F(ShowDesktopToolTest, AChangeRegistersAtOnceOnlyWhileRunning) {
    ShowDesktopTool& tool = make();
    const Shortcut other{3, M::control | M::option};
    tool.setShortcut(other);
    EXPECT_TRUE(keys.registrations.empty());
    tool.start();
    tool.setShortcut(ctrlAltCmdD);
    EXPECT_TRUE(keys.isRegistered(ctrlAltCmdD));
    EXPECT_FALSE(keys.isRegistered(other));
}

// While the fake dock fails, toggle() leaves the error status; the next toggle that succeeds
// brings back the normal text.
TEST_F(ShowDesktopToolTest, AFailedAttemptShowsTheProblemUntilOneSucceeds) {
    ShowDesktopTool& tool = make();
    dock->works = false;
    tool.controller().toggle();
    EXPECT_EQ(status(tool), QStringLiteral("Could not show the desktop. Try again."));
    dock->works = true;
    tool.controller().toggle();
    EXPECT_TRUE(status(tool).endsWith(QStringLiteral("brings windows back")));
}

// The panel closes before the desktop toggles when the press comes from its
// button or from the shortcut (pressed while the panel is open), not from the
// main page's button.
TEST_F(ShowDesktopToolTest, ThePanelButtonAndTheShortcutHideThePanelFirstAndTheMainPageButtonDoesNot) {
    ShowDesktopTool& tool = make();
    tool.start();
    std::vector<std::string> order;
    // Hides and dock sends go into one list, so the test checks their order; sub is held for the
    // whole test.
    auto sub = notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { order.push_back("hide"); });
    dock->onSend = [&] { order.push_back("toggle"); };
    ViewPtr control = tool.makeControl();
    ViewPtr page = tool.makeMain();
    // Each case clears the list and presses once: the panel button and the shortcut must post the
    // hide before the toggle, while the main page's button only toggles.
    const struct {
        const char* press;
        std::function<void()> action;
        std::vector<std::string> expected;
    } cases[] = {
        {"the panel's button", [&] { static_cast<QAbstractButton*>(control.get())->click(); }, {"hide", "toggle"}},
        {"the shortcut", [&] { ASSERT_TRUE(keys.press(ctrlAltCmdD)); }, {"hide", "toggle"}},
        {"the main page's button",
         [&] { page->findChild<QAbstractButton*>(QStringLiteral("showDesktopButton"))->click(); },
         {"toggle"}},
    };
    for (const auto& c : cases) {
        order.clear();
        c.action();
        EXPECT_EQ(order, c.expected) << c.press;
    }
}

// IceWM takes a Super pressed after another modifier for its own menu: there a
// shortcut holding Super with Ctrl, Alt or Shift says to press Super first, in
// Settings and in the status; the panel keeps the keys and the note.
TEST_F(ShowDesktopToolTest, UnderIceWMAShortcutHoldingSuperWithAnotherKeySaysToPressSuperFirst) {
    // Set before any make(), so every tool built in the loop sees this layout and window system.
    test.services.keyboardLayout = &layout;
    test.services.windowSystem = &windows;
    const char* iceWM = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
    // Only IceWM with Super plus Ctrl, Alt or Shift gets the note; Super alone, no Super, no
    // shortcut, another manager and an empty manager name all get none.
    const struct {
        const char* manager;
        std::optional<Shortcut> shortcut;
        const char* status;
        const char* brief;  // empty: no note, and no brief form
    } cases[] = {
        {iceWM, ctrlAltCmdD, "Ctrl+Alt+Super+D brings windows back (with IceWM, press Super first)",
         "Ctrl+Alt+Super+D (press Super first)"},
        {iceWM, Shortcut(2, M::shift | M::command), "Shift+Super+D brings windows back (with IceWM, press Super first)",
         "Shift+Super+D (press Super first)"},
        {iceWM, Shortcut(2, M::command), "Super+D brings windows back", ""},
        {iceWM, Shortcut(2, M::control | M::option), "Ctrl+Alt+D brings windows back", ""},
        {iceWM, std::nullopt, "Press again for your windows", ""},
        {"Openbox", ctrlAltCmdD, "Ctrl+Alt+Super+D brings windows back", ""},
        {"", ctrlAltCmdD, "Ctrl+Alt+Super+D brings windows back", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manager) + ": " + c.status);
        windows.managerName = c.manager;
        // A new tool per case, made after the manager name has been set.
        ShowDesktopTool& tool = make();
        tool.setShortcut(c.shortcut);
        ViewPtr view = tool.makeStatus();
        const auto* status = qobject_cast<StatusLabel*>(view.get());
        EXPECT_EQ(status->plainText(), QString::fromUtf8(c.status));
        EXPECT_EQ(status->briefText(), QString::fromUtf8(c.brief));
        ViewPtr page = tool.makeSettings();
        const auto* note = page->findChild<QLabel*>(QStringLiteral("superFirst"));
        ASSERT_NE(note, nullptr);
        // The Settings note is visible exactly in the cases that expect a brief form.
        EXPECT_EQ(note->isVisibleTo(page.get()), *c.brief != 0);
    }
}

// The note follows a key the user records, and a window manager that changed
// by the time a page is made.
TEST_F(ShowDesktopToolTest, TheNoteOnSuperFollowsARecordedKeyAndTheWindowManager) {
    test.services.keyboardLayout = &layout;
    test.services.windowSystem = &windows;
    windows.managerName = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
    ShowDesktopTool& tool = make();
    ViewPtr view = tool.makeStatus();
    const auto* status = qobject_cast<StatusLabel*>(view.get());
    ViewPtr page = tool.makeSettings();
    page->show();
    // Makes the page the active window so focus can reach the recorder when its button is clicked.
    QApplication::setActiveWindow(page.get());
    const auto* note = page->findChild<QLabel*>(QStringLiteral("superFirst"));
    EXPECT_TRUE(note->isVisibleTo(page.get()));

    // Clicks the recorder's button to start recording, then sends a D key press with the given
    // modifiers to the focused widget, or to the page if nothing has focus.
    const auto recordD = [&page](Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(page->findChild<ShortcutRecorder*>()->findChild<QPushButton*>(), Qt::LeftButton);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, modifiers, 40, 0, 0, QString());
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : page.get(), &press);
    };
    recordD(Qt::MetaModifier);
    EXPECT_EQ(tool.shortcut(), Shortcut(2, M::command));
    // With Super alone, the note hides and the status drops the IceWM part, on views made before
    // the recording.
    EXPECT_FALSE(note->isVisibleTo(page.get()));
    EXPECT_EQ(status->plainText(), QStringLiteral("Super+D brings windows back"));

    recordD(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(tool.shortcut(), ctrlAltCmdD);
    EXPECT_TRUE(note->isVisibleTo(page.get()));
    EXPECT_TRUE(status->plainText().endsWith(QStringLiteral("(with IceWM, press Super first)")));
    // A new manager name counts only once a page is made: making Settings again also updates the
    // earlier note and status.
    windows.managerName = "Openbox";
    ViewPtr again = tool.makeSettings();
    EXPECT_FALSE(note->isVisibleTo(page.get()));
    EXPECT_EQ(status->plainText(), QStringLiteral("Ctrl+Alt+Super+D brings windows back"));
}

}  // namespace
