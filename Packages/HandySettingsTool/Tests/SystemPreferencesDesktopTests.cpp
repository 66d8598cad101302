#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "HandySettingsTool/Linux/SystemPreferences.h"
#include "HandySettingsTool/Linux/SystemPreferencesPlugin.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "PellomarCore/Linux/Plugin.h"
#include "PellomarCore/Testing/TestServices.h"

namespace {

// The desktop's real settings store for this test program: dconf, on a
// session bus of its own. The bus is started here, before main() and so before
// anything opens settings or a bus connection, and after the private desktop
// session (scripts/desktop-session) has set HOME and the XDG folders, so the
// dconf service the bus starts writes below them. Outside such a session
// nothing is started and every test fails, so the user's own settings are
// never touched.
class PrivateDconf {
public:
    PrivateDconf() {
        const char* home = std::getenv("HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        auto isPrivate = [](const char* path) { return path && std::string(path).rfind("/tmp/", 0) == 0; };
        if (!isPrivate(home) || !isPrivate(config) || !isPrivate(runtime)) return;
        ::unsetenv("GSETTINGS_BACKEND");
        // The private desktop session starts its bus after it has set those
        // folders: that bus is private already.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::getenv("PELLOMAR_INSIDE_SESSION")) {
            ready_ = true;
            return;
        }
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char address[1024] = {};
        char pid[64] = {};
        const bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
        ::pclose(out);
        if (!read) return;
        std::string text(address);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        pid_ = std::atoi(pid);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", text.c_str(), 1);
        ready_ = pid_ > 0;
    }
    ~PrivateDconf() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool ready() const { return ready_; }

private:
    int pid_ = 0;
    bool ready_ = false;
};

const PrivateDconf privateDconf;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A key as a user and the file manager see it, and as the dconf database holds
// it (empty while the user has not set it).
QString get(const char* schema, const char* key) {
    return run(QStringLiteral("gsettings"), {QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
}
QString stored(const char* path) {
    return run(QStringLiteral("dconf"), {QStringLiteral("read"), QString::fromLatin1(path)});
}

constexpr const char* chooser = "org.gtk.gtk4.Settings.FileChooser";
constexpr const char* gtk3Chooser = "org.gtk.Settings.FileChooser";
constexpr const char* gtk3FoldersFirstPath = "/org/gtk/settings/file-chooser/sort-directories-first";
constexpr const char* fileManager = "org.gnome.nautilus.preferences";
constexpr const char* hiddenPath = "/org/gtk/gtk4/settings/file-chooser/show-hidden";
constexpr const char* viewerPath = "/org/gnome/nautilus/preferences/default-folder-viewer";

const PreferenceKey hidden{"com.apple.finder", "AppleShowAllFiles"};
const PreferenceKey viewStyle{"com.apple.finder", "FXPreferredViewStyle"};
const PreferenceKey pathBar{"com.apple.finder", "ShowPathbar"};

class DesktopPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(privateDconf.ready()) << "run through scripts/desktop-session: no private session bus for dconf";
        for (const char* folder :
             {"/org/gtk/gtk4/settings/file-chooser/", "/org/gtk/settings/file-chooser/", "/org/gnome/nautilus/"}) {
            run(QStringLiteral("dconf"), {QStringLiteral("reset"), QStringLiteral("-f"), QString::fromLatin1(folder)});
        }
    }
};

TEST_F(DesktopPreferences, KeysLiveInTheFileManagersSettings) {
    SystemPreferences preferences;
    ASSERT_TRUE(preferences.stores(hidden)) << "the file chooser's schema is not installed";
    ASSERT_TRUE(preferences.stores(viewStyle)) << "the file manager's schema is not installed";

    EXPECT_EQ(preferences.value(hidden), std::nullopt);  // the desktop's default applies
    preferences.set(PreferenceValue::flag(true), hidden);
    preferences.synchronize(hidden.domain);
    EXPECT_EQ(stored(hiddenPath), "true");
    EXPECT_EQ(preferences.value(hidden), PreferenceValue::flag(true));
    preferences.remove(hidden);
    preferences.synchronize(hidden.domain);
    EXPECT_EQ(preferences.value(hidden), std::nullopt);
    EXPECT_EQ(stored(hiddenPath), "");
    EXPECT_EQ(get(chooser, "show-hidden"), "false");

    preferences.set(PreferenceValue::text("Nlsv"), viewStyle);
    preferences.synchronize(viewStyle.domain);
    EXPECT_EQ(get(fileManager, "default-folder-viewer"), "'list-view'");
    EXPECT_EQ(preferences.value(viewStyle), PreferenceValue::text("Nlsv"));
    preferences.set(PreferenceValue::text("clmv"), viewStyle);  // no such view here: refused
    EXPECT_EQ(preferences.value(viewStyle), PreferenceValue::text("Nlsv"));
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), QString::fromLatin1(fileManager),
                                      QStringLiteral("default-folder-viewer"), QStringLiteral("icon-view")});
    // Another process's change arrives through the event loop, as in the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.value(viewStyle) == PreferenceValue::text("icnv"); }, 5000));
}

// The store the program uses comes from its GIO plug-in (the program does not
// link GIO): made there, it keeps the same keys in the same settings.
TEST_F(DesktopPreferences, ThePluginsStoreKeepsKeysInTheFileManagersSettings) {
    Plugin plugin(SystemPreferencesPlugin::file);
    auto* make = plugin.function<SystemPreferencesPlugin::Make>(SystemPreferencesPlugin::make);
    ASSERT_NE(make, nullptr) << "no " << SystemPreferencesPlugin::file << " in " << Plugin::folder();
    const std::unique_ptr<PreferencesStore> preferences(make());
    EXPECT_TRUE(preferences->stores(hidden));
    EXPECT_FALSE(preferences->stores(pathBar));
    preferences->set(PreferenceValue::flag(true), hidden);
    preferences->synchronize(hidden.domain);
    EXPECT_EQ(stored(hiddenPath), "true");
    EXPECT_EQ(preferences->value(hidden), PreferenceValue::flag(true));
    preferences->remove(hidden);
    preferences->synchronize(hidden.domain);
    EXPECT_EQ(stored(hiddenPath), "");
}

// Keys without an equivalent here are not kept anywhere: no file that no
// program reads.
TEST_F(DesktopPreferences, OtherKeysAreNotKept) {
    SystemPreferences preferences;
    EXPECT_FALSE(preferences.stores(pathBar));
    preferences.set(PreferenceValue::flag(true), pathBar);
    preferences.synchronize(pathBar.domain);
    EXPECT_EQ(preferences.value(pathBar), std::nullopt);
    const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(std::filesystem::exists(config / "org.pellomar.Kit" / "PreferenceDomains"));
}

// Apply and restore through the desktop put back exactly what was there: a
// value the user had set comes back as set, an absent one as absent. Folders
// on top goes to GTK 4's and GTK 3's file choosers, and each gets its own back.
TEST_F(DesktopPreferences, RestorePutsBackExactlyWhatWasThere) {
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), QString::fromLatin1(fileManager),
                                      QStringLiteral("default-folder-viewer"), QStringLiteral("icon-view")});
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), QString::fromLatin1(gtk3Chooser),
                                      QStringLiteral("sort-directories-first"), QStringLiteral("false")});
    SystemPreferences preferences;
    TestServices ts;
    HandySettingsTool tool(ts.services, {.preferences = &preferences}, nullptr,
                           [](const HandyViews::Confirmation&) { return true; });
    SettingsApplier& applier = tool.applier();
    applier.stage("hiddenFiles", true);
    applier.apply();
    EXPECT_TRUE(applier.isOnNow("foldersFirst"));
    EXPECT_TRUE(applier.isOnNow("hiddenFiles"));
    EXPECT_EQ(get(chooser, "sort-directories-first"), "true");
    EXPECT_EQ(get(gtk3Chooser, "sort-directories-first"), "true");
    EXPECT_EQ(get(fileManager, "default-folder-viewer"), "'list-view'");
    applier.restoreSnapshot();
    EXPECT_EQ(stored(viewerPath), "'icon-view'");
    EXPECT_EQ(stored(hiddenPath), "");
    EXPECT_EQ(stored("/org/gtk/gtk4/settings/file-chooser/sort-directories-first"), "");
    EXPECT_EQ(stored(gtk3FoldersFirstPath), "false");
    EXPECT_FALSE(applier.isOnNow("hiddenFiles"));
}

// The windows of Files, X11 ids as wmctrl lists them.
QSet<QString> filesWindows() {
    QSet<QString> ids;
    for (const QString& line : run(QStringLiteral("wmctrl"), {QStringLiteral("-lx")}).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("org.gnome.Nautilus"))) ids.insert(line.section(QLatin1Char(' '), 0, 0));
    }
    return ids;
}

// The titles of the windows of Files ("one", "two" once their folders are shown).
QSet<QString> filesTitles() {
    QSet<QString> titles;
    for (const QString& line : run(QStringLiteral("wmctrl"), {QStringLiteral("-lx")}).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("org.gnome.Nautilus"))) titles.insert(line.simplified().section(QLatin1Char(' '), 4));
    }
    return titles;
}

// Two windows of the real file manager are open; Handy settings' Apply, made
// as the program makes it, changes the settings in dconf, and both windows
// stay open.
TEST_F(DesktopPreferences, ApplyLeavesTheOpenFilesWindowsOpen) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("nautilus")).isEmpty()) << "Files (nautilus) is not installed";
    const std::filesystem::path home = std::getenv("HOME");
    for (const char* name : {"one", "two"}) {
        std::filesystem::create_directories(home / name);
        std::ofstream(home / name / ".hidden") << "x";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QProcess files;
    files.setProcessEnvironment(environment);
    files.start(QStringLiteral("nautilus"), {QStringLiteral("--new-window"), QString::fromStdString((home / "one").string())});
    ASSERT_TRUE(QTest::qWaitFor([] { return filesWindows().size() == 1; }, 60000)) << "Files did not open its window";
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral("nautilus"), {QStringLiteral("--new-window"), QString::fromStdString((home / "two").string())});
    ASSERT_TRUE(QTest::qWaitFor([] { return filesWindows().size() == 2; }, 60000)) << "Files did not open a second window";
    second.waitForFinished(10000);
    // Files writes settings of its own while it starts: on a fresh account it
    // copies the older toolkit's file-chooser settings (hidden files, folders
    // first), and it stores the view of its first window as the default view,
    // one after the other on its one connection to dconf. Until the last of
    // these has landed, an Apply made meanwhile would be overwritten by Files
    // starting up, not by anything the program does.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return filesTitles() == QSet<QString>{QStringLiteral("one"), QStringLiteral("two")};
        },
        30000))
        << "the windows did not show their folders";
    ASSERT_TRUE(QTest::qWaitFor([] { return !stored(viewerPath).isEmpty(); }, 30000))
        << "Files did not store the view of its first window";
    const QSet<QString> before = filesWindows();

    SystemPreferences preferences;
    TestServices ts;
    HandySettingsTool tool(ts.services, {.preferences = &preferences}, nullptr,
                           [](const HandyViews::Confirmation&) { return true; });
    tool.applier().stage("hiddenFiles", true);
    std::unique_ptr<QWidget> page(tool.makeMain().release());
    page->findChild<QPushButton*>(QStringLiteral("apply"))->click();

    EXPECT_EQ(stored(hiddenPath), "true");
    EXPECT_EQ(stored("/org/gtk/gtk4/settings/file-chooser/sort-directories-first"), "true");
    EXPECT_EQ(stored(viewerPath), "'list-view'");
    // A restart would close the windows within moments; none closes or is replaced.
    EXPECT_FALSE(QTest::qWaitFor([&] { return filesWindows() != before; }, 5000));
    EXPECT_EQ(files.state(), QProcess::Running);

    // (A running Files writes its own state of the key back, so only the value is compared here.)
    page->findChild<QPushButton*>(QStringLiteral("restore"))->click();
    EXPECT_EQ(get(chooser, "show-hidden"), "false");
    EXPECT_FALSE(QTest::qWaitFor([&] { return filesWindows() != before; }, 3000));

    run(QStringLiteral("nautilus"), {QStringLiteral("--quit")});
    if (!files.waitForFinished(10000)) files.kill();
}

}  // namespace
