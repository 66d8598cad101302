#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <fstream>

#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "NewFileTool/Testing/LocalNotifier.h"
#include "NewFileTool/UI/FrontWindowOption.h"
#include "NewFileTool/UI/MessageBoxAlerts.h"
#include "NewFileTool/UI/NewFileTool.h"
#include "NewFileTool/UI/NewFileViews.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/LettersLayout.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs background work (moves, the drain, new files) at once, on the test's thread.
struct InlineRunner final : BackgroundRunner {
    void run(Task task) override { task(); }
};

// A private data home (so the request queue is the test's own) and a folder tree.
struct NewFileToolTest : ::testing::Test {
    fs::path root;
    std::optional<ScopedEnv> dataHome;
    TestServices test;
    GlobalHotKey::BackendScope hotKeys{&test.hotKeys};
    LocalNotifier notifier;
    FakeFileManager fileManager;
    FakeKeyPoster keys;
    FakeFileClipboard clipboard;
    FakeTerminalLauncher terminal;
    FakeFolderBookmarks bookmarks;
    FakeNewFileAlerts alerts;
    NewFileServices newFile;
    InlineRunner background;
    std::vector<std::string> logLines;
    std::unique_ptr<NewFileTool> tool;

    void SetUp() override {
        Localization::setLanguage("en");
        root = fs::temp_directory_path() / ("newfiletool-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "docs");
        dataHome.emplace("XDG_DATA_HOME", (root / "data").string());
        keys.front = FinderAssist::fileManagerID;
        newFile.notifier = &notifier;
        newFile.clipboard = &clipboard;
        newFile.terminal = &terminal;
        newFile.bookmarks = &bookmarks;
        newFile.alerts = &alerts;
        newFile.sandboxed = false;
        newFile.chooseKind = [](const std::vector<FileKind>& kinds) { return std::optional<FileKind>(kinds.front()); };
        newFile.fileManager = &fileManager;
        newFile.keyPoster = &keys;
        test.services.background = &background;
        newFile.fileMaker = &background;
        Log::setSink([this](const LogRecord& r) { logLines.push_back(r.message); });
    }
    void TearDown() override {
        tool.reset();
        Log::setSink({});
        dataHome.reset();
        fs::remove_all(root);
    }
    NewFileTool& make() {
        tool = std::make_unique<NewFileTool>(test.services, newFile);
        return *tool;
    }
    void submit(FinderRequest::Action action, std::optional<std::string> folder) {
        FinderRequest request{std::move(action), std::move(folder), FinderRequest::date(test.clock.now())};
        ASSERT_FALSE(RequestChannel::queue()->submit(request));
    }
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }
    std::vector<std::string> cutPaths() { return CutList{test.sharedDefaults}.paths(); }
};

TEST_F(NewFileToolTest, ARequestFoundAtStartAndOneThatRingsLaterAreBothCreatedAndShown) {
    submit(FinderRequest::NewFile{"txt"}, (root / "docs").string());
    auto& t = make();
    t.start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    const fs::path first = root / "docs" / "New text document.txt";
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(fileManager.shown, std::vector<std::vector<fs::path>>{{first}});
    EXPECT_EQ(t.lastCreated(), "New text document.txt");

    submit(FinderRequest::NewFile{"txt"}, (root / "docs").string());
    notifier.post(RequestChannel::finderRequest);
    test.scheduler.runPending();
    EXPECT_TRUE(fs::exists(root / "docs" / "New text document 2.txt"));
    EXPECT_EQ(t.lastCreated(), "New text document 2.txt");
    EXPECT_TRUE(alerts.shown.empty());

    // Stopped, the tool hears nothing; the next start drains.
    t.stop();
    submit(FinderRequest::NewFile{"md"}, (root / "docs").string());
    notifier.post(RequestChannel::finderRequest);
    test.scheduler.runPending();
    EXPECT_FALSE(fs::exists(root / "docs" / "New Markdown document.md"));
    t.start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    EXPECT_TRUE(fs::exists(root / "docs" / "New Markdown document.md"));
}

// The bad folders and the unknown kind of one drain are told in one alert,
// each reason once; the next request of the same drain is still carried out.
// The shared suite while another process holds its lock: a tracked change
// waits, until the lock is let go.
struct LockedSuite final : Defaults {
    MemoryDefaults values;
    bool locked = true;
    std::optional<DefaultsValue> object(const std::string& key) const override { return values.object(key); }
    void set(const std::string& key, DefaultsValue value) override { values.set(key, std::move(value)); }
    void remove(const std::string& key) override { values.remove(key); }
    std::map<std::string, DefaultsValue> snapshot() const override { return values.snapshot(); }
    Outcome setTracked(const std::string& key, DefaultsValue value, Settled) override {
        if (locked) return Outcome::waiting;
        values.set(key, std::move(value));
        return Outcome::stored;
    }
};

// While a cut waits for the settings' lock, and the new file after it with it,
// New file's status in the panel says that requests wait and why; once the
// lock is let go, both are carried out and the status says what it did before.
TEST_F(NewFileToolTest, TheStatusSaysWhileRequestsWaitForTheSettings) {
    LockedSuite suite;
    AppServices services{test.scheduler, test.clock, test.notifications, test.standardDefaults, suite, &test.hotKeys};
    services.background = &background;
    submit(FinderRequest::Cut{{(root / "a.txt").string()}}, std::nullopt);
    test.clock.advance(1ms);  // the new file after the cut
    submit(FinderRequest::NewFile{"txt"}, (root / "docs").string());
    tool = std::make_unique<NewFileTool>(services, newFile);
    const ViewPtr status = tool->makeStatus();
    const auto shown = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto* label = status->findChild<StatusLabel*>();
        return label ? label->plainText().toStdString() : std::string();
    };
    tool->start();
    test.scheduler.runPending();
    EXPECT_EQ(shown(), "Requests from Files wait: another program keeps the settings folder locked");
    EXPECT_FALSE(fs::exists(root / "docs" / "New text document.txt"));

    suite.locked = false;
    test.scheduler.advance(RequestBatches::maxRetryDelay);
    // Back to what it says otherwise (here: the extension is off, nothing answers the check).
    EXPECT_EQ(shown(), "File manager extension is off");
    EXPECT_TRUE(fs::exists(root / "docs" / "New text document.txt"));
    EXPECT_EQ(CutList{suite}.paths(), std::vector<std::string>{(root / "a.txt").string()});
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(NewFileToolTest, BadFoldersOfOneDrainGiveOneAlertAndTheQueueKeepsDraining) {
    touch(root / "a file");
    fs::create_directory_symlink(root / "gone", root / "dangling");
    const std::vector<std::string> folders{(root / "gone").string(), (root / "a file").string(), (root / "dangling").string()};
    for (const auto& folder : folders) submit(FinderRequest::NewFile{"txt"}, folder);
    test.clock.advance(1ms);
    submit(FinderRequest::NewFile{"nope"}, (root / "docs").string());
    test.clock.advance(1ms);
    submit(FinderRequest::NewFile{"txt"}, (root / "docs").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "4 new files could not be created");
    EXPECT_EQ(alerts.shown[0].informativeText, NewFileErrorText::sentence(NewFileError::notAFolder) + "\n\n" +
                                                   NewFileErrorText::sentence(NewFileError::couldNotWrite));
    EXPECT_TRUE(alerts.shown[0].buttons.empty());
    EXPECT_TRUE(fs::exists(root / "docs" / "New text document.txt"));
    EXPECT_EQ(fs::directory_iterator(root / "docs")->path().filename(), "New text document.txt");
}

TEST_F(NewFileToolTest, APasteWithAVanishedItemMovesTheRestAndNamesTheMissingOneOnce) {
    fs::create_directories(root / "from");
    touch(root / "from" / "a.txt");
    submit(FinderRequest::Cut{{(root / "from" / "a.txt").string(), (root / "from" / "b.txt").string()}}, std::nullopt);
    test.clock.advance(1ms);
    submit(FinderRequest::Paste{false}, (root / "docs").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    test.scheduler.runPending();
    EXPECT_TRUE(fs::exists(root / "docs" / "a.txt"));
    EXPECT_FALSE(fs::exists(root / "from" / "a.txt"));
    EXPECT_EQ(fileManager.shown, std::vector<std::vector<fs::path>>{{root / "docs" / "a.txt"}});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Not everything could be moved");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Not found (moved or removed since you cut them): b.txt\n\nThe other items were moved.");
    EXPECT_TRUE(cutPaths().empty());
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "Pasted 1, missing 1, failed 0"), logLines.end());
}

// An item that could not be moved (a folder into itself) stays cut; the moved one does not.
TEST_F(NewFileToolTest, ItemsThatCouldNotBeMovedStayInTheCutList) {
    fs::create_directories(root / "docs" / "inner");
    touch(root / "a.txt");
    CutList{test.sharedDefaults}.set({(root / "a.txt").string(), (root / "docs").string()});
    submit(FinderRequest::Paste{false}, (root / "docs" / "inner").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    test.scheduler.runPending();
    EXPECT_TRUE(fs::exists(root / "docs" / "inner" / "a.txt"));
    EXPECT_EQ(cutPaths(), std::vector<std::string>{(root / "docs").string()});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Could not be moved (no permission, or a folder into itself): docs\n\nThe other items were moved.");
}

TEST_F(NewFileToolTest, APasteIntoAGoneFolderKeepsTheCutList) {
    touch(root / "a.txt");
    CutList{test.sharedDefaults}.set({(root / "a.txt").string()});
    submit(FinderRequest::PasteMerging{}, (root / "gone").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, NewFileErrorText::sentence(NewFileError::notAFolder));
    EXPECT_EQ(cutPaths(), std::vector<std::string>{(root / "a.txt").string()});
}

// The file manager's paste: the cut list is given up only once the key was
// pressed; a press that is skipped falls back to the program's own move.
TEST_F(NewFileToolTest, APasteViaTheFileManagerClearsTheCutListOnlyOnceThePressHappened) {
    test.standardDefaults.set(FinderAssist::pasteViaFinderKey, true);
    touch(root / "a.txt");
    const std::vector<std::string> cut{(root / "a.txt").string(), (root / "b.txt").string()};
    CutList{test.sharedDefaults}.set(cut);
    submit(FinderRequest::Paste{true}, (root / "docs").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    EXPECT_EQ(clipboard.cut, std::vector<fs::path>{root / "a.txt"});
    EXPECT_EQ(cutPaths(), cut);
    test.scheduler.advance(250ms);
    EXPECT_EQ(keys.posted, std::vector<KeyPoster::Key>{KeyPoster::Key::pasteCut});
    EXPECT_TRUE(cutPaths().empty());
    EXPECT_TRUE(fs::exists(root / "a.txt"));  // the file manager moves it, not we
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "Not found (moved or removed since you cut them): b.txt");

    // Now the file manager is not in front: nothing is left behind, the program moves it.
    alerts.shown.clear();
    CutList{test.sharedDefaults}.set({(root / "a.txt").string()});
    keys.front = "org.other.App";
    submit(FinderRequest::Paste{true}, (root / "docs").string());
    tool->processPending();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    test.scheduler.advance(2s);
    EXPECT_EQ(keys.posted.size(), 1u);
    EXPECT_TRUE(fs::exists(root / "docs" / "a.txt"));
    EXPECT_TRUE(cutPaths().empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(NewFileToolTest, MergingNeverGoesThroughTheFileManager) {
    test.standardDefaults.set(FinderAssist::pasteViaFinderKey, true);
    touch(root / "a.txt");
    CutList{test.sharedDefaults}.set({(root / "a.txt").string()});
    submit(FinderRequest::PasteMerging{}, (root / "docs").string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    EXPECT_FALSE(clipboard.cut);
    EXPECT_TRUE(fs::exists(root / "docs" / "a.txt"));
}

TEST_F(NewFileToolTest, TheTerminalOpensExactlyTheFolderWhateverItsName) {
    const fs::path odd = root / "-e sh; $(rm x) 'q' \"d\"\nline";
    fs::create_directories(odd);
    submit(FinderRequest::OpenTerminal{}, odd.string());
    make().start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    EXPECT_EQ(terminal.opened, std::vector<fs::path>{odd});
    terminal.available = false;
    submit(FinderRequest::OpenTerminal{}, odd.string());
    tool->processPending();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "The terminal could not be opened");
}

TEST_F(NewFileToolTest, TheStoreEditionRefusesUngrantedFoldersAndOffersToAddOneWithoutRetrying) {
    newFile.sandboxed = true;
    int chooserCalls = 0;
    newFile.chooseFolder = [&](const fs::path&) {
        ++chooserCalls;
        return std::optional<fs::path>(root / "docs");
    };
    submit(FinderRequest::NewFile{"txt"}, (root / "docs").string());
    auto& t = make();
    t.start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, NewFileErrorText::title(NewFileError::noAccess));
    EXPECT_EQ(alerts.shown[0].buttons.size(), 2u);
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_TRUE(t.folderAccess().covers(root / "docs"));
    EXPECT_FALSE(fs::exists(root / "docs" / "New text document.txt"));
    EXPECT_EQ(t.diagnosticDetail(), "extension checking, folders: 1");
}

TEST_F(NewFileToolTest, DiagnosticsNameTheOptionsThatAreOnAndNoFileNames) {
    auto& t = make();
    EXPECT_EQ(t.diagnosticDetail(), "extension checking");
    t.assist().setDirectRename(true);
    test.standardDefaults.set(FrontWindowOption::enabledKey, true);
    NewFileTool again(test.services, newFile);
    again.assist().setPasteViaFinder(true);
    EXPECT_EQ(again.diagnosticDetail(), "extension checking, options: type name, paste via Files, front window");
    const auto uses = again.permissionUses();
    ASSERT_EQ(uses.size(), 3u);
    EXPECT_TRUE(uses[0].isActive && uses[1].isActive && uses[2].isActive);
}

TEST_F(NewFileToolTest, TheFrontWindowShortcutCreatesTheChosenKindInTheAnsweredFolder) {
    test.standardDefaults.set(FrontWindowOption::enabledKey, true);
    auto& t = make();
    t.start();
    test.scheduler.runPending();  // the requests are carried out on the main loop
    EXPECT_EQ(test.standardDefaults.data(FrontWindowOption::shortcutKey).has_value(), true);
    EXPECT_TRUE(t.frontWindow().hotKey().isRegistered());
    t.frontWindow().run();
    ASSERT_EQ(fileManager.questions.size(), 1u);
    fileManager.answer({(root / "docs").string(), std::nullopt});
    EXPECT_TRUE(fs::exists(root / "docs" / "New text document.txt"));
    for (const auto& [answer, message] : std::vector<std::pair<FileManager::FrontWindowAnswer, std::string>>{
             {{"", std::nullopt}, "No Files window is open"},
             {{std::nullopt, -1728}, "This Files window shows no folder"},
             {{(root / "nowhere").string(), std::nullopt}, "This Files window shows no folder"},
             {{std::nullopt, std::nullopt}, "Files did not answer"}}) {
        alerts.shown.clear();
        t.frontWindow().run();
        fileManager.answer(answer);
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, message);
    }
    t.stop();
    EXPECT_FALSE(t.frontWindow().hotKey().isRegistered());
}

TEST(NewFileViews, StatusAndControlFollowTheWaitThenTheExtensionThenAccessThenTheLastFile) {
    using R = ExtensionCheck::Result;
    using C = NewFileViews::Control;
    Localization::setLanguage("en");
    const NewFileViews::StatusLine waiting{"Requests from Files wait: another program keeps the settings folder locked", true,
                                           "Requests wait: settings locked"};
    EXPECT_EQ(NewFileViews::statusLine(R::working, true, false, std::nullopt, "ok"), (NewFileViews::StatusLine{"ok", false}));
    EXPECT_EQ(NewFileViews::statusLine(R::working, true, true, "a.txt", "ok"), waiting);
    EXPECT_EQ(NewFileViews::statusLine(R::off, false, true, "a.txt", "off"), waiting);
    EXPECT_EQ(NewFileViews::statusLine(R::off, false, false, "a.txt", "off"), (NewFileViews::StatusLine{"off", true}));
    EXPECT_EQ(NewFileViews::statusLine(R::working, false, false, "a.txt", "ok"),
              (NewFileViews::StatusLine{"No folder access yet", true}));
    EXPECT_EQ(NewFileViews::statusLine(R::checking, true, false, "a.txt", "ok"),
              (NewFileViews::StatusLine{"Last created: a.txt", false}));
    EXPECT_EQ(NewFileViews::control(R::working, true, false), C::fixButton);
    EXPECT_EQ(NewFileViews::control(R::off, false, true), C::fixButton);
    EXPECT_EQ(NewFileViews::control(R::working, false, true), C::giveAccess);
    EXPECT_EQ(NewFileViews::control(R::working, true, true), C::newFile);
}

// IceWM takes a Super pressed after another modifier for its own menu: there
// the front-window shortcut (Ctrl+Alt+Super+N at first) says to press Super
// first, once the settings show and have asked for the window manager.
TEST_F(NewFileToolTest, UnderIceWMTheFrontWindowShortcutSaysToPressSuperFirst) {
    const LettersLayout layout;
    FakeWindowSystem windows;
    test.services.keyboardLayout = &layout;
    test.services.windowSystem = &windows;
    test.standardDefaults.set(FrontWindowOption::enabledKey, true);
    for (const auto& [manager, note] : {std::pair{"IceWM 3.3.1 (Linux 6.1.0/x86_64)", true}, std::pair{"Openbox", false}}) {
        SCOPED_TRACE(manager);
        windows.managerName = manager;
        auto& t = make();
        ASSERT_EQ(t.frontWindow().shortcut(), FrontWindowOption::defaultShortcut());
        auto page = t.makeSettings();
        page->show();
        QCoreApplication::processEvents();
        const auto* label = page->findChild<QLabel*>(QStringLiteral("superFirst"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisibleTo(page.get()), note);
        page.reset();
        tool.reset();
    }
}

// The front-window switch asks first: cancelled, it shows off again and nothing is stored.
TEST_F(NewFileToolTest, TheFrontWindowSwitchStaysOffWhenTheQuestionIsCancelled) {
    auto& t = make();
    auto page = t.makeSettings();
    auto frontSwitch = [&]() -> QCheckBox* {
        for (auto* box : page->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("New file in the front Files window")) return box;
        }
        return nullptr;
    };
    ASSERT_TRUE(frontSwitch());
    alerts.answers = {1};
    frontSwitch()->click();
    EXPECT_FALSE(frontSwitch()->isChecked());
    EXPECT_FALSE(test.standardDefaults.contains(FrontWindowOption::enabledKey));
    alerts.answers = {0};
    frontSwitch()->click();
    EXPECT_TRUE(t.frontWindow().isEnabled());
    EXPECT_EQ(test.standardDefaults.boolean(FrontWindowOption::enabledKey), true);
}

// The first-run step holds rows laid out directly in its own layout: each change
// of the tool's state builds it anew, and the new content shows the new state.
TEST_F(NewFileToolTest, TheFirstRunStepIsBuiltAnewOnEveryChange) {
    auto& t = make();
    auto step = t.makeOnboardingStep();
    auto directRename = [&]() -> QCheckBox* {
        for (auto* box : step->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("Type the name directly") && box->isVisibleTo(step.get())) return box;
        }
        return nullptr;
    };
    for (bool on : {true, false, true}) {
        t.assist().setDirectRename(on);
        t.extensionCheck().run();
        QCoreApplication::processEvents();
        ASSERT_TRUE(directRename());
        EXPECT_EQ(directRename()->isChecked(), on);
    }
}

// Switching "Paste via Finder" on without trust asks again and shows the warning row.
TEST_F(NewFileToolTest, SettingsPageShowsTheWarningWhileAnOptionIsOnWithoutTrust) {
    keys.trusted = false;
    auto& t = make();
    auto page = t.makeSettings();
    auto findText = [&](const QString& part) {
        for (auto* label : page->findChildren<QLabel*>()) {
            if (label->text().contains(part)) return true;
        }
        return false;
    };
    EXPECT_FALSE(findText(QStringLiteral("XTEST")));
    t.assist().setPasteViaFinder(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(findText(QStringLiteral("XTEST")));
    // Pictures of the pages, when asked for.
    if (const char* dir = std::getenv("PELLOMAR_SHOTS_DIR")) {
        t.extensionCheck().run();
        test.scheduler.advance(2s);
        QCoreApplication::processEvents();
        page->resize(560, page->sizeHint().height());
        page->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("newfile-settings.png")));
        auto main = t.makeMain();
        main->resize(560, 260);
        main->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("newfile-main.png")));
        auto step = t.makeOnboardingStep();
        step->resize(560, step->sizeHint().height());
        step->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("newfile-onboarding.png")));
    }
}

// New file's alerts are wide enough for their title in the title bar, and
// answer with the button chosen.
TEST(MessageBoxAlerts, AnAlertFitsItsTitleAndAnswersWithTheButtonChosen) {
    MessageBoxAlerts alerts;
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        width = box->width();
        needed = AlertTitle::neededWidth(AlertTitle::shownTitle(*box));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Cancel")) button->click();
    });
    const int chosen = alerts.run({NewFileAlerts::Alert::Style::warning, "Short.", "", {"Replace", "Cancel"}});
    EXPECT_GE(width, needed);
    EXPECT_GT(needed, AlertTitle::frameRoom);
    EXPECT_EQ(chosen, 1);
}

}  // namespace
