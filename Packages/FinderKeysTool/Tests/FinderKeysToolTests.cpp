/*
 * Tests FinderKeysTool's self-description, status line, switch and main page over
 * FinderKeysToolFixture, driving trust through the probe and retries through the test scheduler.
 * statusOf reads the StatusLabel named statusText, either the view itself or a child of it. When
 * there is none it returns a marker text, so a missing label fails as a string mismatch instead of
 * a null dereference.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "FinderKeysToolFixture.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/Views.h"

namespace {

using namespace std::chrono_literals;

// The status line's text, in the view or the view itself.
QString statusOf(QWidget& view) {
    auto* label =
        view.objectName() == "statusText" ? qobject_cast<StatusLabel*>(&view) : view.findChild<StatusLabel*>("statusText");
    return label ? label->plainText() : QStringLiteral("(no status line)");
}

TEST(FinderKeysTool, DescribesItselfAndItsPermissionWhileOn) {
    FinderKeysToolFixture f;
    auto& t = f.make();
    EXPECT_EQ(t.helpSteps().size(), 3u);
    EXPECT_FALSE(t.makeSettings());
    EXPECT_FALSE(t.makeOnboardingStep());
    EXPECT_EQ(t.permissionUses(),
              (std::vector<PermissionUse>{{ToolPermission::accessibility, "File manager keys like Windows", false}}));
    EXPECT_EQ(t.diagnosticDetail(), "switched off, may not read keys, not watching keys");
    EXPECT_FALSE(t.needsAttention());
    t.start();
    t.controller().setOn(true);
    // On but without trust, the tool asks for attention.
    EXPECT_TRUE(t.needsAttention());  // on without the permission
    f.probe.trusted = true;
    // One 2000 ms retry after trust is granted installs the tap.
    f.test.scheduler.advance(2000ms);
    EXPECT_TRUE(t.isActive());
    EXPECT_FALSE(t.needsAttention());
    EXPECT_EQ(t.diagnosticDetail(), "switched on, may read keys, watching keys");
    // The tap is live: Return in the file manager opens the selection.
    EXPECT_EQ(f.keys.down(36), (KeyStroke{31, 0x100000}));
    t.stop();
    EXPECT_FALSE(f.keys.isCreated());
}

TEST(FinderKeysTool, StatusAndSwitchFollowTheController) {
    FinderKeysToolFixture f;
    auto& t = f.make();
    t.start();
    ViewPtr status = t.makeStatus();
    ViewPtr control = t.makeControl();
    auto* toggle = qobject_cast<QAbstractButton*>(control.get());
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), "File manager keys like Windows");
    // The toggle shows no text; its label exists only as the accessible name.
    EXPECT_TRUE(toggle->text().isEmpty());
    EXPECT_EQ(statusOf(*status), "Off");
    toggle->click();
    EXPECT_TRUE(t.controller().isOn());
    // The switch is stored under "finderKeys.on".
    EXPECT_EQ(f.test.standardDefaults.boolean("finderKeys.on"), true);
    EXPECT_EQ(statusOf(*status), "Waiting for the Accessibility permission");
    f.probe.trusted = true;
    f.test.scheduler.advance(2000ms);
    EXPECT_EQ(statusOf(*status), "On in Files");
    // Without the accessibility bus the tap changes no key: the status says so.
    f.focus.setAvailable(false);
    EXPECT_EQ(statusOf(*status), "Not working: the accessibility bus is not running, so typing cannot be told apart");
    f.focus.setAvailable(true);
    EXPECT_EQ(statusOf(*status), "On in Files");
    t.controller().setOn(false);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(statusOf(*status), "Off");
}

TEST(FinderKeysTool, MainPageUpdatesWhenShownAndOnReturnToTheProgram) {
    FinderKeysToolFixture f;
    auto& t = f.make();
    t.start();
    t.controller().setOn(true);
    ViewPtr main = t.makeMain();
    auto* permission = main->findChild<QLabel*>("permission");
    EXPECT_EQ(permission->text(), "Accessibility not allowed yet");
    EXPECT_EQ(statusOf(*main), "Waiting for the Accessibility permission");
    f.probe.trusted = true;
    // Making the page again refreshes the permission and retries the install at once; the label on
    // the first page changes too.
    ViewPtr again = t.makeMain();  // shown again: updated at once, no wait for the retry
    EXPECT_EQ(permission->text(), "Accessibility allowed");
    EXPECT_TRUE(t.isActive());
    auto* open = main->findChild<QPushButton*>("openSettings");
    ASSERT_TRUE(open);
    open->click();
    EXPECT_EQ(f.settingsOpened, 1);
    EXPECT_TRUE(main->findChild<QWidget*>("keyTable"));
}

}  // namespace
