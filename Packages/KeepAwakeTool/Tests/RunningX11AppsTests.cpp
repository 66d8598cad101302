/*
 * Tests how RunningX11Apps turns window descriptions into a list of apps and how it reads app
 * names from desktop entries in the folders it is given. The list drops dock, taskbar-skipping and
 * unnamed windows, and the program itself, whether matched by id or by process. It merges windows
 * of one app and sorts by name. The last tests check that hostile window text is only shown and
 * never used as a path or run, and that nothing is listed without X11. PrintTo lets gtest print
 * WatchedApp values in failure messages.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "KeepAwakeTool/Linux/RunningX11Apps.h"
#include "TempDir.h"

void PrintTo(const WatchedApp& app, std::ostream* out) {
    *out << app.bundleID << " / " << app.name;
}

namespace {

using Window = RunningX11Apps::Window;
namespace fs = std::filesystem;

// Creates the parent folders first, so nested desktop-entry paths can be written.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(RunningX11Apps, KeepsRegularWindowsOncePerAppWithoutTheProgramItselfSortedByName) {
    TempDir dir;
    write(dir / "apps/org.example.Editor.desktop", "[Desktop Entry]\nName=Text Editor\nName[nl]=Teksteditor\n");
    RunningX11Apps apps({dir / "apps"});
    const std::vector<Window> windows{
        {"org.example.Editor", "Editor", true, false, 10},
        {"org.example.Editor.desktop", "Editor", true, false, 11},  // a second window, hint with its suffix
        {"", "App 10", true, false, 12},
        {"", "app 9", true, false, 13},
        {"", "Panel", false, false, 14},                    // a dock or panel window
        {"", "Hidden", true, true, 15},                     // skips the taskbar
        {"", "", true, false, 16},                          // no id at all
        {"org.pellomar.Kit", "Pellomar", true, false, 17},  // the program by its id
        {"", "Other", true, false, 42},                     // the program by its process
    };
    // The two Editor windows merge into one entry named from its desktop entry; the rest use their
    // titles, and "app 9" sorts before "App 10", so numbers compare by value.
    EXPECT_EQ(apps.appsOf(windows, "org.pellomar.Kit", 42),
              (std::vector<WatchedApp>{{"app 9", "app 9"}, {"App 10", "App 10"}, {"org.example.Editor", "Text Editor"}}));
}

TEST(RunningX11Apps, HostileWindowTextIsOnlyShownNeverFollowed) {
    TempDir dir;
    write(dir / "secret.desktop", "[Desktop Entry]\nName=Outside the folder\n");
    write(dir / "apps/ok.desktop", "[Desktop Entry]\nName=Line one\x1b[31m\nExec=rm -rf /\n");
    RunningX11Apps apps({dir / "apps"});
    // Ids that would leave the folder, are absolute or are hidden files resolve to no name.
    EXPECT_EQ(apps.desktopEntryName("../secret"), std::nullopt);
    EXPECT_EQ(apps.desktopEntryName("/etc/passwd"), std::nullopt);
    EXPECT_EQ(apps.desktopEntryName(".hidden"), std::nullopt);
    // The escape byte is dropped from the name; the Exec line is never used.
    EXPECT_EQ(apps.desktopEntryName("ok"), "Line one[31m");
    const auto list = apps.appsOf({{"../secret", "Forged\nName", true, false, 1}}, "org.pellomar.Kit", 2);
    ASSERT_EQ(list.size(), 1u);
    // The forged id is kept as text but is not resolved to the outside file, and the newline is
    // removed from the title.
    EXPECT_EQ(list[0].bundleID, "../secret");  // matching text only
    EXPECT_EQ(list[0].name, "ForgedName");
    // Long text is cut to a bounded length with an ellipsis added.
    EXPECT_EQ(RunningX11Apps::displayText(std::string(500, 'x')).size(), 120u + 2);  // cut, with an ellipsis
}

TEST(RunningX11Apps, WithoutX11NothingRuns) {
    // Default-built, without an X11 display, no app counts as running.
    RunningX11Apps apps;
    EXPECT_TRUE(apps.running().empty());
    EXPECT_FALSE(apps.isRunning("anything"));
}

}  // namespace
