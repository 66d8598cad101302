/*
 * Exercises the Keep awake views (the switch, its duration menu, the status line, the settings
 * page and the tool itself) against a controller built from fakes with a fixed clock and time
 * zone. Each test builds a Fixture, makes a view from the tool, drives it with QTest clicks and
 * keys, and then runs the fake scheduler's pending work so the power fake's answers reach the
 * controller before anything is checked. Menus open with exec, which blocks until they close, so
 * tests close them from a zero-delay timer posted when menuShown fires. The last test renders
 * every view to an image and saves it when asked.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "KeepAwakeTool/Testing/KeepAwakeFakes.h"
#include "KeepAwakeTool/UI/KeepAwakeSettings.h"
#include "KeepAwakeTool/UI/KeepAwakeStatus.h"
#include "KeepAwakeTool/UI/KeepAwakeSwitch.h"
#include "KeepAwakeTool/UI/KeepAwakeTool.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/Views.h"

namespace {

using namespace std::chrono;

// 20:00 on 10 June 2026 in Amsterdam: today's 17:00 has passed.
const Clock::TimePoint evening = sys_days(year(2026) / June / 10) + hours(18);

// Fakes set to Amsterdam time at `evening`, plus a tool around a controller made from them. The
// default ICU locale is set to en_GB so formatted times match the expected texts such as "17:00".
struct Fixture : KeepAwakeFakes {
    Fixture() : KeepAwakeFakes("Europe/Amsterdam", evening), tool(std::make_unique<KeepAwakeTool>(makeController())) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
    }
    KeepAwakeController& controller() { return tool->controller(); }

    std::unique_ptr<KeepAwakeTool> tool;
};

// Releases the view and casts it to the widget type the caller names; static_cast does not check,
// so W must be what the view really holds.
template <typename W>
std::unique_ptr<W> take(ViewPtr view) {
    return std::unique_ptr<W>(static_cast<W*>(view.release()));
}

// Separators become "-" so a menu's whole layout can be compared as one list.
QStringList titles(const QMenu& menu) {
    QStringList list;
    for (auto* a : menu.actions()) list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// The apps submenu is taken from the last action, so this relies on "While an app is running"
// staying last in the duration menu.
QMenu* appsMenu(const QMenu& menu) {
    return menu.actions().last()->menu();
}

// Clicks the switch on; when the menu shows, `act` runs on it (after exec has started).
void clickOnAndThen(KeepAwakeSwitch& sw, std::function<void(QMenu*)> act) {
    // The singleShot with `menu` as context runs `act` inside exec's own event loop, after the
    // menu has opened; it is dropped if the menu is gone by then.
    auto connection = QObject::connect(&sw, &KeepAwakeSwitch::menuShown, &sw,
                                       [act](QMenu* menu, QPoint) { QTimer::singleShot(0, menu, [menu, act] { act(menu); }); });
    QSignalSpy shown(&sw, &KeepAwakeSwitch::menuShown);
    QTest::mouseClick(sw.button(), Qt::LeftButton);
    // Waiting spins the event loop, which lets toggled's zero-delay timer open the menu and lets
    // `act` close it.
    EXPECT_TRUE(shown.wait(2000));
    QApplication::processEvents();
    // Disconnected so that later clicks in the same test, such as turning the switch off, do not
    // run `act` again.
    QObject::disconnect(connection);
}

TEST(KeepAwakeSwitch, TurnedOnAndDismissedItStaysOff) {
    Fixture f;
    auto sw = take<KeepAwakeSwitch>(f.tool->makeControl());
    sw->show();
    // Closing without a choice: the click checked the switch, and the redraw after exec returns
    // unchecks it again.
    clickOnAndThen(*sw, [](QMenu* menu) { menu->close(); });
    f.scheduler.runPending();
    EXPECT_FALSE(f.controller().isOn());
    EXPECT_FALSE(sw->button()->isChecked());
    // No assertion was ever requested from the power fake.
    EXPECT_TRUE(f.power.calls.empty());
}

TEST(KeepAwakeSwitch, AChoiceStartsThePeriodAndTheSwitchFollowsTheController) {
    Fixture f;
    auto sw = take<KeepAwakeSwitch>(f.tool->makeControl());
    sw->show();
    clickOnAndThen(*sw, [](QMenu* menu) {
        // Index 2 because index 0 is "Indefinitely" and index 1 is a separator.
        menu->actions().at(2)->trigger();  // "15 minutes"
        menu->close();
    });
    f.scheduler.runPending();
    // The period ends 15 minutes after the fixed clock's `evening`.
    EXPECT_EQ(f.controller().state(), KeepAwakeState::until(evening + minutes(15)));
    EXPECT_TRUE(sw->button()->isChecked());
    EXPECT_EQ(f.tool->menuBarIndicator(), MenuBarIndicator::filled);

    // Clicking a checked switch unchecks it, so toggled(false) turns the controller off without
    // opening a menu.
    QTest::mouseClick(sw->button(), Qt::LeftButton);  // off again
    EXPECT_FALSE(f.controller().isOn());
    EXPECT_FALSE(sw->button()->isChecked());
}

TEST(KeepAwakeSwitch, ARefusedStartTurnsTheSwitchBackOff) {
    Fixture f;
    f.power.answer = FakePowerAssertions::Answer::refuse;
    auto sw = take<KeepAwakeSwitch>(f.tool->makeControl());
    sw->show();
    clickOnAndThen(*sw, [](QMenu* menu) {
        menu->actions().first()->trigger();
        menu->close();
    });
    // isStarting keeps the switch checked until the scheduler delivers the refusal.
    EXPECT_TRUE(sw->button()->isChecked());  // starting: the desktop has not answered yet
    f.scheduler.runPending();
    // The refusal fires changed, and redraw unchecks the switch.
    EXPECT_FALSE(sw->button()->isChecked());
}

TEST(KeepAwakeSwitch, TheMenuOpensBelowTheFocusedSwitchByKeyAndAtThePointerByMouse) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* focus = new QPushButton(QStringLiteral("x"));
    layout->addWidget(focus);
    window.show();
    // menuPoint puts the menu 4 pixels below the focused widget's bottom-left corner.
    const QPoint below = focus->mapToGlobal(QPoint(0, focus->height())) + QPoint(0, 4);
    EXPECT_EQ(KeepAwakeSwitch::menuPoint(true, focus, QPoint(500, 500)), below);
    EXPECT_EQ(KeepAwakeSwitch::menuPoint(false, focus, QPoint(500, 500)), QPoint(500, 500));
    // With no focused widget, the key case falls back to the pointer.
    EXPECT_EQ(KeepAwakeSwitch::menuPoint(true, nullptr, QPoint(7, 8)), QPoint(7, 8));

    Fixture f;
    auto sw = take<KeepAwakeSwitch>(f.tool->makeControl());
    sw->show();
    // The window must be active so that focus and the Space key reach the button, which makes
    // lastToggleByKey true.
    QApplication::setActiveWindow(sw.get());
    sw->button()->setFocus();
    QPoint at;
    QObject::connect(sw.get(), &KeepAwakeSwitch::menuShown, sw.get(), [&at](QMenu* menu, QPoint p) {
        at = p;
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    QSignalSpy shown(sw.get(), &KeepAwakeSwitch::menuShown);
    QTest::keyClick(sw->button(), Qt::Key_Space);
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(at, sw->button()->mapToGlobal(QPoint(0, sw->button()->height())) + QPoint(0, 4));
}

// Past today's set time, the choice says it runs until tomorrow, as it does.
TEST(KeepAwakeMenu, ThePassedUntilTimeSaysTomorrowAndChoosingItRunsUntilTomorrow) {
    Fixture f;
    auto menu = KeepAwakeSwitch::makeDurationMenu(f.controller());
    EXPECT_EQ(titles(*menu), (QStringList{"Indefinitely", "-", "15 minutes", "1 hour", "2 hours", "4 hours", "-",
                                          "Until 17:00 tomorrow", "While an app is running"}));
    // Index 7: Indefinitely, a separator, four durations and a second separator come before the
    // until choice.
    menu->actions().at(7)->trigger();
    f.scheduler.runPending();
    // Because `evening` is past 17:00, the period ends at tomorrow's 17:00.
    EXPECT_EQ(f.controller().statusLine(), "On until tomorrow 17:00");
}

TEST(KeepAwakeMenu, ListsRunningAppsAsPlainTextAndChecksOnlyTheSameOne) {
    Fixture f;
    f.apps.apps = {{"org.example.Editor", "Editor"}, {"org.example.Tools", "Nuts & <b>Bolts</b>"}, {"other.Editor", "Editor"}};
    f.controller().setWatchedApp(WatchedApp{"org.example.Editor", "Editor"});
    auto menu = KeepAwakeSwitch::makeDurationMenu(f.controller());
    QMenu* apps = appsMenu(*menu);
    ASSERT_NE(apps, nullptr);
    // menuTitle doubles "&" so the ampersand is shown rather than taken as a shortcut mark; the
    // markup stays literal text.
    EXPECT_EQ(titles(*apps), (QStringList{"Editor", "Nuts && <b>Bolts</b>", "Editor"}));
    EXPECT_TRUE(apps->actions().at(0)->isChecked());
    EXPECT_FALSE(apps->actions().at(1)->isChecked());
    // The check compares whole WatchedApp values, so a matching name alone is not enough.
    EXPECT_FALSE(apps->actions().at(2)->isChecked());  // same name, another id

    apps->actions().at(1)->trigger();
    f.scheduler.runPending();
    // Triggering an app item sets it as the watched app and then turns on while it runs.
    EXPECT_EQ(f.controller().watchedApp(), (WatchedApp{"org.example.Tools", "Nuts & <b>Bolts</b>"}));
    EXPECT_EQ(f.controller().statusLine(), "While Nuts & <b>Bolts</b> is running");

    Fixture empty;
    // A fresh fixture lists no running apps, so the submenu is present but empty.
    EXPECT_TRUE(appsMenu(*KeepAwakeSwitch::makeDurationMenu(empty.controller()))->actions().isEmpty());
}

TEST(KeepAwakeStatus, ANewProblemIsAnnouncedOnceInTheWarningColour) {
    Fixture f;
    f.power.answer = FakePowerAssertions::Answer::refuse;
    QStringList announced;
    auto status =
        take<StatusLabel>(makeView(makeKeepAwakeStatus(f.controller(), [&](const QString& text) { announced << text; })));
    // Reads the colour the label draws its text in, from its palette's foreground role.
    const auto shownColour = [&status] { return status->palette().color(status->foregroundRole()); };
    EXPECT_EQ(status->plainText(), "Your computer sleeps as usual");

    f.controller().turnOn();
    f.scheduler.runPending();
    EXPECT_EQ(status->plainText(), "Could not keep awake. Try again.");
    EXPECT_EQ(shownColour(), ToolViews::warningColour());
    // The problem equals the one already shown, so it is not announced again.
    f.controller().turnOn();  // the same problem again: not announced again
    f.scheduler.runPending();
    f.controller().setWatchedApp(WatchedApp{"gone", "Gone"});
    // "gone" is not in the fake's running list, so turning on gives a different problem, which is
    // announced.
    f.controller().turnOnWhileAppRuns();  // another problem: announced
    EXPECT_EQ(announced, QStringList({"Could not keep awake. Try again.", "Gone is not running"}));

    // Clearing the problem sets the shown value to none without announcing anything.
    f.controller().turnOff();  // cleared: not announced
    EXPECT_EQ(announced.size(), 2);
    EXPECT_NE(shownColour(), ToolViews::warningColour());

    // A status made while a problem is shown does not announce it again.
    f.controller().turnOnWhileAppRuns();
    QStringList laterAnnounced;
    // This status starts with the current problem recorded as shown, so the next identical problem
    // is not announced.
    auto later = makeKeepAwakeStatus(f.controller(), [&](const QString& text) { laterAnnounced << text; });
    f.controller().turnOnWhileAppRuns();
    EXPECT_TRUE(laterAnnounced.isEmpty());
}

TEST(KeepAwakeSettingsPage, TheScreenToggleAndTheTimeFieldAreBoundToTheController) {
    Fixture f;
    f.controller().turnOn();
    f.scheduler.runPending();
    auto page = take<KeepAwakeSettings>(f.tool->makeSettings());
    // The field shows the default Until time.
    EXPECT_EQ(page->timeField()->time(), QTime(17, 0));
    QTest::mouseClick(page->screenSwitch(), Qt::LeftButton);
    f.scheduler.runPending();
    EXPECT_TRUE(f.controller().keepScreenOn());
    // During a period, the screen switch takes the display assertion and then releases the earlier
    // system one.
    EXPECT_EQ(f.power.calls, (std::vector<std::string>{"acquire system", "acquire display", "release 1"}));
    page->timeField()->setTime(QTime(8, 30));
    EXPECT_EQ(f.controller().untilTime(), (KeepAwakeTime{8, 30}));
    // 8:30 is stored as minutes of the day: 8 × 60 + 30 = 510.
    EXPECT_EQ(f.defaults.integer(KeepAwakeController::untilMinutesKey), 510);
}

TEST(KeepAwakeSettingsPage, ReturnEnterAndEscapeLeaveTheTimeFieldWithoutReachingOthers) {
    Fixture f;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Released because the layout parents the page to `window`, which then owns it.
    auto* page = take<KeepAwakeSettings>(f.tool->makeSettings()).release();
    layout->addWidget(page);
    auto* other = new QPushButton(QStringLiteral("Other"));
    other->setAutoDefault(true);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(page->isWatchingTimeFocus());

    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        page->timeField()->setFocus();
        ASSERT_TRUE(page->timeField()->hasFocus());
        // The key goes to whatever holds focus, possibly a child of the time edit; the filter
        // counts children as editing too.
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(page->timeField()->hasFocus()) << key;
    }

    // A click elsewhere leaves the field, and still does what it does.
    page->timeField()->setFocus();
    QSignalSpy clicked(other, &QPushButton::clicked);
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(page->timeField()->hasFocus());
    // The filter clears focus but returns false, so the button still receives its click.
    EXPECT_EQ(clicked.size(), 1);

    window.hide();
    // Hiding removes the application-wide event filter.
    EXPECT_FALSE(page->isWatchingTimeFocus());
}

TEST(KeepAwakeToolTest, DisablingDuringAPeriodEndsIt) {
    Fixture f;
    EXPECT_EQ(f.tool->helpSteps().size(), 3u);
    f.tool->start();
    f.scheduler.runPending();
    // start leaves the controller off.
    EXPECT_FALSE(f.controller().isOn());  // off at every launch
    int changes = 0;
    // stateChanged forwards every controller change.
    auto sub = f.tool->stateChanged.connect([&changes] { ++changes; });
    f.controller().turnOn(60);
    f.scheduler.runPending();
    EXPECT_TRUE(f.tool->isActive());
    // stop ends the running period: the status, the indicator, isActive and the held assertions
    // all return to off.
    f.tool->stop();
    EXPECT_EQ(f.controller().statusLine(), "Your computer sleeps as usual");
    EXPECT_EQ(f.tool->menuBarIndicator(), MenuBarIndicator::none);
    EXPECT_FALSE(f.tool->isActive());
    EXPECT_TRUE(f.power.held.empty());
    // At least two changes, one for turning on and one for stopping.
    EXPECT_GE(changes, 2);
}

TEST(KeepAwakeToolTest, BuiltWithoutAnInhibitServiceItRefusesInsteadOfPretending) {
    TestServices t;
    // With no KeepAwakeServices, the tool falls back to adapters that refuse assertions and list
    // no apps.
    KeepAwakeTool tool(t.services, {});
    tool.controller().turnOn();
    t.scheduler.runPending();
    EXPECT_FALSE(tool.controller().isOn());
    EXPECT_EQ(tool.controller().problem(), KeepAwakeProblem::refused());
    EXPECT_TRUE(tool.controller().apps().running().empty());
}

// Pictures of the views as a person sees them, for review: saved when
// PELLOMAR_SHOTS_DIR names a folder, in the language PELLOMAR_SHOTS_LANG names.
TEST(KeepAwakeShots, StatusMainSettingsAndMenuRender) {
    const QString dir = qEnvironmentVariable("PELLOMAR_SHOTS_DIR");
    const QString language = qEnvironmentVariable("PELLOMAR_SHOTS_LANG");
    // The language is set before the fixtures so that every text is made in that language.
    if (!language.isEmpty()) Localization::setLanguage(language.toStdString());
    Fixture f;
    f.apps.apps = {{"org.example.Editor", "Editor"}, {"org.example.Tools", "Nuts & Bolts"}};
    f.controller().setWatchedApp(f.apps.apps[0]);
    f.controller().turnOn(120);
    f.scheduler.runPending();
    // A second fixture whose power fake refuses, so its status shows the problem.
    Fixture refused;
    refused.power.answer = FakePowerAssertions::Answer::refuse;
    refused.controller().turnOn();
    refused.scheduler.runPending();
    auto menu = KeepAwakeSwitch::makeDurationMenu(f.controller());
    struct Shot {
        const char* name;
        QWidget* view;
        QSize size;
    };
    ViewPtr status = f.tool->makeStatus(), problem = refused.tool->makeStatus(), control = f.tool->makeControl(),
            main = f.tool->makeMain(), settings = f.tool->makeSettings();
    const Shot shots[] = {{"status", status.get(), {260, 40}},      {"status-problem", problem.get(), {260, 40}},
                          {"control", control.get(), {60, 30}},     {"main", main.get(), {460, 200}},
                          {"settings", settings.get(), {460, 160}}, {"menu", menu.get(), menu->sizeHint()}};
    for (const auto& shot : shots) {
        shot.view->resize(shot.size);
        shot.view->show();
        const QImage image = shot.view->grab().toImage();
        EXPECT_FALSE(image.isNull()) << shot.name;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            const QString suffix = language.isEmpty() ? QString() : QLatin1Char('-') + language;
            EXPECT_TRUE(image.save(dir + QStringLiteral("/%1%2.png").arg(QLatin1String(shot.name), suffix)));
        }
    }
    menu->hide();

    // The tool's row in the tray panel, as the shell builds it.
    std::vector<std::unique_ptr<PellomarTool>> list;
    // A second controller on the same fakes, so running f.scheduler also answers this tool's
    // requests.
    list.push_back(std::make_unique<KeepAwakeTool>(f.makeController()));
    auto* inPanel = static_cast<KeepAwakeTool*>(list.front().get());
    MemoryDefaults store;
    ToolRegistry registry(std::move(list), store);
    inPanel->controller().turnOn(120);
    f.scheduler.runPending();
    HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
    panel.show();
    panel.resize(panel.sizeHint());
    const QImage image = panel.grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (!dir.isEmpty()) {
        const QString suffix = language.isEmpty() ? QString() : QLatin1Char('-') + language;
        EXPECT_TRUE(image.save(dir + QStringLiteral("/panel%1.png").arg(suffix)));
    }
    // Resets the language so later tests see the default texts.
    if (!language.isEmpty()) Localization::setLanguage({});
}

}  // namespace
