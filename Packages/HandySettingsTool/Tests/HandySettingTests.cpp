/*
 * Checks the catalogue that HandySetting::all builds for a home folder, the file URL that
 * HomeFolder makes from a path, and how DesktopSettings turns catalogue entries into gsettings
 * commands and trims the catalogue to what this desktop has. Each test builds its own catalogue
 * through catalogue(), so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/HandySetting.h"

namespace {

// Passed to HandySetting::all as its text lookup; returning each text unchanged keeps every
// expected string in English.
std::string english(const char* text) {
    return text;
}

// A fixed home path keeps the keys and URLs built from it the same on every machine.
std::vector<HandySetting> catalogue(const std::string& home = "/home/ann") {
    return HandySetting::all(home, english);
}

TEST(HandySetting, CatalogueInDisplayOrder) {
    const std::vector<std::string> expected = {"extensions", "pathBar",       "statusBar",  "foldersFirst",
                                               "listView",   "newWindowHome", "zipToTrash", "hiddenFiles"};
    const auto all = catalogue();
    ASSERT_EQ(all.size(), expected.size());
    // Compared by position, so the display order itself is under test; later tests rely on it, for
    // example foldersFirst at index 2 once statusBar is dropped.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id, expected[i]);
    // The global domain keeps its name in the key itself.
    EXPECT_EQ(all[0].writes[0].key.domain, "NSGlobalDomain");
    // Only hidden files is not suggested; only the zip setting leaves Finder alone.
    for (const auto& s : all) {
        EXPECT_EQ(s.suggested, s.id != "hiddenFiles") << s.id;
        EXPECT_EQ(s.restartsFinder, s.id != "zipToTrash") << s.id;
    }
}

TEST(HandySetting, HomeFolderURLs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann", "file:///home/ann/"}, {"/home/Zoë Q", "file:///home/Zo%C3%AB%20Q/"},  {"/home/a$b", "file:///home/a$b/"},
        {"/home/x/", "file:///home/x/"},    {"/home/100%#?", "file:///home/100%25%23%3F/"},
    };
    // Spaces and non-ASCII bytes are percent-encoded as UTF-8, `$` stays literal, a trailing slash
    // is not doubled, and `%`, `#` and `?` are escaped so a URL reader cannot take them as an
    // escape, a fragment or a query.
    for (const auto& [path, url] : cases) EXPECT_EQ(HomeFolder::fileURL(path), url) << path;
    // Only checks that the real home is absolute; its value depends on the machine.
    EXPECT_EQ(HomeFolder::real().front(), '/');
}

TEST(DesktopSettings, CommandsOnlyWhereTheDesktopHasTheSetting) {
    const auto all = catalogue();
    std::map<std::string, std::optional<std::string>> commands;
    for (const auto& s : all) commands[s.id] = DesktopSettings::command(s);
    EXPECT_EQ(commands["foldersFirst"],
              "gsettings set org.gtk.gtk4.Settings.FileChooser sort-directories-first true; "
              "gsettings set org.gtk.Settings.FileChooser sort-directories-first true");
    EXPECT_EQ(commands["hiddenFiles"], "gsettings set org.gtk.gtk4.Settings.FileChooser show-hidden true");
    EXPECT_EQ(commands["listView"], "gsettings set org.gnome.nautilus.preferences default-folder-viewer 'list-view'");
    for (const char* id : {"extensions", "pathBar", "statusBar", "newWindowHome", "zipToTrash"}) {
        EXPECT_EQ(commands[id], std::nullopt) << id;
    }
}

TEST(DesktopSettings, TheCatalogueAsThisDesktopHasIt) {
    // The predicate reports every key as installed, so only settings this desktop lacks are
    // dropped.
    const auto here = DesktopSettings::forThisDesktop(catalogue(), [](const PreferenceKey&) { return true; });
    std::vector<std::string> ids, alreadySo;
    for (const auto& s : here) {
        ids.push_back(s.id);
        if (s.alreadySo) {
            alreadySo.push_back(s.id);
            EXPECT_TRUE(s.writes.empty()) << s.id;
            EXPECT_EQ(DesktopSettings::command(s), std::nullopt) << s.id;
        }
        EXPECT_FALSE(s.restartsFinder) << s.id;
    }
    // The status bar and the zip setting have nothing here; in catalogue order.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"extensions", "pathBar", "foldersFirst", "listView", "newWindowHome", "hiddenFiles"}));
    // Eight settings minus statusBar and zipToTrash leaves six; three are already so, leaving
    // foldersFirst, listView and hiddenFiles with writes.
    EXPECT_EQ(alreadySo, (std::vector<std::string>{"extensions", "pathBar", "newWindowHome"}));
    // Folders on top for GTK 4's file chooser (Files) and GTK 3's.
    ASSERT_EQ(here[2].writes.size(), 2u);
    EXPECT_EQ(here[2].writes[1].key, (PreferenceKey{"org.gtk.Settings.FileChooser", "sort-directories-first"}));

    // A setting whose desktop schema is not installed is not offered.
    const auto withoutFileManager =
        DesktopSettings::forThisDesktop(catalogue(), [](const PreferenceKey& key) { return key.key != "FXPreferredViewStyle"; });
    for (const auto& s : withoutFileManager) EXPECT_NE(s.id, "listView");
    EXPECT_EQ(withoutFileManager.size(), 5u);
    // Without GTK 3's schema, folders on top is still offered, for GTK 4 alone.
    const auto withoutGtk3 = DesktopSettings::forThisDesktop(
        catalogue(), [](const PreferenceKey& key) { return key.domain != "org.gtk.Settings.FileChooser"; });
    // Without GTK 3's domain, foldersFirst keeps its GTK 4 write instead of being dropped, so the
    // count stays at six.
    ASSERT_EQ(withoutGtk3.size(), 6u);
    EXPECT_EQ(withoutGtk3[2].id, "foldersFirst");
    EXPECT_EQ(withoutGtk3[2].writes.size(), 1u);
}

}  // namespace
