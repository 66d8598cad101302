// The desktop's own theme switched with the colour scheme, through the real
// settings services on a desktop whose bus was started with private folders:
// Xfce's xfconf (its service started on demand by the bus) and MATE's
// settings schema through dconf. Read back with xfconf-query and gsettings, as
// a user would. The themes switched between are the test's own, installed in
// the private data folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearancePlugin.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"
#include "AppearanceScheduleTool/Linux/MateThemeSetting.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Linux/Plugin.h"

namespace {

using Reach = AppearanceSwitching::Reach;

constexpr const char* lightTheme = "PellomarTest";
constexpr const char* darkTheme = "PellomarTest-dark";

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xfceTheme() {
    return run(QStringLiteral("xfconf-query"),
               {QStringLiteral("-c"), QStringLiteral("xsettings"), QStringLiteral("-p"), QStringLiteral("/Net/ThemeName")});
}

void setXfceTheme(const char* name) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xfconf-query"),
                                {QStringLiteral("-c"), QStringLiteral("xsettings"), QStringLiteral("-p"),
                                 QStringLiteral("/Net/ThemeName"), QStringLiteral("-n"), QStringLiteral("-t"),
                                 QStringLiteral("string"), QStringLiteral("-s"), QString::fromLatin1(name)}),
              0);
}

QString colourScheme() {
    return run(QStringLiteral("gsettings"),
               {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
}

// The plug-in's switcher for the desktop `desktop` names, as the program makes it.
std::unique_ptr<AppearanceSwitching> pluginSwitcher(const char* desktop) {
    static Plugin plugin(GSettingsAppearancePlugin::file);
    auto* make = plugin.function<GSettingsAppearancePlugin::Make>(GSettingsAppearancePlugin::make);
    if (!make) return nullptr;
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    return std::unique_ptr<AppearanceSwitching>(make());
}

class DesktopTheme : public ::testing::Test {
protected:
    void SetUp() override {
        // Only on a private desktop: the services write under the bus's folders.
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(data.startsWith("/tmp/")) << "not a private desktop: XDG_DATA_HOME=" << data.toStdString();
        for (const char* theme : {lightTheme, darkTheme}) {
            const QString folder = QString::fromUtf8(data) + "/themes/" + theme + "/gtk-3.0";
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile css(folder + "/gtk.css");
            ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        }
    }
};

TEST_F(DesktopTheme, OnXfceTheScheduleSwitchesTheThemeToItsDarkVersionAndBack) {
    setXfceTheme(lightTheme);
    auto switcher = pluginSwitcher("XFCE");
    ASSERT_TRUE(switcher) << "no " << GSettingsAppearancePlugin::file << " in " << Plugin::folder();
    std::string remembered;
    EXPECT_EQ(switcher->setDark(true, remembered), 0);
    EXPECT_EQ(xfceTheme(), darkTheme);
    EXPECT_EQ(colourScheme(), "'prefer-dark'");
    EXPECT_EQ(remembered, lightTheme);
    EXPECT_EQ(switcher->reach(), Reach::wholeDesktop);
    EXPECT_TRUE(switcher->look(true).shows);
    EXPECT_EQ(switcher->setDark(false, remembered), 0);
    EXPECT_EQ(xfceTheme(), lightTheme);
    EXPECT_EQ(colourScheme(), "'default'");
    EXPECT_TRUE(switcher->look(false).shows);
}

TEST_F(DesktopTheme, OnXfceAThemeWithoutADarkVersionIsLeftAndTheReachSaysSo) {
    setXfceTheme("Raleigh");  // no dark version installed
    auto switcher = pluginSwitcher("XFCE");
    ASSERT_TRUE(switcher);
    std::string remembered;
    EXPECT_EQ(switcher->setDark(true, remembered), 0);
    EXPECT_EQ(xfceTheme(), "Raleigh");
    EXPECT_EQ(colourScheme(), "'prefer-dark'");
    EXPECT_EQ(switcher->reach(), Reach::noThemeVariant);
    EXPECT_EQ(switcher->setDark(false, remembered), 0);
}

// The real program, with the schedule on and dark due now, on an Xfce session:
// the desktop's theme turns dark with the colour scheme; restarted with light
// due, it gives the user's own theme back.
TEST_F(DesktopTheme, TheProgramOnXfceTurnsTheThemeDarkAndGivesItBack) {
    setXfceTheme(lightTheme);
    ASSERT_EQ(GSettingsAppearanceSwitcher().setDark(false), 0);
    const std::int64_t now = QTime::currentTime().msecsSinceStartOfDay() / 60000;
    const auto standard = AppGroup::standardDefaults();
    standard->set(AppearanceScheduleController::isOnKey, true);
    AppGroup::defaults()->set("onboarding.done", true);
    for (const bool dark : {true, false}) {
        standard->set(AppearanceScheduleController::darkMinutesKey, (now + 1440 + (dark ? -60 : 60)) % 1440);
        standard->set(AppearanceScheduleController::lightMinutesKey, (now + 1440 + (dark ? 60 : -60)) % 1440);
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + "/pellomar-kit", {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const QString expected = QString::fromLatin1(dark ? darkTheme : lightTheme);
        EXPECT_TRUE(QTest::qWaitFor([&] { return xfceTheme() == expected; }, 15000))
            << "dark " << dark << ": " << xfceTheme().toStdString() << "\n"
            << program.readAll().toStdString();
        EXPECT_EQ(colourScheme(), dark ? "'prefer-dark'" : "'default'");
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    }
    standard->set(AppearanceScheduleController::isOnKey, false);
}

// A folder of compiled settings schemas of the test's own: the colour scheme's
// (copied from the system's), and with `mate` a stand-in for MATE's interface
// schema with its "gtk-theme" key. Empty when it could not be made.
QString schemasFolder(const QTemporaryDir& folder, bool mate) {
    for (const char* file : {"org.gnome.desktop.interface.gschema.xml", "org.gnome.desktop.enums.xml"}) {
        if (!QFile::copy(QStringLiteral("/usr/share/glib-2.0/schemas/") + file, folder.filePath(file))) return {};
    }
    if (mate) {
        QFile schema(folder.filePath(QStringLiteral("org.mate.interface.gschema.xml")));
        if (!schema.open(QIODevice::WriteOnly)) return {};
        schema.write(R"(<schemalist>
  <schema id="org.mate.interface" path="/org/mate/desktop/interface/">
    <key name="gtk-theme" type="s"><default>'Menta'</default></key>
  </schema>
</schemalist>
)");
    }
    if (QProcess::execute(QStringLiteral("glib-compile-schemas"), {folder.path()}) != 0) return {};
    return folder.path();
}

// Makes the settings library see only the schemas in `folder`.
void onlySchemasIn(const QString& folder) {
    qputenv("XDG_DATA_DIRS", "/nonexistent");
    qputenv("GSETTINGS_SCHEMA_DIR", folder.toUtf8());
}

// Ends a death test's child. It runs the test from its start, so it made
// schema folders of its own, and std::exit passes by the destructors that would
// remove them.
[[noreturn]] void endChild(bool ok, std::initializer_list<QTemporaryDir*> folders) {
    for (QTemporaryDir* folder : folders) folder->remove();
    std::exit(ok ? 0 : 1);
}

// MATE keeps its theme in a settings schema of its own. Without it, the colour
// scheme is still set and the reach says the theme was not; with it (here a
// stand-in of the test's own), the theme switches. Each in a fresh process
// that sees only the test's schemas: they are looked up once per process.
TEST_F(DesktopTheme, OnMateTheThemeSwitchesWhereItsSchemaIsAndNothingStopsWhereItIsNot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir withoutMate;
    const QString colourSchemeOnly = schemasFolder(withoutMate, false);
    ASSERT_FALSE(colourSchemeOnly.isEmpty());
    EXPECT_EXIT(
        {
            onlySchemasIn(colourSchemeOnly);
            auto switcher = pluginSwitcher("MATE");
            std::string remembered;
            const bool ok = switcher && !MateThemeSetting().hasSchema() && switcher->setDark(true, remembered) == 0 &&
                            switcher->reach() == Reach::themeUnreachable && colourScheme() == "'prefer-dark'";
            endChild(ok, {&withoutMate});
        },
        ::testing::ExitedWithCode(0), "");

    QTemporaryDir withMate;
    const QString both = schemasFolder(withMate, true);
    ASSERT_FALSE(both.isEmpty());
    EXPECT_EXIT(
        {
            onlySchemasIn(both);
            MateThemeSetting mate;
            bool ok = mate.hasSchema() && mate.setTheme(lightTheme);
            auto switcher = pluginSwitcher("MATE");
            std::string remembered;
            ok = ok && switcher && switcher->setDark(true, remembered) == 0 && mate.theme() == darkTheme &&
                 switcher->reach() == Reach::wholeDesktop && remembered == lightTheme;
            ok = ok && switcher->setDark(false, remembered) == 0 && mate.theme() == lightTheme;
            endChild(ok, {&withoutMate, &withMate});
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
