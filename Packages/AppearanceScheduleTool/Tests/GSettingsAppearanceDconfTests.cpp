// The desktop's colour scheme through the real settings service: GIO's dconf
// back-end in this process and dconf-service on the session bus, on a desktop
// whose bus was started with private folders (so the service writes there,
// never into the user's own settings). Read back with the gsettings and dconf
// commands, as a user would.
#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTime>
#include <atomic>
#include <memory>

#include "AppearanceScheduleTool/Linux/GSettingsAppearancePlugin.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"
#include "AppearanceScheduleTool/Testing/ScheduleFakes.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Linux/Plugin.h"

namespace {

using namespace std::chrono;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
QString gsettingsGet() {
    return run(QStringLiteral("gsettings"),
               {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
}
QString dconfRead() {
    return run(QStringLiteral("dconf"), {QStringLiteral("read"), QStringLiteral("/org/gnome/desktop/interface/color-scheme")});
}

// The real switcher, telling the test when a switch has come back and with what.
class Watched final : public AppearanceSwitching {
public:
    bool isDark() const override { return real.isDark(); }
    std::int32_t setDark(bool dark, std::string& lightTheme) override {
        const auto code = real.setDark(dark, lightTheme);
        lastCode = code;
        ++switches;
        return code;
    }
    GSettingsAppearanceSwitcher real;
    std::atomic<int> switches{0};
    std::atomic<std::int32_t> lastCode{-100};
};

class DconfAppearance : public ::testing::Test {
protected:
    void SetUp() override {
        // Only on a private desktop: the service writes under the bus's folders.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(config.startsWith("/tmp/")) << "not a private desktop: XDG_CONFIG_HOME=" << config.toStdString();
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("GSETTINGS_BACKEND"));
        GSettingsBackend* backend = g_settings_backend_get_default();
        const std::string type = G_OBJECT_TYPE_NAME(backend);
        g_object_unref(backend);
        ASSERT_EQ(type, "DConfSettingsBackend");
    }
};

TEST_F(DconfAppearance, TurningTheScheduleOnSetsTheColourSchemeAndReportsNoProblem) {
    Watched switcher;
    ASSERT_TRUE(switcher.real.hasSchema()) << "the desktop schemas are not installed";
    struct Case {
        int hour;  // UTC, light from 07:00 and dark from 19:00
        const char* expected;
    };
    for (const Case c : {Case{22, "'prefer-dark'"}, Case{12, "'default'"}, Case{3, "'prefer-dark'"}}) {
        ScheduleFakes fakes;
        fakes.clock.set(sys_days(year(2026) / 6 / 1) + hours(c.hour));
        const int before = switcher.switches;
        WorkerThread background;  // the real thread: the settings are written off the test's thread
        AppearanceScheduleController controller(fakes.ports(switcher), background);
        controller.start();
        controller.setOn(true);
        // Done once the switch has come back and the controller has taken its answer.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                fakes.scheduler.runPending();
                return switcher.switches > before;
            },
            10000))
            << "at " << c.hour << ":00";
        fakes.scheduler.runPending();
        EXPECT_EQ(switcher.lastCode, 0) << "at " << c.hour << ":00";
        EXPECT_EQ(controller.problem(), std::nullopt) << "at " << c.hour << ":00";
        EXPECT_EQ(gsettingsGet().toStdString(), c.expected) << "at " << c.hour << ":00";
        EXPECT_EQ(dconfRead().toStdString(), c.expected) << "at " << c.hour << ":00";
    }
}

TEST_F(DconfAppearance, TheSwitcherReadsBackWhatAnotherProgramSet) {
    GSettingsAppearanceSwitcher switcher;
    ASSERT_TRUE(switcher.hasSchema());
    ASSERT_EQ(switcher.setDark(false), 0);
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                        QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}),
        0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return switcher.isDark(); }, 10000));
    EXPECT_EQ(switcher.setDark(false), 0);
    EXPECT_EQ(dconfRead(), QStringLiteral("'default'"));
}

// The switcher the program uses comes from its GIO plug-in (the program does
// not link GIO): made there, it sets and reads the real key.
TEST_F(DconfAppearance, ThePluginsSwitcherSetsTheColourScheme) {
    Plugin plugin(GSettingsAppearancePlugin::file);
    auto* make = plugin.function<GSettingsAppearancePlugin::Make>(GSettingsAppearancePlugin::make);
    ASSERT_NE(make, nullptr) << "no " << GSettingsAppearancePlugin::file << " in " << Plugin::folder();
    const std::unique_ptr<AppearanceSwitching> switcher(make());
    for (const bool dark : {true, false}) {
        std::string lightTheme;
        EXPECT_EQ(switcher->setDark(dark, lightTheme), 0);
        EXPECT_EQ(dconfRead(), dark ? QStringLiteral("'prefer-dark'") : QStringLiteral("'default'"));
        EXPECT_EQ(switcher->isDark(), dark);
    }
}

// The real program, with the schedule on and dark due now: it loads the GIO
// plug-in only then and switches the desktop to dark through it.
TEST_F(DconfAppearance, TheProgramSwitchesThroughItsPluginOnceTheScheduleIsOn) {
    ASSERT_EQ(GSettingsAppearanceSwitcher().setDark(false), 0);
    const std::int64_t now = QTime::currentTime().msecsSinceStartOfDay() / 60000;
    const auto standard = AppGroup::standardDefaults();
    standard->set(AppearanceScheduleController::isOnKey, true);
    standard->set(AppearanceScheduleController::darkMinutesKey, (now + 1440 - 60) % 1440);
    standard->set(AppearanceScheduleController::lightMinutesKey, (now + 60) % 1440);
    AppGroup::defaults()->set("onboarding.done", true);

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/pellomar-kit", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const auto mapped = [&program](const char* library) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
    };
    EXPECT_TRUE(QTest::qWaitFor([] { return dconfRead() == QStringLiteral("'prefer-dark'"); }, 15000))
        << program.readAll().toStdString();
    EXPECT_TRUE(mapped(GSettingsAppearancePlugin::file));
    EXPECT_TRUE(mapped("libgio-2.0.so"));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    standard->set(AppearanceScheduleController::isOnKey, false);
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
