#include <gtest/gtest.h>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/DomainPreferences.h"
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

TEST(DomainPreferences, ConversionAndFiles) {
    struct Case {
        DefaultsValue stored;
        std::optional<PreferenceValue> read;
    };
    const std::vector<Case> cases = {
        {true, PreferenceValue::flag(true)},
        {std::int64_t{1}, PreferenceValue::flag(true)},
        {std::int64_t{0}, PreferenceValue::flag(false)},
        {2.5, PreferenceValue::flag(true)},
        {0.5, PreferenceValue::flag(false)},
        {"Nlsv", PreferenceValue::text("Nlsv")},
        {DefaultsDate{5}, std::nullopt},
        {DefaultsValue::Data{1, 2}, std::nullopt},
        {DefaultsValue::List{}, std::nullopt},
        {DefaultsValue::Dictionary{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DomainPreferences::convert(c.stored), c.read);

    std::map<std::string, MemoryDefaults> domains;
    DomainPreferences store(
        [&domains](const std::string& name) { return std::make_unique<MemoryDefaults>(domains[name].sharing()); });
    const PreferenceKey key{"com.apple.finder", "ShowPathbar"};
    EXPECT_EQ(store.value(key), std::nullopt);
    store.set(PreferenceValue::flag(true), key);
    EXPECT_EQ(domains["com.apple.finder"].boolean("ShowPathbar"), true);  // a Boolean, not a text
    EXPECT_EQ(store.value(key), PreferenceValue::flag(true));
    store.remove(key);
    EXPECT_FALSE(domains["com.apple.finder"].contains("ShowPathbar"));

    EXPECT_EQ(DomainPreferences::fileFor("/d", "NSGlobalDomain"), std::filesystem::path("/d/.GlobalPreferences.json"));
    EXPECT_EQ(DomainPreferences::fileFor("/d", "com.apple.finder"), std::filesystem::path("/d/com.apple.finder.json"));
    for (const char* bad : {"", ".", "..", "../x", "a/b"}) EXPECT_EQ(DomainPreferences::fileFor("/d", bad), std::nullopt);
}

}  // namespace
