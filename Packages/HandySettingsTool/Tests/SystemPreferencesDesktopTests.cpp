#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "HandySettingsTool/Core/SettingsApplier.h"
#include "HandySettingsTool/Linux/SystemPreferences.h"
#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "KeyfileSettings.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "TempDir.h"

namespace {

// The desktop's settings in a keyfile under a fresh XDG_CONFIG_HOME, read
// back with the gsettings command as the file manager and the user see them.
// The backend is chosen once per process, before anything opens settings.
class DesktopPreferences : public ::testing::Test {
protected:
    static void SetUpTestSuite() { settings_ = new KeyfileSettings; }
    static void TearDownTestSuite() {
        delete settings_;
        settings_ = nullptr;
    }
    static QString gsettings(const QStringList& arguments) { return KeyfileSettings::gsettings(arguments); }
    static QString get(const char* schema, const char* key) { return KeyfileSettings::get(schema, key); }

    TempDir domains;
    static KeyfileSettings* settings_;
};

KeyfileSettings* DesktopPreferences::settings_ = nullptr;

const PreferenceKey hidden{"com.apple.finder", "AppleShowAllFiles"};
const PreferenceKey viewStyle{"com.apple.finder", "FXPreferredViewStyle"};
const PreferenceKey pathBar{"com.apple.finder", "ShowPathbar"};

TEST_F(DesktopPreferences, MappedKeysLiveInTheFileManagersSettings) {
    SystemPreferences preferences(domains.path());
    ASSERT_TRUE(preferences.isMapped(hidden)) << "the file chooser's schema is not installed";
    ASSERT_TRUE(preferences.isMapped(viewStyle)) << "the file manager's schema is not installed";
    EXPECT_FALSE(preferences.isMapped(pathBar));

    EXPECT_EQ(preferences.value(hidden), std::nullopt);  // the desktop's default applies
    preferences.set(PreferenceValue::flag(true), hidden);
    preferences.synchronize(hidden.domain);
    EXPECT_EQ(get("org.gtk.gtk4.Settings.FileChooser", "show-hidden"), "true");
    EXPECT_EQ(preferences.value(hidden), PreferenceValue::flag(true));
    preferences.remove(hidden);
    preferences.synchronize(hidden.domain);
    EXPECT_EQ(preferences.value(hidden), std::nullopt);
    EXPECT_EQ(get("org.gtk.gtk4.Settings.FileChooser", "show-hidden"), "false");

    preferences.set(PreferenceValue::text("Nlsv"), viewStyle);
    preferences.synchronize(viewStyle.domain);
    EXPECT_EQ(get("org.gnome.nautilus.preferences", "default-folder-viewer"), "'list-view'");
    EXPECT_EQ(preferences.value(viewStyle), PreferenceValue::text("Nlsv"));
    preferences.set(PreferenceValue::text("clmv"), viewStyle);  // no such view here: refused
    EXPECT_EQ(preferences.value(viewStyle), PreferenceValue::text("Nlsv"));
    gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.nautilus.preferences"), QStringLiteral("default-folder-viewer"),
               QStringLiteral("icon-view")});
    // Another process's change arrives through the event loop, as in the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.value(viewStyle) == PreferenceValue::text("icnv"); }, 5000));
    preferences.remove(viewStyle);
}

TEST_F(DesktopPreferences, OtherKeysLiveInATypedFilePerDomain) {
    SystemPreferences preferences(domains.path());
    preferences.set(PreferenceValue::flag(true), pathBar);
    preferences.set(PreferenceValue::text("~/.Trash"), {"com.apple.archiveutility", "dearchive-move-after"});
    preferences.set(PreferenceValue::flag(true), {PreferenceKey::globalDomain, "AppleShowAllExtensions"});
    FileDefaults finder(domains / "com.apple.finder.json");
    EXPECT_EQ(finder.boolean("ShowPathbar"), true);
    EXPECT_EQ(FileDefaults(domains / ".GlobalPreferences.json").boolean("AppleShowAllExtensions"), true);
    // Another program's integer reads as a flag, a date as absent.
    finder.set("ShowStatusBar", std::int64_t{1});
    finder.set("ShowPathbar", DefaultsDate{10});
    SystemPreferences again(domains.path());
    EXPECT_EQ(again.value({"com.apple.finder", "ShowStatusBar"}), PreferenceValue::flag(true));
    EXPECT_EQ(again.value(pathBar), std::nullopt);
}

TEST_F(DesktopPreferences, ApplyAndRestoreThroughTheDesktop) {
    SystemPreferences preferences(domains.path());
    FakeFinderRestarter finder;
    MemoryDefaults defaults;
    SettingsApplier applier(HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }), preferences, finder,
                            defaults);
    applier.stage("hiddenFiles", true);
    applier.apply();
    EXPECT_TRUE(applier.isOnNow("foldersFirst"));
    EXPECT_TRUE(applier.isOnNow("hiddenFiles"));
    EXPECT_EQ(get("org.gtk.gtk4.Settings.FileChooser", "sort-directories-first"), "true");
    EXPECT_EQ(get("org.gnome.nautilus.preferences", "default-folder-viewer"), "'list-view'");
    applier.restoreSnapshot();
    EXPECT_EQ(applier.revision(), 2);
    for (const auto& s : applier.settings()) EXPECT_FALSE(applier.isOnNow(s.id)) << s.id;
    EXPECT_EQ(get("org.gtk.gtk4.Settings.FileChooser", "show-hidden"), "false");
    EXPECT_EQ(get("org.gnome.nautilus.preferences", "default-folder-viewer"), "'icon-view'");
}

}  // namespace
