// The program's tool list as the shell sees it, over services that offer
// nothing of their own: no desktop is needed.
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "App/AppDelegate.h"
#include "FinderExtension/Core/MenuTexts.h"
#include "NewFileTool/Core/FileKind.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Testing/TestServices.h"
#include "WindowsShown.h"

namespace {

// What never changes about a tool: its stored identifier, its English name,
// its group in the main window and its icon.
struct ToolFacts {
    const char* id;
    const char* name;
    ToolCategory category;
    const char* symbol;
};

// In list order.
const ToolFacts programTools[] = {
    {"newFile", "New file", ToolCategory::finder, "doc.badge.plus"},
    {"handySettings", "Handy settings", ToolCategory::finder, "slider.horizontal.3"},
    {"shelf", "File shelf", ToolCategory::files, "tray.full"},
    {"keepAwake", "Keep awake", ToolCategory::system, "cup.and.saucer"},
    {"shortcutGuide", "Shortcut guide", ToolCategory::system, "keyboard"},
    {"showDesktop", "Show desktop", ToolCategory::system, "menubar.dock.rectangle"},
    {"lockWhenAway", "Lock when away", ToolCategory::system, "lock.iphone"},
    {"windowSnap", "Snap windows", ToolCategory::system, "rectangle.split.2x1"},
    {"finderKeys", "File manager keys like Windows", ToolCategory::finder, "keyboard"},
    {"appearanceSchedule", "Light and dark on schedule", ToolCategory::system, "circle.lefthalf.filled"},
};

TEST(ToolList, EveryToolsFixedFactsInListOrder) {
    Localization::setLanguage("en");
    TestServices test;
    const auto tools = AppDelegate::tools(test.services, {});
    ASSERT_EQ(tools.size(), std::size(programTools));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const ToolFacts& expected = programTools[i];
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(tools[i]->id(), expected.id);
        EXPECT_EQ(tools[i]->name(), expected.name);
        EXPECT_EQ(tools[i]->category(), expected.category);
        EXPECT_EQ(tools[i]->symbolName(), expected.symbol);
    }
    Localization::setLanguage("");
}

// Every view of every tool is built inside the window that shows it: none
// flashes up as a window of its own on the way (a window mapped, even for a
// moment, is a window on the desktop and ends a shown desktop).
TEST(ToolList, EveryToolsViewsAreBuiltWithoutAWindowOfTheirOwn) {
    TestServices test;
    const auto tools = AppDelegate::tools(test.services, {});
    QWidget host;
    host.setObjectName(QStringLiteral("Host"));
    auto* layout = new QVBoxLayout(&host);
    host.show();
    WindowsShown windows({QStringLiteral("Host")});
    std::vector<ViewPtr> views;
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool->id());
        for (ViewPtr (PellomarTool::*make)() : {&PellomarTool::makeStatus, &PellomarTool::makeControl, &PellomarTool::makeMain,
                                                &PellomarTool::makeSettings, &PellomarTool::makeOnboardingStep}) {
            if (ViewPtr view = ((*tool).*make)()) {
                layout->addWidget(view.get());
                views.push_back(std::move(view));
            }
        }
        test.scheduler.runPending();
        QApplication::processEvents();
        EXPECT_EQ(windows.others, std::vector<std::string>{});
        windows.others.clear();
    }
    for (auto& view : views) layout->removeWidget(view.get());
}

// The help and the handbook name the file manager's entries as Files shows
// them, after the program ("Pellomar Kit: Cut", not the file manager's own
// "Cut"), in every language.
TEST(ToolList, TheHelpNamesTheFileManagersEntriesAsFilesShowsThem) {
    TestServices test;
    const auto tools = AppDelegate::tools(test.services, {});
    const auto newFile = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t->id() == "newFile"; });
    ASSERT_NE(newFile, tools.end());
    for (const char* language : {"en", "nl", "fr"}) {
        SCOPED_TRACE(language);
        Localization::setLanguage(language);
        std::string help;
        for (const auto& step : (*newFile)->helpSteps()) help += step + "\n";
        const QString path = QStringLiteral(APP_HANDBOOK_DIR "/getting-started.%1.txt").arg(QLatin1String(language));
        std::ifstream file(path.toStdString());
        ASSERT_TRUE(file) << "the handbook's text";
        std::stringstream handbook;
        handbook << file.rdbuf();
        const std::pair<std::string, bool> entries[] = {
            {NewFileMenu::title(), true},         {NewFileMenu::cut(), true},      {NewFileMenu::paste(), true},
            {NewFileMenu::pasteMerging(), false}, {NewFileMenu::copyPath(), true}, {NewFileMenu::openTerminal(), true},
        };
        for (const auto& [entry, inHandbook] : entries) {
            const std::string shown = MenuTexts::entryTitle(entry);
            ASSERT_NE(shown, entry) << "Files shows the entry after the program";
            EXPECT_NE(help.find(shown), std::string::npos) << shown << " in the help: " << help;
            if (inHandbook) {
                EXPECT_NE(handbook.str().find(shown), std::string::npos) << shown << " in the handbook";
            }
        }
    }
    Localization::setLanguage("");
}

}  // namespace
