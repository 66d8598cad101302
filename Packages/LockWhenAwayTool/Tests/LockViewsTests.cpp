/*
 * Tests the tool's views and how the shell sees it, over the fakes in LockToolFixture. Each test
 * makes the tool, builds a view with makeMain, makeSettings or makeControl, then moves the fake
 * Bluetooth central, the authorizer or the scheduler and checks widget texts, visibility and
 * controller state. Showing and hiding pages matters: the settings page starts and stops
 * discovery, and the main page reads permission again when shown.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "LockToolFixture.h"
#include "LockWhenAwayTool/UI/LockViews.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/Views.h"

namespace {
using namespace std::chrono_literals;
// phone is the ID the fixtures store as chosen; other only appears as a second paired, advertising
// device.
const std::string phone = "00000000-0000-0000-0000-000000000001";
const std::string other = "00000000-0000-0000-0000-000000000002";

// Takes the widget from adoptView into a unique_ptr so each test deletes its view when it ends.
std::unique_ptr<QWidget> own(ViewPtr view) {
    return std::unique_ptr<QWidget>(adoptView(std::move(view)));
}

// A made but unstarted tool: one permission use, active only once switched on, and "no device"
// because no ID is stored.
TEST(LockWhenAwayTool, AsTheShellSeesIt) {
    LockToolFixture f;
    auto& tool = f.make();
    EXPECT_EQ(tool.menuBarIndicator(), MenuBarIndicator::none);
    EXPECT_FALSE(tool.isActive());
    ASSERT_EQ(tool.permissionUses().size(), 1u);
    EXPECT_FALSE(tool.permissionUses()[0].isActive);
    tool.controller().setOn(true);
    EXPECT_TRUE(tool.permissionUses()[0].isActive);
    EXPECT_EQ(tool.helpSteps().size(), 3u);
    EXPECT_EQ(tool.diagnosticDetail(), "on, no device");
}

// Empty LockWhenAwayServices means no Bluetooth factory, locker or authorizer: one second later
// the scanner is unsupported, authorization reads denied, and the status joins both problems with
// ", and". runPending lets work queued by stop run before teardown.
TEST(LockWhenAwayTool, WithoutPlatformServicesItSaysItCannotLock) {
    TestServices test;  // no Bluetooth, no screen locker, no authorization
    test.standardDefaults.set(LockWhenAwayController::isOnKey, true);
    test.standardDefaults.set(LockWhenAwayController::deviceIDKey, phone);
    LockWhenAwayTool tool(test.services, {});
    tool.start();
    test.scheduler.advance(1s);
    EXPECT_EQ(tool.controller().scanner().state(), BleState::unsupported);
    EXPECT_EQ(tool.controller().statusLine(),
              "Cannot lock: no screen locker of this desktop answered, and Bluetooth is not allowed for Pellomar Kit");
    EXPECT_EQ(tool.controller().authorization(), BluetoothAuthorization::denied);
    tool.stop();
    test.scheduler.runPending();
}

// Alerts fire only for a problem that arises later, not for the one present when the view is made
// and not when it clears. Here: denied at creation gives text but no alert, clearing is silent,
// then poweredOff and unauthorized give two alerts in that order.
TEST(LockViews, AProblemIsAnnouncedOnceWhenItArises) {
    LockToolFixture f;
    f.authorizer.value = BluetoothAuthorization::denied;
    f.watching(phone, "Anna");
    QStringList alerts;
    auto status = LockViews::makeLockStatus(f.controller(), [&](const QString& text) { alerts << text; });
    EXPECT_EQ(qobject_cast<StatusLabel*>(status.get())->plainText(), "Bluetooth is not allowed for Pellomar Kit");
    EXPECT_TRUE(alerts.isEmpty());
    f.authorizer.value = BluetoothAuthorization::allowedAlways;
    f.test.scheduler.advance(1s);  // cleared: nothing
    EXPECT_TRUE(alerts.isEmpty());
    f.bluetooth.latest->report(BleState::poweredOff);
    f.bluetooth.latest->report(BleState::unauthorized);  // a different problem: announced again
    f.test.scheduler.advance(1s);
    EXPECT_EQ(alerts, (QStringList{"Bluetooth is off", "Bluetooth is not allowed for Pellomar Kit"}));
}

// The control is a checkable button; a click switches on and starts watching, and a change made on
// the controller moves the button back.
TEST(LockViews, SwitchTurnsTheToolOnAndFollowsIt) {
    LockToolFixture f;
    f.make().start();
    auto control = own(f.tool->makeControl());
    auto* toggle = qobject_cast<QAbstractButton*>(control.get());
    ASSERT_TRUE(toggle);
    toggle->click();
    EXPECT_TRUE(f.controller().isOn());
    EXPECT_TRUE(f.controller().scanner().watching());
    f.controller().setOn(false);
    EXPECT_FALSE(toggle->isChecked());
}

// Discovery follows the page's visibility only while Bluetooth is allowed. Hiding the page while
// the tool is off leaves the scanner no job, so it drops its central; stopping the tool with the
// page shown ends both.
TEST(LockViews, SettingsPageDrivesDiscovering) {
    LockToolFixture f;
    f.authorizer.value = BluetoothAuthorization::denied;
    f.make().start();
    auto page = own(f.tool->makeSettings());
    page->show();
    EXPECT_FALSE(f.controller().scanner().discovering()) << "not while Bluetooth is not allowed";
    EXPECT_TRUE(page->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively));
    page->hide();
    f.authorizer.value = BluetoothAuthorization::allowedAlways;
    page->show();
    EXPECT_TRUE(f.controller().scanner().discovering());
    EXPECT_TRUE(f.controller().scanner().hasCentral());
    page->hide();  // switched off and running: no job left, the central goes
    EXPECT_FALSE(f.controller().scanner().discovering());
    EXPECT_FALSE(f.controller().scanner().hasCentral());
    page->show();
    f.tool->stop();  // disabling the tool with the page open stops both jobs
    EXPECT_FALSE(f.controller().scanner().discovering());
    EXPECT_FALSE(f.controller().scanner().hasCentral());
    f.test.scheduler.runPending();
}

// The picker lists "None", the chosen device, then others seen, with names shown as plain text,
// markup included.
TEST(LockViews, DevicePickerKeepsTheChosenDeviceAndNoneClearsIt) {
    LockToolFixture f;
    f.watching(phone, "Anna's <i>phone</i>");
    auto page = own(f.tool->makeSettings());
    page->show();
    auto& central = *f.bluetooth.latest;
    central.pair({{other, "Bob", PairedDeviceKind::watch}});
    central.advertise(other, -40);
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("device"));
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "None");
    EXPECT_EQ(picker->itemText(1), "Anna's <i>phone</i>");
    EXPECT_EQ(picker->itemText(2), "Bob");
    EXPECT_EQ(picker->currentIndex(), 1);

    // Advertising at -50 arms the decider, so reselecting the chosen device has arming to reset.
    central.advertise(phone, -50);
    EXPECT_TRUE(f.controller().decider().armed);
    Q_EMIT picker->activated(1);  // the chosen device again: unarmed
    EXPECT_FALSE(f.controller().decider().armed);
    EXPECT_EQ(f.controller().deviceName(), "Anna's <i>phone</i>");

    // "None" removes both stored keys; the main page then shows chooseInSettings, which posts
    // pellomarOpenSettings with "lockWhenAway".
    Q_EMIT picker->activated(0);
    EXPECT_FALSE(f.test.standardDefaults.contains(LockWhenAwayController::deviceIDKey));
    EXPECT_FALSE(f.test.standardDefaults.contains(LockWhenAwayController::deviceNameKey));
    auto main = own(f.tool->makeMain());
    main->show();
    EXPECT_TRUE(main->findChild<QAbstractButton*>(QStringLiteral("chooseInSettings"))->isVisible());

    std::string asked;
    Subscription open = f.test.notifications.observe(ShellNotifications::pellomarOpenSettings,
                                                     [&](const std::any& object) { asked = std::any_cast<std::string>(object); });
    main->findChild<QAbstractButton*>(QStringLiteral("chooseInSettings"))->click();
    EXPECT_EQ(asked, "lockWhenAway");
}

// The page must keep its minimum width within 720 and all three pickers inside it; the item text
// is cut to end in an ellipsis while its tooltip data keeps the full name.
TEST(LockViews, ALongDeviceNameIsCutToThePagesWidth) {
    LockToolFixture f;
    const std::string longName(248, 'W');  // the longest name Bluetooth carries
    f.watching(phone, longName);
    auto page = own(f.tool->makeSettings());
    page->resize(720, 500);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    EXPECT_LE(page->minimumSizeHint().width(), 720);
    EXPECT_EQ(page->width(), 720);
    for (const char* name : {"device", "distance", "delay"}) {
        auto* picker = page->findChild<QComboBox*>(QString::fromLatin1(name));
        const QRect inPage(picker->mapTo(page.get(), QPoint(0, 0)), picker->size());
        EXPECT_TRUE(page->rect().contains(inPage)) << name;
    }
    auto* device = page->findChild<QComboBox*>(QStringLiteral("device"));
    EXPECT_LT(device->itemText(1).size(), 248);
    EXPECT_TRUE(device->itemText(1).endsWith(QChar(0x2026)));
    EXPECT_EQ(device->itemData(1, Qt::ToolTipRole).toString().toStdString(), longName);
}

// Texts are taken when a view is built, so pages made under "nl" stay Dutch after the language is
// reset to the default.
TEST(LockViews, PagesSpeakTheUsersLanguage) {
    LockToolFixture f;
    f.make();
    Localization::setLanguage("nl");
    auto main = own(f.tool->makeMain());
    auto settings = own(f.tool->makeSettings());
    Localization::setLanguage("");
    QStringList texts;
    for (auto* page : {main.get(), settings.get()}) {
        for (auto* label : page->findChildren<QLabel*>()) texts << label->text();
        for (auto* button : page->findChildren<QAbstractButton*>()) texts << button->text();
    }
    EXPECT_TRUE(texts.contains("Vergrendelen bij afwezigheid")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Nog geen apparaat gekozen"));
    EXPECT_TRUE(texts.contains("Kies in Instellingen"));
    EXPECT_TRUE(texts.contains("Wachten voor vergrendelen"));
    EXPECT_EQ(settings->findChild<QComboBox*>(QStringLiteral("delay"))->itemText(0), "5 seconden");
}

// 45 is no picker choice: the combo shows no selection and the stored value is not rewritten.
TEST(LockViews, AStoredDelayThatIsNoChoiceIsKept) {
    LockToolFixture f;
    f.test.standardDefaults.set(LockWhenAwayController::delayKey, 45);
    f.make();
    auto page = own(f.tool->makeSettings());
    auto* delay = page->findChild<QComboBox*>(QStringLiteral("delay"));
    EXPECT_EQ(delay->currentIndex(), -1);
    EXPECT_EQ(f.controller().delay(), 45);
    EXPECT_EQ(delay->itemText(0), "5 seconds");
}

// The signal label changes only after an advertisement and a scheduler step; a permission change
// shows only after hide and show.
TEST(LockViews, MainPageShowsDeviceSignalAndPermission) {
    LockToolFixture f;
    f.watching(phone, "Anna");
    auto main = own(f.tool->makeMain());
    main->show();
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("deviceName"))->text(), "Anna");
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("signal"))->text(), "Not seen");
    f.bluetooth.latest->advertise(phone, -50);
    f.test.scheduler.advance(1s);
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("signal"))->text(), "Near");
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("permission"))->text(), "Allowed");
    EXPECT_FALSE(main->findChild<QAbstractButton*>(QStringLiteral("openBluetoothSettings"))->isVisible());
    f.authorizer.value = BluetoothAuthorization::denied;
    main->hide();
    main->show();  // read again when shown
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("permission"))->text(), "Not allowed");
    EXPECT_TRUE(main->findChild<QAbstractButton*>(QStringLiteral("openBluetoothSettings"))->isVisible());
    f.controller().setOn(false);
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("signal"))->text(), "Turn on to see");
}
}  // namespace
