#include <gtest/gtest.h>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/HandySetting.h"

namespace {

std::string english(const char* text) {
    return text;
}

std::vector<HandySetting> catalogue(const std::string& home = "/home/ann") {
    return HandySetting::all(home, english);
}

TEST(HandySetting, CatalogueCommandsInDisplayOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"extensions", "defaults write -g AppleShowAllExtensions -bool true; killall Finder"},
        {"pathBar", "defaults write com.apple.finder ShowPathbar -bool true; killall Finder"},
        {"statusBar", "defaults write com.apple.finder ShowStatusBar -bool true; killall Finder"},
        {"foldersFirst", "defaults write com.apple.finder _FXSortFoldersFirst -bool true; killall Finder"},
        {"listView", "defaults write com.apple.finder FXPreferredViewStyle -string \"Nlsv\"; killall Finder"},
        {"newWindowHome",
         "defaults write com.apple.finder NewWindowTarget -string \"PfHm\"; defaults write com.apple.finder "
         "NewWindowTargetPath -string \"file:///home/ann/\"; killall Finder"},
        {"zipToTrash", "defaults write com.apple.archiveutility dearchive-move-after -string \"~/.Trash\""},
        {"hiddenFiles", "defaults write com.apple.finder AppleShowAllFiles -bool true; killall Finder"},
    };
    const auto all = catalogue();
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].id, expected[i].first);
        EXPECT_EQ(all[i].command(), expected[i].second) << all[i].id;
    }
    // The global domain keeps its name in the key itself.
    EXPECT_EQ(all[0].writes[0].key.domain, "NSGlobalDomain");
    // Only hidden files is not suggested; only the zip setting leaves Finder alone.
    for (const auto& s : all) {
        EXPECT_EQ(s.suggested, s.id != "hiddenFiles") << s.id;
        EXPECT_EQ(s.restartsFinder, s.id != "zipToTrash") << s.id;
    }
}

TEST(HandySetting, CommandQuotingAndFalseFlags) {
    HandySetting s{"x", "", "", {{{"d", "k"}, PreferenceValue::flag(false)}}, false, false, ""};
    EXPECT_EQ(s.command(), "defaults write d k -bool false");
    // A value a shell would expand inside double quotes goes in single quotes.
    s.writes = {{{"d", "k"}, PreferenceValue::text("a$b'c")}};
    EXPECT_EQ(s.command(), "defaults write d k -string 'a$b'\\''c'");
    s.writes = {{{"d", "k"}, PreferenceValue::text("plain text")}};
    EXPECT_EQ(s.command(), "defaults write d k -string \"plain text\"");
}

TEST(HandySetting, HomeFolderURLs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann", "file:///home/ann/"}, {"/home/Zoë Q", "file:///home/Zo%C3%AB%20Q/"},  {"/home/a$b", "file:///home/a$b/"},
        {"/home/x/", "file:///home/x/"},    {"/home/100%#?", "file:///home/100%25%23%3F/"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(HomeFolder::fileURL(path), url) << path;
    const auto withSpace = catalogue("/home/Zoë Q");
    EXPECT_NE(withSpace[5].command().find("\"file:///home/Zo%C3%AB%20Q/\""), std::string::npos);
    // A home whose URL keeps a "$" is quoted so the shell leaves it alone.
    EXPECT_NE(catalogue("/home/a$b")[5].command().find("'file:///home/a$b/'"), std::string::npos);
    EXPECT_EQ(HomeFolder::real().front(), '/');
}

TEST(DesktopSettings, CommandsOnlyWhereTheDesktopHasTheSetting) {
    const auto all = catalogue();
    std::map<std::string, std::optional<std::string>> commands;
    for (const auto& s : all) commands[s.id] = DesktopSettings::command(s);
    EXPECT_EQ(commands["foldersFirst"], "gsettings set org.gtk.gtk4.Settings.FileChooser sort-directories-first true");
    EXPECT_EQ(commands["hiddenFiles"], "gsettings set org.gtk.gtk4.Settings.FileChooser show-hidden true");
    EXPECT_EQ(commands["listView"], "gsettings set org.gnome.nautilus.preferences default-folder-viewer 'list-view'");
    for (const char* id : {"extensions", "pathBar", "statusBar", "newWindowHome", "zipToTrash"}) {
        EXPECT_EQ(commands[id], std::nullopt) << id;
    }
}

TEST(DesktopSettings, TheCatalogueAsThisDesktopHasIt) {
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
    EXPECT_EQ(alreadySo, (std::vector<std::string>{"extensions", "pathBar", "newWindowHome"}));
    EXPECT_EQ(here[2].writes.size(), 1u);

    // A setting whose desktop schema is not installed is not offered.
    const auto withoutFileManager =
        DesktopSettings::forThisDesktop(catalogue(), [](const PreferenceKey& key) { return key.key != "FXPreferredViewStyle"; });
    for (const auto& s : withoutFileManager) EXPECT_NE(s.id, "listView");
    EXPECT_EQ(withoutFileManager.size(), 5u);
}

}  // namespace
