// The windows as a user drives them: the main window's pages, the settings
// window's tabs, the problem report's buttons and the first-run window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Testing/FakeTool.h"
#include "PellomarCore/Testing/ManualBackgroundRunner.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/OnboardingPictures.h"
#include "PellomarCore/UI/OnboardingWindowController.h"
#include "PellomarCore/UI/ReportProblemWindowController.h"
#include "PellomarCore/UI/SettingsWindowController.h"
#include "PellomarCore/UI/WindowKit.h"
#include "WindowTestTools.h"

namespace {

// Three rounds of processEvents let queued work run, along with the work that work queues in turn,
// before the next check.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

template <typename T = QWidget>
T* find(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// Visibility is judged relative to the window, so a page counts as shown when its own widgets are
// not hidden, whether or not the window is on screen.
bool shown(QWidget* root, const QString& name) {
    auto* w = find(root, name);
    return w && w->isVisibleTo(root);
}

std::vector<std::string> tabTitles(QTabBar* bar) {
    std::vector<std::string> out;
    for (int i = 0; i < bar->count(); ++i) out.push_back(bar->tabText(i).toStdString());
    return out;
}

struct MainFixture {
    // Each action pushes its name onto calls, so a test can see which column button ran which
    // action, and in what order. The window itself is not built here.
    MainFixture() {
        controller = std::make_unique<MainWindowController>(
            *tools.registry,
            MainActions{[this] { calls.push_back("handbook"); }, [this] { calls.push_back("settings"); },
                        [this] { calls.push_back("updates"); }, [this] { calls.push_back("report"); }},
            notifications);
    }
    QWidget* window() { return controller->window(); }
    // Finds the MainView under the window. It needs show to have been called, because window() is
    // null before that.
    MainView* view() { return window()->findChild<MainView*>(); }

    WindowTools tools;
    NotificationCenter notifications;
    std::vector<std::string> calls;
    std::unique_ptr<MainWindowController> controller;
};

TEST(MainWindow, OneWindowKeptAcrossCloseWithItsSelection) {
    MainFixture f;
    EXPECT_EQ(f.window(), nullptr) << "made when first shown";
    f.controller->show();
    QWidget* window = f.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Pellomar Kit");
    EXPECT_TRUE(shown(window, "WelcomeView"));
    EXPECT_TRUE(shown(window, "DetailHint"));

    // show with a tool id opens that tool's page and selects the tool's tab.
    f.controller->show("keepAwake");
    settle();
    EXPECT_EQ(f.controller->selection().tab(), ToolCategory::system);
    EXPECT_TRUE(shown(window, "ToolPage:keepAwake"));
    // close only hides the window. The controller keeps it, so the next show brings back the same
    // window on the same page.
    window->close();
    EXPECT_FALSE(window->isVisible());
    f.controller->show();
    settle();
    EXPECT_EQ(f.window(), window) << "the same window comes back";
    EXPECT_TRUE(shown(window, "ToolPage:keepAwake")) << "on the page it showed last";
}

TEST(MainWindow, RequestsOpenPagesAndIgnoreObjectsThatAreNotText) {
    MainFixture f;
    f.tools.enableOnly({"shelf", "keepAwake"});
    // A pellomarOpenMain notification carrying a string opens the main window on that page.
    f.notifications.post(ShellNotifications::pellomarOpenMain, std::string("shelf"));
    settle();
    ASSERT_NE(f.window(), nullptr);
    EXPECT_EQ(f.controller->selection().detail(), "shelf");

    // An int object, or no object at all, is ignored, and the selection stays on shelf.
    f.notifications.post(ShellNotifications::pellomarOpenMain, 42);
    f.notifications.post(ShellNotifications::pellomarOpenMain);
    EXPECT_EQ(f.controller->selection().detail(), "shelf");

    f.notifications.post(ShellNotifications::pellomarOpenMain, std::string("help"));
    settle();
    // The files tab was chosen when shelf opened, and help leaves it in place.
    EXPECT_EQ(f.controller->selection().tab(), ToolCategory::files) << "help keeps the tab";
    EXPECT_TRUE(shown(f.window(), "HelpView"));

    f.notifications.post(ShellNotifications::pellomarOpenMain, std::string("newFile"));  // not enabled
    settle();
    // A disabled tool clears the detail, and the window falls back to the welcome page.
    EXPECT_EQ(f.controller->selection().detail(), std::nullopt);
    EXPECT_TRUE(shown(f.window(), "WelcomeView"));
}

TEST(MainWindow, ToolPageKeepsItsViewUntilAnotherToolIsChosen) {
    MainFixture f;
    f.tools.enableOnly({"shelf", "keepAwake"});
    f.controller->show("shelf");
    settle();
    auto* first = find(f.window(), "mainOf:shelf");
    ASSERT_NE(first, nullptr);
    // Setting the same detail again, and then changing the registry, must not rebuild the page.
    // The label pointer and mainsMade both stay the same.
    f.controller->selection().setDetail(std::string("shelf"));
    f.tools.fakes["keepAwake"]->setIndicator(MenuBarIndicator::dot);  // the registry changes
    settle();
    EXPECT_EQ(find(f.window(), "mainOf:shelf"), first) << "same tool: same view";
    EXPECT_EQ(f.tools.fakes["shelf"]->mainsMade, 1);

    f.view()->tabBar()->setCurrentIndex(0);  // the Welcome tab lists every tool
    settle();
    // Clicking a tile on the Welcome tab selects that tool's page.
    QTest::mouseClick(find<QAbstractButton>(f.window(), "Tile:keepAwake"), Qt::LeftButton);
    settle();
    EXPECT_EQ(f.controller->selection().detail(), "keepAwake");
    EXPECT_EQ(f.controller->selection().tab(), std::nullopt) << "a tile changes only the detail";
    EXPECT_TRUE(shown(f.window(), "mainOf:keepAwake"));
    // The tile is looked up again because the page may have been rebuilt. It is checked as the
    // current choice, and its accessible description reads On.
    auto* tile = find<QAbstractButton>(f.window(), "Tile:keepAwake");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isChecked());
    EXPECT_EQ(tile->accessibleDescription(), "On");
}

TEST(MainWindow, WithNoToolsOnlyWelcomeAndTheEmptyState) {
    MainFixture f;
    f.tools.enableOnly({});
    f.controller->show("help");
    settle();
    // With every tool off only the Welcome tab is left and the empty-state label shows. Help then
    // offers only its getting-started and report sections.
    EXPECT_EQ(tabTitles(f.view()->tabBar()), std::vector<std::string>{"Welcome"});
    EXPECT_TRUE(shown(f.window(), "noTools"));
    const auto sections = f.window()->findChildren<QWidget*>(QRegularExpression("^HelpSection:"));
    std::vector<std::string> names;
    for (auto* s : sections) names.push_back(s->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"HelpSection:gettingStarted", "HelpSection:report"}));
}

TEST(MainWindow, TabsFollowThePanelAndTheActionColumnRunsTheActions) {
    MainFixture f;
    f.tools.enableOnly({"newFile", "keepAwake"});
    // Moving system two places earlier puts System ahead of File manager among the tabs.
    f.tools.registry->move(ToolCategory::system, -2);
    f.controller->show();
    settle();
    EXPECT_EQ(tabTitles(f.view()->tabBar()), (std::vector<std::string>{"Welcome", "System", "File manager"}));
    // Index 2 is File manager, because Welcome always comes first.
    f.view()->tabBar()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(f.controller->selection().tab(), ToolCategory::finder);
    EXPECT_TRUE(shown(f.window(), "ToolGroup:finder"));

    // The tab is hidden from the panel: the middle shows the welcome page again.
    f.tools.registry->setHidden(true, ToolCategory::finder);
    settle();
    EXPECT_TRUE(shown(f.window(), "WelcomeView"));

    // Each column button is found by its title. The click order here is the order expected in
    // calls.
    for (const char* title : {"Getting started", "Settings", "Updates", "Report a problem"})
        QTest::mouseClick(find<QAbstractButton>(f.window(), QStringLiteral("ColumnButton:") + title), Qt::LeftButton);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"handbook", "settings", "updates", "report"}));
    QTest::mouseClick(find<QAbstractButton>(f.window(), "ColumnButton:Help"), Qt::LeftButton);
    EXPECT_EQ(f.controller->selection().detail(), "help");

    WindowTools tools;
    NotificationCenter notifications;
    // A null updates action leaves the Updates button out of the column.
    MainWindowController noUpdates(*tools.registry, MainActions{[] {}, [] {}, nullptr, [] {}}, notifications);
    noUpdates.show();
    EXPECT_EQ(find(noUpdates.window(), "ColumnButton:Updates"), nullptr);
}

// --- settings ---------------------------------------------------------------

struct SettingsFixture {
    SettingsFixture() {
        // Only keepAwake and shelf have settings pages, so no other tool can get a sidebar entry.
        tools.fakes["keepAwake"]->hasSettings = true;
        tools.fakes["shelf"]->hasSettings = true;
        controller = std::make_unique<SettingsWindowController>(*tools.registry, SettingsServices{login, workspace, nullptr, {}},
                                                                notifications);
    }
    QWidget* window() { return controller->window(); }
    SettingsView* view() { return window()->findChild<SettingsView*>(); }
    // Returns the sidebar entry texts in order.
    std::vector<std::string> sidebar() {
        std::vector<std::string> out;
        for (int i = 0; i < view()->sidebar()->count(); ++i) out.push_back(view()->sidebar()->item(i)->text().toStdString());
        return out;
    }
    // An empty string stands for no selected entry.
    std::string selectedEntry() {
        auto items = view()->sidebar()->selectedItems();
        return items.empty() ? "" : items.front()->text().toStdString();
    }

    WindowTools tools;
    FakeLoginItem login;
    FakeWorkspace workspace;
    NotificationCenter notifications;
    std::unique_ptr<SettingsWindowController> controller;
};

TEST(SettingsWindow, RequestsOpenTabsAndUnknownTabsShowGeneral) {
    SettingsFixture f;
    f.tools.enableOnly({"keepAwake", "newFile"});
    f.notifications.post(ShellNotifications::pellomarOpenSettings, std::string("keepAwake"));
    settle();
    ASSERT_NE(f.window(), nullptr);
    // The sidebar lists General, then each enabled tool that has a settings page, then
    // Permissions. newFile is on but has no page.
    EXPECT_EQ(f.sidebar(), (std::vector<std::string>{"General", "Keep awake", "Permissions"}));
    EXPECT_TRUE(shown(f.window(), "settingsOf:keepAwake"));
    EXPECT_EQ(f.selectedEntry(), "Keep awake");

    struct Case {
        std::string tab;
        const char* page;
        const char* entry;
    };
    // A tab that is off, or has no settings page, shows General with no entry selected.
    // permissions and general select their own entries.
    for (const Case& c :
         {Case{"shelf", "GeneralSettings", ""}, Case{"newFile", "GeneralSettings", ""},
          Case{"permissions", "PermissionsSettings", "Permissions"}, Case{"general", "GeneralSettings", "General"}}) {
        f.notifications.post(ShellNotifications::pellomarOpenSettings, c.tab);
        settle();
        EXPECT_TRUE(shown(f.window(), c.page)) << c.tab;
        EXPECT_EQ(f.selectedEntry(), c.entry) << c.tab;
    }
    // An int object is ignored, so the tab stays on general, the last one opened.
    f.notifications.post(ShellNotifications::pellomarOpenSettings, 7);
    EXPECT_EQ(f.controller->selection().tab(), "general") << "an object that is not text keeps the tab";
}

TEST(SettingsWindow, OpenedWhileAWindowKeptAboveShowsItComesInFrontOfIt) {
    SettingsFixture f;
    // A top-level tool window that stays above others, shown before settings is opened.
    QWidget shelf(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    shelf.show();
    // The test waits until this window is really exposed, so it is showing when settings opens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shelf));
    f.notifications.post(ShellNotifications::pellomarOpenSettings, std::string("general"));
    settle();
    ASSERT_NE(f.window(), nullptr);
    // While such a window shows, settings gets the stay-on-top flag as well, so it comes in front
    // and becomes active.
    EXPECT_TRUE(f.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.window()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.window()));

    // Opened again once no such window shows: an ordinary window again.
    shelf.hide();
    f.window()->close();
    f.notifications.post(ShellNotifications::pellomarOpenSettings, std::string("general"));
    settle();
    // The flag is worked out again on each open, so it is gone once no kept-above window shows.
    EXPECT_FALSE(f.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.window()->isVisible());
}

TEST(SettingsWindow, SwitchingAToolOffWhileItsPageShowsGoesBackToGeneral) {
    SettingsFixture f;
    f.tools.enableOnly({"keepAwake", "shelf"});
    f.controller->show("keepAwake");
    settle();
    // Switching off the tool whose page shows moves the selection to general and drops its sidebar
    // entry.
    f.tools.registry->setEnabled(false, "keepAwake");
    settle();
    EXPECT_EQ(f.controller->selection().tab(), "general");
    EXPECT_EQ(f.sidebar(), (std::vector<std::string>{"General", "Shelf", "Permissions"}));

    f.controller->show("permissions");
    settle();
    // permissions stays selected. With no enabled tool listing a permission, the empty-state label
    // shows.
    f.tools.registry->setEnabled(false, "shelf");
    settle();
    EXPECT_EQ(f.controller->selection().tab(), "permissions");
    EXPECT_TRUE(shown(f.window(), "noPermissions"));
}

TEST(SettingsWindow, GeneralPageDrivesTheRegistry) {
    SettingsFixture f;
    f.tools.enableOnly({"keepAwake"});
    f.controller->show("general");
    settle();
    // Clicking the box enables shelf in the registry, and the rebuilt page reads its state back
    // from the registry.
    QTest::mouseClick(find<QCheckBox>(f.window(), "ToolEnabled:shelf"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(f.tools.registry->isEnabled("shelf"));
    EXPECT_TRUE(find<QCheckBox>(f.window(), "ToolEnabled:shelf")->isChecked()) << "the rebuilt page shows it";

    const auto order = f.tools.registry->categoryOrder();
    const auto first = QString::fromStdString(ToolCategories::rawValue(order.front()));
    const auto last = QString::fromStdString(ToolCategories::rawValue(order.back()));
    // The first category cannot move up and the last cannot move down. Each button's name is built
    // from the category's raw value and the direction.
    EXPECT_FALSE(find<QToolButton>(f.window(), "TabMove:" + first + ":up")->isEnabled());
    EXPECT_FALSE(find<QToolButton>(f.window(), "TabMove:" + last + ":down")->isEnabled());
    EXPECT_EQ(find<QToolButton>(f.window(), "TabMove:" + first + ":down")->accessibleName().toStdString(),
              "Move " + ToolCategories::title(order.front()) + " down");
    QTest::mouseClick(find<QToolButton>(f.window(), "TabMove:" + first + ":down"), Qt::LeftButton);
    settle();
    // Moving the first category down puts it at index 1.
    EXPECT_EQ(f.tools.registry->categoryOrder()[1], order.front());

    // Clicking every TabShown box hides each category. The box is looked up again on each round
    // because the page is rebuilt after each click.
    for (auto category : ToolCategories::allCases) {
        QTest::mouseClick(find<QCheckBox>(f.window(), "TabShown:" + QString::fromStdString(ToolCategories::rawValue(category))),
                          Qt::LeftButton);
        settle();
    }
    for (auto category : ToolCategories::allCases) EXPECT_TRUE(f.tools.registry->isHidden(category));
}

TEST(SettingsWindow, StoredTabsWithUnknownOrRepeatedNamesStillGiveEveryTab) {
    WindowTools tools;  // a registry over a store that a hand edit left odd
    // The stored order holds an unknown name and lists system twice. The hidden list repeats files
    // and also holds a number.
    tools.store.set("panel.categoryOrder", DefaultsValue::List{DefaultsValue("system"), DefaultsValue("bogus"),
                                                               DefaultsValue("system"), DefaultsValue("finder")});
    tools.store.set("panel.hiddenCategories",
                    DefaultsValue::List{DefaultsValue("files"), DefaultsValue("files"), DefaultsValue(7)});
    // A second registry is built over that store, so it reads the odd values when it is made.
    ToolRegistry registry(makeProgramTools(tools.fakes), tools.store);
    FakeLoginItem login;
    FakeWorkspace workspace;
    NotificationCenter notifications;
    SettingsWindowController settings(registry, SettingsServices{login, workspace, nullptr, {}}, notifications);
    settings.show("general");
    settle();
    // Every category still gets a row, checked exactly when the registry does not hide it.
    for (auto category : ToolCategories::allCases) {
        auto* row = find<QCheckBox>(settings.window(), "TabShown:" + QString::fromStdString(ToolCategories::rawValue(category)));
        ASSERT_NE(row, nullptr) << ToolCategories::rawValue(category);
        EXPECT_EQ(row->isChecked(), !registry.isHidden(category));
    }
    EXPECT_FALSE(find<QToolButton>(settings.window(), "TabMove:system:up")->isEnabled()) << "system stays first";
}

TEST(SettingsWindow, LoginToggleShowsTheRealStatus) {
    SettingsFixture f;
    // With waitsForApproval the login item receives the call but the registration does not take,
    // so the box turns back to unchecked.
    f.login.waitsForApproval = true;
    f.controller->show("general");
    settle();
    auto* toggle = find<QCheckBox>(f.window(), "LoginItemToggle");
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_EQ(f.login.calls, std::vector<bool>{true});
    EXPECT_FALSE(toggle->isChecked()) << "a registration that did not take shows unchecked";
    f.login.waitsForApproval = false;
    // Once approval is no longer needed, the same click leaves the box checked.
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
}

TEST(SettingsWindow, PermissionRowsShowTheirStatus) {
    SettingsFixture f;
    f.tools.enableOnly({"windowSnap", "lockWhenAway"});
    // windowSnap lists an accessibility use marked true and lockWhenAway a bluetooth use marked
    // false. The rows are expected to read Not in use and Not given, in that order.
    f.tools.fakes["windowSnap"]->uses = {PermissionUse{ToolPermission::accessibility, "Moving windows", true}};
    f.tools.fakes["lockWhenAway"]->uses = {PermissionUse{ToolPermission::bluetooth, "Finding your phone", false}};
    f.controller->show("permissions");
    settle();
    std::vector<std::string> statuses;
    for (auto* label : f.window()->findChildren<QLabel*>("permissionStatus")) statuses.push_back(label->text().toStdString());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Not in use", "Not given"}));
}

// --- problem report -----------------------------------------------------------

TEST(ReportWindow, CopyAndMailWithAndWithoutAMailProgram) {
    WindowTools tools;
    FakeWorkspace workspace;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    ManualBackgroundRunner background;
    // background runs the desktop query only when runNext is called, and the scheduler delivers
    // the result only on runPending, so each stage can be checked in turn.
    ReportProblemWindowController controller(*tools.registry, workspace, scheduler, &background);
    controller.show();
    ASSERT_NE(controller.view(), nullptr);
    // Copy puts the report on the clipboard and shows a note naming where to send it.
    QTest::mouseClick(controller.view()->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(controller.view()->note().startsWith("Copied. Paste it in a mail to "));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Pellomar Kit "));

    tools.enableOnly({"shelf"});
    // A second show builds the text again from the registry, which now has shelf on, and clears
    // the note.
    controller.show();
    EXPECT_TRUE(controller.view()->note().isEmpty()) << "a new show has no old note";
    EXPECT_NE(controller.view()->findChild<QPlainTextEdit*>("diagnostics")->toPlainText().indexOf("- Shelf: in use"), -1);

    // The desktop is asked on the worker; the button waits for its answer.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(controller.view()->openMailButton(), Qt::LeftButton);
    // The button stays disabled from the click until the answer has been handed back.
    EXPECT_FALSE(controller.view()->openMailButton()->isEnabled());
    EXPECT_TRUE(controller.view()->note().isEmpty());
    ASSERT_TRUE(background.runNext());
    EXPECT_TRUE(controller.view()->note().isEmpty()) << "the answer is handed to the main thread";
    // runPending delivers the answer. There is no mail program, so the note says so, the text is
    // still copied, and nothing is opened.
    scheduler.runPending();
    EXPECT_TRUE(controller.view()->openMailButton()->isEnabled());
    EXPECT_TRUE(controller.view()->note().startsWith("No mail app is set up."));
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Pellomar Kit "));
    EXPECT_TRUE(workspace.opened.empty());

    // With a mail program the text is copied before the mail is handed over,
    // and the window stays: nothing tells whether the mail program took it (a
    // chooser that the user cancels takes nothing).
    workspace.handlers.insert("mailto");
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(controller.view()->openMailButton(), Qt::LeftButton);
    ASSERT_TRUE(background.runNext());
    scheduler.runPending();
    ASSERT_EQ(workspace.opened.size(), 1u);
    // rfind at 0 checks that the opened link starts with "mailto:".
    EXPECT_EQ(workspace.opened[0].rfind("mailto:", 0), 0u);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Pellomar Kit "));
    EXPECT_TRUE(controller.view()->note().startsWith("Your mail program is opening with the report."));
    // Once the mail has been handed over, the cancel button reads Close.
    EXPECT_EQ(controller.view()->cancelButton()->text(), "Close");
    QTest::mouseClick(controller.view()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.window()->isVisible());

    // An answer that comes after the view was replaced goes nowhere.
    controller.show();
    QTest::mouseClick(controller.view()->openMailButton(), Qt::LeftButton);
    // The second show comes while the first click's query is still queued, so opened stays at one.
    controller.show();
    ASSERT_TRUE(background.runNext());
    scheduler.runPending();
    EXPECT_EQ(workspace.opened.size(), 1u);
}

// A desktop that fails: one whose tools cannot be asked counts as one without
// a mail program, and a mail program that cannot be started is said so; the
// text is copied either way and the button works again.
TEST(ReportWindow, AFailingDesktopLeavesTheTextCopiedAndSaysSo) {
    struct FailingWorkspace final : public Workspace {
        bool asks = true;
        // hasHandler throws when asks is false. Every open and launch call reports failure.
        bool hasHandler(const std::string&) const override {
            if (!asks) throw std::runtime_error("no xdg-mime");
            return true;
        }
        bool opensType(const std::string&) const override { return false; }
        bool open(const std::string&) override { return false; }
        bool launch(const std::string&) override { return false; }
    };
    for (const bool asks : {false, true}) {
        WindowTools tools;
        FailingWorkspace workspace;
        workspace.asks = asks;
        ManualClock clock;
        ManualScheduler scheduler(clock);
        // A real WorkerThread is used here, so the test polls. Each round runs whatever the
        // scheduler holds, until the button is enabled again or 5000 ms pass.
        WorkerThread background;
        ReportProblemWindowController controller(*tools.registry, workspace, scheduler, &background);
        controller.show();
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(controller.view()->openMailButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                scheduler.runPending();
                return controller.view()->openMailButton()->isEnabled();
            },
            5000))
            << asks;
        EXPECT_TRUE(
            controller.view()->note().startsWith(asks ? "Your mail program could not be started." : "No mail app is set up."))
            << controller.view()->note().toStdString();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Pellomar Kit ")) << asks;
        EXPECT_TRUE(controller.window()->isVisible());
    }
}

// --- first run ----------------------------------------------------------------

struct OnboardingFixture {
    // The members are declared in the order the constructor needs: tools, login, clock, scheduler
    // and motion all exist before onboarding and the controller are built from them.
    OnboardingFixture() : onboarding(*tools.registry, tools.store, login), controller(onboarding, scheduler, motion) {}
    WindowTools tools;
    FakeLoginItem login;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FixedMotion motion{false};
    Onboarding onboarding;
    OnboardingWindowController controller;
};

TEST(OnboardingWindow, ClosingAppliesTheChoiceOnceAndIsNotShownAgain) {
    OnboardingFixture f;
    f.tools.enableOnly({"shelf"});
    // Without the show argument, the window opens only because the onboarding is not yet done.
    f.controller.showIfNeeded({"pellomar-kit"});
    ASSERT_NE(f.controller.window(), nullptr);
    EXPECT_EQ(f.controller.window()->size(), QSize(560, 540));
    f.controller.window()->close();
    settle();
    EXPECT_EQ(f.controller.window(), nullptr);
    // Closing on the welcome page applies the choice, and every tool starts chosen. So all ten are
    // enabled, although only shelf was on before.
    EXPECT_EQ(f.tools.registry->enabledTools().size(), 10u) << "closing on the welcome page enables every tool";
    EXPECT_EQ(f.login.calls, std::vector<bool>{true});
    // Onboarding is marked done, so a second showIfNeeded makes no window.
    EXPECT_EQ(f.tools.store.boolean(Onboarding::doneKey), true);
    f.controller.showIfNeeded({"pellomar-kit"});
    EXPECT_EQ(f.controller.window(), nullptr);
}

TEST(OnboardingWindow, PagesDotsAndTheReturnKey) {
    OnboardingFixture f;
    // The show argument forces the window even if onboarding was done.
    f.controller.showIfNeeded({"pellomar-kit", "--show-onboarding"});
    OnboardingView* view = f.controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dotsText(), "Step 1 of 4") << "New file's setup page is counted from the start";
    EXPECT_FALSE(view->backButton()->isVisibleTo(view));
    EXPECT_EQ(view->primaryButton()->text(), "Get started");
    // Return presses the primary button.
    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    EXPECT_EQ(view->dotsText(), "Step 2 of 4");
    // Unticking newFile drops its setup page from the count, and ticking it again brings the page
    // back.
    QTest::mouseClick(find<QAbstractButton>(view, "ChooseRow:newFile"), Qt::LeftButton);
    EXPECT_EQ(view->dotsText(), "Step 2 of 3") << "the count follows the choice";
    QTest::mouseClick(find<QAbstractButton>(view, "ChooseRow:newFile"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(view, "ChooseRow:shelf"), Qt::LeftButton);
    EXPECT_FALSE(f.onboarding.isChosen("shelf"));
    EXPECT_EQ(view->dotsText(), "Step 2 of 4");
    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    EXPECT_FALSE(f.tools.registry->isEnabled("shelf")) << "Next on the choose page applies";
    EXPECT_EQ(view->dotsText(), "Step 3 of 4");
    EXPECT_EQ(find<QLabel>(view, "stepTitle")->text(), "Set up New file");
    EXPECT_TRUE(view->backButton()->isVisibleTo(view));
    // Return on the step page moves on to the done page, whose button reads Begin.
    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    EXPECT_EQ(view->primaryButton()->text(), "Begin");
    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(f.controller.window(), nullptr) << "Begin closes the window";
    EXPECT_EQ(f.tools.store.boolean(Onboarding::doneKey), true);
    EXPECT_EQ(f.login.calls, std::vector<bool>{true}) << "applied at Next only, not again on close";
}

// The welcome row reads each tool's name, summary and symbol once: its
// animation's steps and the frames of a bounce are drawn from what it read.
TEST(OnboardingWindow, TheWelcomeRowReadsEachToolOnce) {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    // Three FakeTools are owned here. Their textReads counters are summed to see how often the row
    // read their texts.
    std::vector<std::unique_ptr<FakeTool>> owned;
    std::vector<PellomarTool*> tools;
    for (const char* id : {"a", "b", "c"}) {
        owned.push_back(std::make_unique<FakeTool>(id, ToolCategory::files));
        tools.push_back(owned.back().get());
    }
    const auto reads = [&owned] {
        int n = 0;
        for (const auto& tool : owned) n += tool->textReads;
        return n;
    };
    // The row is made with motion on, sized 504 by 100, and painted off screen by grab.
    OnboardingPictures::WelcomeRow row(tools, scheduler, false);
    row.resize(504, 100);
    row.show();
    row.grab();
    const int first = reads();
    // At most three reads for each tool, one each for name, summary and symbol.
    EXPECT_LE(first, 9);
    // Three reveal steps and then three highlight steps, repainting after each one. The read count
    // must not grow.
    for (int i = 0; i < 6; ++i) {
        scheduler.advance(i < 3 ? WelcomeAnimation::revealStep : WelcomeAnimation::highlightStep);
        row.grab();
    }
    EXPECT_EQ(reads(), first) << "read again while the animation ran";
}

TEST(WindowKit, WindowsStayOnASmallScreen) {
    // The offscreen screen is smaller than the main window: it is cut down to fit.
    QWidget window;
    // Both sizes given here are larger than the offscreen screen. The placed window must still lie
    // inside the available area, and its minimum size must not exceed that area.
    WindowKit::placeOnScreen(window, QSize(1160, 720), QSize(1000, 600));
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(QRect(window.pos(), window.size()))) << area.width() << "x" << area.height();
    EXPECT_LE(window.minimumWidth(), area.width());
    EXPECT_LE(window.minimumHeight(), area.height());
}

}  // namespace
