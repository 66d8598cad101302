#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "ScheduleToolFixture.h"

namespace {

using Controller = AppearanceScheduleController;

// The status line: the view itself, or the one in a page.
StatusLabel& statusLine(QWidget& view) {
    auto* label = qobject_cast<StatusLabel*>(&view);
    return label ? *label : *view.findChild<StatusLabel*>(QStringLiteral("statusText"));
}

QString statusOf(QWidget& view) {
    return statusLine(view).plainText();
}

// The colour the status line's text is drawn in.
QColor statusColour(QWidget& view) {
    const StatusLabel& label = statusLine(view);
    return label.palette().color(label.foregroundRole());
}

class ScheduleToolViews : public ::testing::Test, protected ScheduleToolFixture {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_GB"))); }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        Localization::setLanguage("");
    }
};

TEST_F(ScheduleToolViews, AFreshStartShowsOffAndTheDefaultTimes) {
    auto& t = make();
    t.start();
    settle();
    ViewPtr control = t.makeControl();
    ViewPtr status = t.makeStatus();
    ViewPtr settings = t.makeSettings();
    EXPECT_FALSE(static_cast<QAbstractButton*>(control.get())->isChecked());
    EXPECT_EQ(statusOf(*status), "Off");
    EXPECT_EQ(settings->findChild<QTimeEdit*>("lightPicker")->time(), QTime(7, 0));
    EXPECT_EQ(settings->findChild<QTimeEdit*>("darkPicker")->time(), QTime(19, 0));
    EXPECT_EQ(settings->findChild<QTimeEdit*>("lightPicker")->text(), "07:00");
    EXPECT_EQ(t.diagnosticDetail(), "off");
    EXPECT_TRUE(defaults.snapshot().empty());  // showing wrote nothing
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ViewPtr american = t.makeSettings();
    EXPECT_EQ(american->findChild<QTimeEdit*>("darkPicker")->text(), "7:00 PM");
}

TEST_F(ScheduleToolViews, TheStatusSaysWhatComesNext) {
    auto& t = make();
    t.start();
    ViewPtr control = t.makeControl();
    ViewPtr status = t.makeStatus();
    static_cast<QAbstractButton*>(control.get())->click();  // the user's turn of the switch
    settle();
    EXPECT_TRUE(t.controller().isOn());
    EXPECT_EQ(asks, std::vector<bool>{true});
    EXPECT_EQ(statusOf(*status), "Now: light, dark from 19:00");
    // The colour scheme is the user's own desktop setting: there is nothing to allow.
    EXPECT_TRUE(t.permissionUses().empty());
    setClock(utc(2026, 6, 1, 18, 0));  // 20:00 in Amsterdam
    EXPECT_EQ(statusOf(*status), "Now: dark, light from 07:00");
    EXPECT_TRUE(switcher.dark);
    Localization::setLanguage("nl");
    EXPECT_EQ(statusOf(*t.makeStatus()), "Nu: donker, licht vanaf 07:00");
}

TEST_F(ScheduleToolViews, EqualTimesAskForTwoDifferentOnes) {
    auto& t = make();
    t.start();
    t.controller().setOn(true);
    ViewPtr settings = t.makeSettings();
    ViewPtr status = t.makeStatus();
    settings->findChild<QTimeEdit*>("darkPicker")->setTime(QTime(7, 0));  // as the user's edit does
    settle();
    EXPECT_EQ(statusOf(*status), "Set two different times in Settings");
    EXPECT_EQ(defaults.integer(Controller::darkMinutesKey), 420);
    EXPECT_EQ(defaults.integer(Controller::lightMinutesKey), 420);
}

TEST_F(ScheduleToolViews, AFailureShowsInOrangeUntilSwitchedOff) {
    switcher.dark = true;
    switcher.nextCode = 1;
    auto& t = make();
    t.start();
    ViewPtr status = t.makeStatus();
    const QColor normal = statusColour(*status);
    t.controller().setOn(true);
    settle();
    EXPECT_EQ(statusOf(*status), "Changing the appearance failed (code 1).");
    EXPECT_EQ(statusColour(*status), ToolViews::warningColour());
    EXPECT_EQ(t.diagnosticDetail(), "on, last change failed");
    t.controller().setOn(false);
    EXPECT_EQ(statusOf(*status), "Off");
    EXPECT_EQ(statusColour(*status), normal);
    EXPECT_EQ(t.diagnosticDetail(), "off");
}

TEST_F(ScheduleToolViews, ARefusedPermissionShowsItsSentenceAndTheWayOut) {
    permissionStatus = -1743;
    switcher.dark = true;
    auto& t = make();
    t.start();
    t.controller().setOn(true);
    settle();
    ViewPtr main = t.makeMain();
    main->show();
    EXPECT_EQ(statusOf(*main), "Pellomar Kit may not change the desktop's colour scheme yet.");
    EXPECT_EQ(main->findChild<QLabel*>("permission")->text(), "Not allowed yet");
    auto* open = main->findChild<QPushButton*>("openSettings");
    ASSERT_TRUE(open->isVisible());
    open->click();
    EXPECT_EQ(settingsOpened, 1);
    // Allowed elsewhere: coming back to the program updates the row, not the status.
    permissionStatus = 0;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(main->findChild<QLabel*>("permission")->text(), "Allowed");
    EXPECT_FALSE(open->isVisible());
    EXPECT_EQ(statusOf(*main), "Pellomar Kit may not change the desktop's colour scheme yet.");
    EXPECT_EQ(asks, (std::vector<bool>{true, false, false}));  // the page never prompts
}

TEST_F(ScheduleToolViews, AStoredTimeInTodaysGapIsShownAsTheGapsEndButNotWritten) {
    clock.set(utc(2026, 3, 29, 0, 0));  // 01:00 in Amsterdam; 02:00-03:00 is skipped today
    defaults.set(Controller::lightMinutesKey, 150);
    auto& t = make();
    t.start();
    t.controller().setOn(true);
    settle();
    ViewPtr settings = t.makeSettings();
    auto* light = settings->findChild<QTimeEdit*>("lightPicker");
    EXPECT_EQ(light->time(), QTime(3, 0));
    t.controller().setDarkMinutes(1200);  // a redraw shows the same again
    EXPECT_EQ(defaults.integer(Controller::lightMinutesKey), 150);
    EXPECT_EQ(t.controller().lightMinutes(), 150);
    light->setTime(QTime(23, 59));
    EXPECT_EQ(defaults.integer(Controller::lightMinutesKey), 1439);
}

TEST_F(ScheduleToolViews, HelpSettingsAndTheNameInFrench) {
    auto& t = make();
    EXPECT_EQ(t.helpSteps().size(), 3u);
    EXPECT_TRUE(t.makeSettings());
    EXPECT_FALSE(t.needsAttention());
    Localization::setLanguage("fr");
    EXPECT_EQ(t.name(), "Clair et sombre à heures fixes");
}

}  // namespace
