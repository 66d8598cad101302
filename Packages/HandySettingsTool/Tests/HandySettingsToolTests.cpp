#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <fstream>

#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "TempDir.h"

namespace {

template <typename W>
std::unique_ptr<W> take(ViewPtr view) {
    return std::unique_ptr<W>(static_cast<W*>(view.release()));
}

// The store edition for the life of one test.
struct StoreEdition {
    StoreEdition() { ::setenv("APP_SANDBOX_CONTAINER_ID", "test", 1); }
    ~StoreEdition() { ::unsetenv("APP_SANDBOX_CONTAINER_ID"); }
};

struct HandyTool : ::testing::Test {
    HandyTool() {
        auto applier = std::make_unique<SettingsApplier>(
            HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }), prefs, finder, ts.standardDefaults);
        tool = std::make_unique<HandySettingsTool>(ts.services, std::move(applier), KeyBindingsFile(dir / "keys.dict"),
                                                   [this](const HandyViews::Confirmation& c) {
                                                       asked.push_back(c.message);
                                                       return answer;
                                                   });
    }

    static QString stateOf(QWidget& page, const char* id) {
        auto* row = page.findChild<QWidget*>(QString::fromLatin1(id));
        return row ? row->findChild<QLabel*>(QStringLiteral("state"))->text() : QString();
    }
    static QCheckBox* switchOf(QWidget& page, const char* id) {
        return page.findChild<QWidget*>(QString::fromLatin1(id))->findChild<QCheckBox*>();
    }
    static QString statusOf(QWidget& page) { return page.findChild<StatusLabel*>(QStringLiteral("status"))->plainText(); }

    TestServices ts;
    FakePreferences prefs;
    FakeFinderRestarter finder;
    TempDir dir;
    std::vector<std::string> asked;
    bool answer = true;
    std::unique_ptr<HandySettingsTool> tool;
};

TEST_F(HandyTool, Members) {
    EXPECT_EQ(tool->id(), "handySettings");
    EXPECT_EQ(tool->name(), "Handy settings");
    EXPECT_EQ(tool->category(), ToolCategory::finder);
    EXPECT_TRUE(tool->permissionUses().empty());
    EXPECT_FALSE(tool->isActive());
    EXPECT_FALSE(tool->makeSettings());
    EXPECT_FALSE(tool->makeOnboardingStep());
    EXPECT_EQ(tool->helpSteps().size(), 4u);
    StoreEdition store;
    EXPECT_EQ(tool->helpSteps().size(), 2u);
}

TEST_F(HandyTool, FirstUseShowsSevenStagedChangesAndSwitchesFollowTheApplier) {
    auto page = take<QWidget>(tool->makeMain());
    EXPECT_EQ(statusOf(*page), "7 changes ready to apply");
    EXPECT_EQ(stateOf(*page, "extensions"), "Now: off, turns on when you apply");
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off");
    EXPECT_TRUE(switchOf(*page, "pathBar")->isChecked());
    EXPECT_FALSE(switchOf(*page, "hiddenFiles")->isChecked());
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->isDefault());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());

    // Flipping twice gives back the current state.
    switchOf(*page, "hiddenFiles")->click();
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off, turns on when you apply");
    switchOf(*page, "hiddenFiles")->click();
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off");
    for (const char* id : {"extensions", "pathBar", "statusBar", "foldersFirst", "listView", "newWindowHome", "zipToTrash"}) {
        switchOf(*page, id)->click();
    }
    EXPECT_EQ(statusOf(*page), "0 of 8 on");
    EXPECT_FALSE(apply->isEnabled());
    auto status = take<StatusLabel>(tool->makeStatus());
    EXPECT_EQ(status->plainText(), "0 of 8 on");
}

TEST_F(HandyTool, ApplyAndRestoreOnlyAfterConfirming) {
    auto page = take<QWidget>(tool->makeMain());
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    answer = false;
    apply->click();
    EXPECT_EQ(asked, std::vector<std::string>{"Apply the settings?"});
    EXPECT_TRUE(prefs.calls.empty());
    answer = true;
    apply->click();
    EXPECT_EQ(statusOf(*page), "7 of 8 on");
    EXPECT_EQ(stateOf(*page, "extensions"), "Now: on");
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());
    EXPECT_EQ(finder.restarts, 1);

    page->findChild<QPushButton*>(QStringLiteral("restore"))->click();
    EXPECT_EQ(asked.back(), "Back to your old settings?");
    EXPECT_EQ(statusOf(*page), "0 of 8 on");
    EXPECT_EQ(finder.restarts, 2);
}

TEST_F(HandyTool, OpenHidesThePanelFirst) {
    std::vector<std::string> posted;
    auto a = ts.notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { posted.push_back("hide"); });
    auto b = ts.notifications.observe(ShellNotifications::pellomarOpenMain, [&](const std::any& object) {
        posted.push_back("open " + std::any_cast<std::string>(object));
    });
    auto button = take<QPushButton>(tool->makeControl());
    EXPECT_EQ(button->text(), "Open");
    button->click();
    EXPECT_EQ(posted, (std::vector<std::string>{"hide", "open handySettings"}));
}

TEST_F(HandyTool, StoreEditionListsStepsAndCopiesCommands) {
    StoreEdition store;
    EXPECT_EQ(take<StatusLabel>(tool->makeStatus())->plainText(), "8 settings, step by step");
    auto page = take<QWidget>(tool->makeMain());
    EXPECT_TRUE(page->findChildren<QCheckBox*>().isEmpty());
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("apply")));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("homeEnd")));
    auto* hidden = page->findChild<QWidget*>(QStringLiteral("hiddenFiles"));
    auto* copy = hidden->findChild<QPushButton*>(QStringLiteral("copy"));
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gsettings set org.gtk.gtk4.Settings.FileChooser show-hidden true");
    EXPECT_EQ(copy->text(), "Copied");
    auto* other = page->findChild<QWidget*>(QStringLiteral("foldersFirst"))->findChild<QPushButton*>(QStringLiteral("copy"));
    EXPECT_EQ(other->text(), "Copy command");
    other->click();
    EXPECT_EQ(copy->text(), "Copy command");
    // A setting this desktop has no equivalent for shows its step only.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("pathBar"))->findChild<QPushButton*>(QStringLiteral("copy")));
}

TEST_F(HandyTool, HomeEndSwitchShowsTheFilesTrueStateAndItsProblems) {
    { std::ofstream(dir / "keys.dict") << "{ \"\\UF729\" = \"mine:\"; }"; }
    auto page = take<QWidget>(tool->makeMain());
    auto* row = page->findChild<QWidget*>(QStringLiteral("homeEnd"));
    auto* toggle = row->findChild<QCheckBox*>();
    auto* problem = row->findChild<QLabel*>(QStringLiteral("problem"));
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());  // Home keeps the user's own action
    EXPECT_EQ(problem->text(), "Some of these keys already had your own setting. Pellomar Kit left those as they were.");
    EXPECT_FALSE(problem->isHidden());

    { std::ofstream(dir / "keys.dict") << "not a property list ("; }
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(problem->text(),
              "Your key settings file (Library/KeyBindings/DefaultKeyBinding.dict) could not be read. Pellomar Kit left it "
              "unchanged.");

    std::filesystem::remove(dir / "keys.dict");
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(problem->isHidden());
}

}  // namespace
