#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <thread>

#include "AppearanceScheduleTool/Testing/FakeAppearanceSwitcher.h"
#include "AppearanceScheduleTool/UI/FollowingAppearance.h"

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "ScheduleToolFixture.h"
#include "ScopedEnv.h"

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
    void TearDown() override { Localization::setLanguage(""); }
    ScopedEnv env{"LC_ALL", "en_GB.UTF-8"};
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
}

// One clock for the whole program, the user's locale's for times (LC_ALL,
// LC_TIME, LANG), in the status and the pickers alike.
TEST_F(ScheduleToolViews, TimesAreWrittenInTheUsersLocaleForTimes) {
    auto& t = make();
    t.start();
    t.controller().setOn(true);
    settle();
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* status;
        const char* picker;
    };
    for (const Case c : {Case{"", "en_US.UTF-8", "Now: light, dark from 7:00 PM", "7:00 PM"},
                         Case{"nl_NL.UTF-8", "en_US.UTF-8", "Now: light, dark from 19:00", "19:00"},
                         Case{"C.UTF-8", "", "Now: light, dark from 19:00", "19:00"}}) {
        env.set("LC_ALL", c.lcAll);
        env.set("LC_TIME", c.lcTime);
        ViewPtr status = t.makeStatus();
        ViewPtr settings = t.makeSettings();
        EXPECT_EQ(statusOf(*status), c.status) << c.lcAll << c.lcTime;
        EXPECT_EQ(settings->findChild<QTimeEdit*>("darkPicker")->text(), c.picker) << c.lcAll << c.lcTime;
    }
}

// Clicks a time field's part as a user does: at the middle of the part's
// first character (0: the hour; 1: the minutes).
void clickPart(QTimeEdit& field, int part) {
    auto* line = field.findChild<QLineEdit*>();
    const QString text = line->text();
    const int start = part == 0 ? 0 : static_cast<int>(text.indexOf(u':')) + 1;
    const QFontMetrics metrics = line->fontMetrics();
    const int x = metrics.horizontalAdvance(text.left(start)) + metrics.horizontalAdvance(text.at(start)) / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

// Typed as a user types: into the focused field, through the event system.
TEST_F(ScheduleToolViews, ATypedTimeIsTakenAndTheFieldsAreAsWideAsTheirTimes) {
    for (const char* locale : {"en_GB.UTF-8", "en_US.UTF-8"}) {
        env.set("LC_ALL", locale);
        auto& t = make();
        t.start();
        t.controller().setLightMinutes(420);
        t.controller().setDarkMinutes(1140);
        ViewPtr settings = t.makeSettings();
        settings->resize(640, 200);
        settings->show();
        QApplication::setActiveWindow(settings.get());
        auto* light = settings->findChild<QTimeEdit*>("lightPicker");
        auto* dark = settings->findChild<QTimeEdit*>("darkPicker");
        // "12", Tab in the dark field's hour, clicked: noon (12:00, 12:00 PM).
        clickPart(*dark, 0);
        ASSERT_TRUE(dark->hasFocus()) << locale;
        QTest::keyClicks(dark, "12");
        QTest::keyClick(dark, Qt::Key_Tab);
        EXPECT_EQ(t.controller().darkMinutes(), 12 * 60) << locale;
        // Entered with Tab, the hour is selected; Tab after the minutes takes the time whatever part comes next.
        light->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(light, "9");
        QTest::keyClicks(light, "15");
        QTest::keyClick(light, Qt::Key_Tab);
        EXPECT_EQ(t.controller().lightMinutes(), 9 * 60 + 15) << locale;
        // The minutes clicked and typed, then the window closed before the field was left.
        clickPart(*light, 1);
        QTest::keyClicks(light, "30");
        settings->hide();
        EXPECT_EQ(t.controller().lightMinutes(), 9 * 60 + 30) << locale;
        // Sized for its longest time, not for the row.
        EXPECT_LE(light->width(), light->sizeHint().width()) << locale;
        EXPECT_LT(light->width(), 160) << locale;
        tool.reset();
    }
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

// Where the desktop's theme does not follow, the status says which apps do, and the page says why.
TEST_F(ScheduleToolViews, OnADesktopThatKeepsItsThemeTheStatusSaysOnlyWhatFollows) {
    using Reach = AppearanceSwitching::Reach;
    switcher.reachNow = Reach::appsOnly;
    auto& t = make();
    t.start();
    t.controller().setOn(true);
    settle();
    ViewPtr status = t.makeStatus();
    ViewPtr main = t.makeMain();
    EXPECT_EQ(statusOf(*status), "Now: light, dark from 19:00 in GNOME apps only");
    setClock(utc(2026, 6, 1, 18, 0));
    EXPECT_EQ(statusOf(*status), "Now: dark in GNOME apps only, light from 07:00");
    auto* reach = main->findChild<QLabel*>("reach");
    EXPECT_EQ(reach->text(), "This desktop keeps its own theme: only GNOME and libadwaita apps switch between light and dark.");
    EXPECT_FALSE(reach->isHidden());
    Localization::setLanguage("nl");
    EXPECT_EQ(statusOf(*t.makeStatus()), "Nu: alleen GNOME-apps donker, licht vanaf 07:00");
    Localization::setLanguage("");
    // Once the desktop's theme switches too, the status is the plain one and the page says nothing more.
    switcher.reachNow = Reach::wholeDesktop;
    setClock(utc(2026, 6, 1, 19, 0));
    EXPECT_EQ(statusOf(*status), "Now: dark, light from 07:00");
    EXPECT_TRUE(reach->isHidden());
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

namespace {

// Where the schedule sets the desktop light or dark, the program's windows
// take that appearance too: after a switch made on the background thread, and
// when the desktop is found in it already; never after a switch that failed.
TEST(FollowingAppearance, TheProgramsWindowsTakeTheAppearanceTheDesktopWasGiven) {
    FakeAppearanceSwitcher desktop;
    FollowingAppearance following(desktop);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QLabel* secondary = ToolViews::secondaryLabel(QStringLiteral("A secondary text"), ToolViews::TextStyle::body);
    layout->addWidget(secondary);
    // A footnote that warns keeps its warning colour.
    QLabel* warning = ToolViews::footnote(QStringLiteral("A warning"));
    ToolViews::markAsWarning(*warning);
    layout->addWidget(warning);
    window.show();
    const auto dark = [&window] { return window.palette().color(QPalette::Window).lightness() < 100; };
    // Texts stand out from their background, the secondary one too.
    const auto readable = [&window, secondary] {
        const QPalette p = window.palette();
        const auto apart = [](const QColor& text, const QColor& back) {
            return std::abs(text.lightness() - back.lightness()) * text.alphaF() > 100;
        };
        return apart(p.color(QPalette::WindowText), p.color(QPalette::Window)) &&
               apart(p.color(QPalette::Text), p.color(QPalette::Base)) &&
               apart(secondary->palette().color(QPalette::WindowText), p.color(QPalette::Window));
    };
    const auto switchTo = [&following](bool value) {
        std::int32_t code = 1;
        std::string theme;
        std::thread([&] { code = following.setDark(value, theme); }).join();
        return code;
    };
    ASSERT_FALSE(dark());

    EXPECT_EQ(switchTo(true), 0);
    EXPECT_TRUE(QTest::qWaitFor(dark));
    EXPECT_TRUE(readable());
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), ToolViews::warningColour());

    desktop.nextCode = -1;
    EXPECT_EQ(switchTo(false), -1);
    QApplication::processEvents();
    EXPECT_TRUE(dark());

    desktop.nextCode = 0;
    EXPECT_EQ(switchTo(false), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dark(); }));
    EXPECT_TRUE(readable());

    desktop.dark = true;
    EXPECT_TRUE(following.look(true).shows);
    EXPECT_TRUE(QTest::qWaitFor(dark));
    QApplication::setPalette(FollowingAppearance::palette(false));
}

}  // namespace
