#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"
#include "AppearanceScheduleTool/Testing/ScheduleFakes.h"
#include "KeyfileSettings.h"

namespace {

using namespace std::chrono;

// The desktop's settings in a keyfile under a fresh XDG_CONFIG_HOME, read
// back with the gsettings command as a user would. The backend is chosen once
// per process, so the environment is set before anything opens settings.
class GSettingsAppearance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { settings_ = new KeyfileSettings; }
    static void TearDownTestSuite() {
        delete settings_;
        settings_ = nullptr;
    }
    static QString gsettingsGet() { return KeyfileSettings::get("org.gnome.desktop.interface", "color-scheme"); }

    static KeyfileSettings* settings_;
};

KeyfileSettings* GSettingsAppearance::settings_ = nullptr;

TEST_F(GSettingsAppearance, TurningTheScheduleOnSetsTheDesktopsColourScheme) {
    GSettingsAppearanceSwitcher switcher;
    ASSERT_TRUE(switcher.hasSchema()) << "the desktop schemas are not installed";
    struct Case {
        int hour;  // UTC, light from 07:00 and dark from 19:00
        const char* expected;
    };
    for (const Case c : {Case{22, "'prefer-dark'"}, Case{12, "'default'"}, Case{3, "'prefer-dark'"}}) {
        ScheduleFakes fakes;
        fakes.clock.set(sys_days(year(2026) / 6 / 1) + hours(c.hour));
        WorkerThread background;  // the real thread: the settings are written off the test's thread
        AppearanceScheduleController controller(fakes.ports(switcher), background);
        controller.start();
        controller.setOn(true);
        const bool dark = std::string(c.expected) == "'prefer-dark'";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                fakes.scheduler.runPending();  // the worker's answers come back through it
                return controller.permissionGranted() && switcher.isDark() == dark;
            },
            10000))
            << "at " << c.hour << ":00";
        EXPECT_EQ(controller.problem(), std::nullopt);
        EXPECT_EQ(gsettingsGet().toStdString(), c.expected) << "at " << c.hour << ":00";
    }
}

TEST_F(GSettingsAppearance, TheSwitcherReadsBackWhatAnotherProgramSet) {
    GSettingsAppearanceSwitcher switcher;
    ASSERT_TRUE(switcher.hasSchema());
    ASSERT_EQ(switcher.setDark(false), 0);
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                        QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}),
        0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return switcher.isDark(); }, 10000));
    EXPECT_EQ(switcher.setDark(false), 0);
    EXPECT_EQ(gsettingsGet(), QStringLiteral("'default'"));
}

// Without the desktop schemas (a desktop that has no colour-scheme setting)
// nothing is read or written and a change fails with its code, instead of the
// settings library stopping the program. Run in a fresh process, as the
// schemas are looked up once per process.
TEST(GSettingsAppearanceWithoutSchema, FailsAChangeWithoutStopping) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("XDG_DATA_DIRS", "/nonexistent");
            qunsetenv("GSETTINGS_SCHEMA_DIR");
            GSettingsAppearanceSwitcher switcher;
            const bool ok = !switcher.hasSchema() && !switcher.colorScheme() &&
                            switcher.setDark(true) == GSettingsAppearanceSwitcher::noSchema;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
