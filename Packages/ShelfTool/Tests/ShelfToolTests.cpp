/*
 * Drives ShelfTool, which holds the shelf window with its store, settings page, status and global
 * shortcut, through fakes. ShelfToolTest gives each test a temporary folder, TestServices with a
 * fake hot-key backend, fake bookmarks, a fake pointer watcher and a ManualBackgroundRunner as the
 * store's writer, and it keeps every tool it makes in tools_. Tests find widgets by object name,
 * feed drops as QMimeData or as real drag events, and step the writer and test.scheduler by hand.
 * They then check the store's items, the rows shown, the notes, the registered shortcut and the
 * stored settings.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Eventually.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/KeptChangesWriter.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/LettersLayout.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/MainMenu.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "SettingsLockHolder.h"
#include "ShelfTool/Testing/ShelfFakes.h"
#include "ShelfTool/UI/ShelfRow.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "ShelfTool/UI/ShelfView.h"

namespace fs = std::filesystem;

namespace {

using M = Shortcut::Modifiers;
// The shortcut a first launch is expected to have: key code 1 with the control, option and command
// modifiers.
const Shortcut ctrlAltCmdS{1, M::control | M::option | M::command};

class ShelfToolTest : public ::testing::Test {
protected:
    ShelfToolTest() {
        char pattern[] = "/tmp/shelf-tool-XXXXXX";
        // mkdtemp fills in the X in place, which is why the pattern is a char array.
        root = mkdtemp(pattern);
    }
    ~ShelfToolTest() override {
        // Tools are ended first, so any save they do at their end still finds the folder; after
        // the body, members would be destroyed only once the folder was gone.
        tools_.clear();
        fs::remove_all(root);
    }
    // A new tool over the same services and store file, as at the next start of the program.
    ShelfTool& make() {
        // Earlier tools stay alive in tools_ unless it is cleared, so two tools can share one
        // store file.
        tools_.push_back(std::make_unique<ShelfTool>(test.services, shelf, root / "Shelf.json"));
        return *tools_.back();
    }
    fs::path file(const std::string& name) {
        const auto path = root / name;
        std::ofstream(path) << name;
        return path;
    }
    // A new tool whose open shelf holds `count` files, f0 onwards, made in `files`.
    ShelfTool& openOverFiles(int count, std::vector<fs::path>& files) {
        ShelfTool& tool = make();
        // Files are named f0, f1 and so on; all are added in one call before the window shows.
        for (int i = 0; i < count; ++i) files.push_back(file("f" + std::to_string(i)));
        tool.store().addFiles(files);
        tool.window().show();
        return tool;
    }
    // Makes a fresh status view for each call and reads its text; the view is freed at the end of
    // the statement.
    static QString status(ShelfTool& tool) { return qobject_cast<StatusLabel*>(tool.makeStatus().get())->plainText(); }
    // Shakes the pointer during a drag that another program started.
    void shakeDuringADrag(double y = 300) {
        pointer.press();
        // Raising dragCount marks a new drag that started outside the program.
        ++pointer.dragCount;
        pointer.where.y = y;
        double t = 0;
        // Six moves, alternating between x 400 and 440 every 0.05, make a sideways shake lasting
        // 0.3.
        for (double x : {400.0, 440.0, 400.0, 440.0, 400.0, 440.0}) pointer.dragTo(x, t += 0.05);
    }

    fs::path root;
    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    FakeHotKeyBackend& keys = test.hotKeys;
    FakeBookmarks bookmarks;
    FakePointerWatcher pointer;
    // The store writes only when a test runs writer.runNext().
    ManualBackgroundRunner writer;  // the store's writer
    ShelfServices shelf{&bookmarks, &pointer, nullptr, &writer};
    std::vector<std::unique_ptr<ShelfTool>> tools_;
};

TEST_F(ShelfToolTest, FirstLaunchUsesTheDefaultShortcutAndShakingAndRegistersOnlyOnStart) {
    ShelfTool& tool = make();
    EXPECT_EQ(tool.shortcut(), ctrlAltCmdS);
    EXPECT_TRUE(tool.opensOnShake());
    // Before start, no key is registered and the pointer is not watched.
    EXPECT_TRUE(keys.registrations.empty());
    EXPECT_FALSE(pointer.started);
    tool.start();
    EXPECT_TRUE(keys.isRegistered(ctrlAltCmdS));
    EXPECT_TRUE(pointer.started);
    ASSERT_TRUE(keys.press(ctrlAltCmdS));
    EXPECT_TRUE(tool.window().isShown());
    // Pressing the shortcut again hides the window: the shortcut toggles it.
    keys.press(ctrlAltCmdS);
    EXPECT_FALSE(tool.window().isShown());
}

TEST_F(ShelfToolTest, AClearedShortcutIsReleasedAtOnceAndStaysClearedAfterARestart) {
    ShelfTool& tool = make();
    tool.start();
    // The cleared shortcut is released at once, with no restart needed.
    tool.setShortcut(std::nullopt);
    EXPECT_FALSE(keys.isRegistered(ctrlAltCmdS));
    // Ends the tool so the next one reads the stored settings as if the program had started again.
    tools_.clear();
    ShelfTool& again = make();
    again.start();
    EXPECT_EQ(again.shortcut(), std::nullopt);
    EXPECT_TRUE(keys.registrations.empty());
}

// IceWM takes a Super pressed after another modifier for its own menu: there
// the shortcut's row says to press Super first when the shortcut holds both.
TEST_F(ShelfToolTest, UnderIceWMTheShortcutRowSaysToPressSuperFirstWhenTheShortcutHoldsSuperAndAnotherKey) {
    const std::string iceWM = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
    const struct {
        bool note;
        std::string manager;
        std::optional<Shortcut> shortcut;
    } cases[] = {
        {true, iceWM, ctrlAltCmdS},
        {true, iceWM, Shortcut(1, M::control | M::command)},
        {false, iceWM, Shortcut(1, M::command)},
        {false, iceWM, Shortcut(1, M::control | M::option)},
        {false, iceWM, std::nullopt},
        {false, "Openbox", ctrlAltCmdS},
        {false, "", ctrlAltCmdS},
    };
    const LettersLayout layout;  // the tools made here go before it, at the end
    FakeWindowSystem windows;
    test.services.keyboardLayout = &layout;
    test.services.windowSystem = &windows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager + ": " + (c.shortcut ? c.shortcut->text(&layout) : "none"));
        windows.managerName = c.manager;
        // Each case adds its own tool; all of them stay in tools_ until the clear at the end.
        ShelfTool& tool = make();
        tool.setShortcut(c.shortcut);
        ViewPtr page = tool.makeSettings();
        // ASSERT_NE before the visibility check: the label must exist in every case, even when
        // hidden.
        const auto* note = page->findChild<QLabel*>(QStringLiteral("superFirst"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisibleTo(page.get()), c.note);
    }
    tools_.clear();
}

TEST_F(ShelfToolTest, ShakingOpensTheShelfUnderThePointerOnlyWhileOnAndHidden) {
    // A string value, not a flag, is stored under the setting's key.
    test.standardDefaults.set("shelf.opensOnShake", DefaultsValue(std::string("yes")));
    ShelfTool& tool = make();
    EXPECT_TRUE(tool.opensOnShake());  // a stored value that is no flag reads as on
    tool.start();
    tool.setOpensOnShake(false);
    EXPECT_FALSE(pointer.started);
    // The switch is stored as a real flag.
    EXPECT_EQ(test.standardDefaults.boolean("shelf.opensOnShake"), false);
    tool.setOpensOnShake(true);
    EXPECT_TRUE(pointer.started);
    shakeDuringADrag();
    ASSERT_TRUE(tool.window().isShown());
    const QPoint placed = tool.window().panel()->pos();
    // Only the shake at y 300, while hidden, opens and places the panel.
    shakeDuringADrag(100);  // a visible shelf stays where it is
    EXPECT_EQ(tool.window().panel()->pos(), placed);
    // stop hides the window, stops watching the pointer and releases the shortcut.
    tool.stop();
    EXPECT_FALSE(tool.window().isShown());
    EXPECT_FALSE(pointer.started);
    EXPECT_FALSE(keys.isRegistered(ctrlAltCmdS));
}

// The settings in their real file, written by the program's kept-changes
// timer, while another process holds the file's lock: a click on the shake
// switch answers at once, and what it changed reaches the file once the lock
// frees, for the next start to read.
TEST_F(ShelfToolTest, TheShakeSwitchAnswersAtOnceWhileAnotherProcessHoldsTheSettingsLock) {
    using namespace std::chrono;
    // A real settings file, so FileDefaults and the lock act on disk.
    const auto suite = root / "settings" / "org.pellomar.Kit.json";
    fs::create_directories(suite.parent_path());
    FileDefaults settings(suite);
    QtScheduler scheduler;
    // Writes settings changes from the scheduler's timer; a write that finds the lock held is
    // retried later.
    KeptChangesWriter keptChanges(scheduler, {&settings});
    // The tool uses the file-backed settings instead of the test's in-memory defaults.
    AppServices services{scheduler, test.clock, test.notifications, settings, test.sharedDefaults, &test.hotKeys};
    {
        ShelfTool tool(services, shelf, root / "Shelf.json");
        tool.start();
        const auto page = tool.makeSettings();
        page->show();
        auto* toggle = page->findChild<QAbstractButton*>(QStringLiteral("opensOnShake"));
        ASSERT_TRUE(toggle->isChecked());

        SettingsLockHolder other(suite);
        ASSERT_TRUE(other.holding());
        const auto start = steady_clock::now();
        // The time spent in the click is measured: it must stay under 100 ms while the lock is
        // held.
        QTest::mouseClick(toggle, Qt::LeftButton);
        const auto held = duration_cast<milliseconds>(steady_clock::now() - start);
        std::printf("shake switch clicked with the settings' lock held: the main loop held %lld ms\n",
                    static_cast<long long>(held.count()));
        EXPECT_LT(held, milliseconds(100));
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(tool.opensOnShake());
        EXPECT_FALSE(pointer.started);
        // A fresh read of the file does not yet have the key, because the write is still waiting
        // for the lock.
        EXPECT_FALSE(FileDefaults(suite).contains("shelf.opensOnShake"));

        ASSERT_TRUE(other.release());
        const auto freed = steady_clock::now();
        // The value must reach the file within 1000 ms after the lock is freed.
        ASSERT_EVENTUALLY(FileDefaults(suite).boolean("shelf.opensOnShake") == false, 1000);
        std::printf("on disk %lld ms after the lock freed\n",
                    static_cast<long long>(duration_cast<milliseconds>(steady_clock::now() - freed).count()));
        EXPECT_FALSE(keptChanges.retrying());
    }
    // A new tool over the same settings reads the switch as off.
    EXPECT_FALSE(ShelfTool(services, shelf, root / "Shelf.json").opensOnShake());
}

TEST_F(ShelfToolTest, WithoutAGlobalPointerTheSettingsSayShakingCannotWork) {
    // With the fake pointer, the settings page has no "shakeUnavailable" label.
    EXPECT_EQ(make().makeSettings()->findChild<QLabel*>(QStringLiteral("shakeUnavailable")), nullptr);
    shelf.pointer = nullptr;
    ShelfTool& tool = make();
    EXPECT_NE(tool.makeSettings()->findChild<QLabel*>(QStringLiteral("shakeUnavailable")), nullptr);
    tool.start();
    EXPECT_FALSE(tool.isShakeWatched());
}

TEST_F(ShelfToolTest, IconDropsOpenTheShelfWhenTheStoreTakesThem) {
    ShelfTool& tool = make();
    tool.start();
    // Blank-only text is refused and the window stays hidden.
    EXPECT_FALSE(tool.handleIconDrop({{}, {}, "  \n "}));
    EXPECT_FALSE(tool.window().isShown());
    const auto a = file("a.txt");
    EXPECT_TRUE(tool.handleIconDrop({{a.string()}, {}, ""}));
    EXPECT_TRUE(tool.window().isShown());
    // The window is closed, so the next drop must open it again.
    tool.window().close();
    EXPECT_TRUE(tool.handleIconDrop({{a.string()}, {}, ""}));  // already there: taken all the same
    EXPECT_TRUE(tool.window().isShown());
    EXPECT_EQ(tool.store().items().size(), 1u);
    // While the shelf's own drag is active, a drop on the icon is refused.
    ShelfDrag::setActive(true);
    EXPECT_FALSE(tool.handleIconDrop({{}, {}, "back"}));  // the shelf's own drag
    ShelfDrag::setActive(false);
}

TEST_F(ShelfToolTest, StatusAndIndicatorFollowTheItemsAndTheItemsSurviveARestart) {
    ShelfTool& tool = make();
    EXPECT_EQ(status(tool), QStringLiteral("Empty"));
    EXPECT_EQ(tool.menuBarIndicator(), MenuBarIndicator::none);
    int changes = 0;
    auto sub = tool.stateChanged.connect([&] { ++changes; });
    tool.store().addText("one");
    // A store change reaches the tool's stateChanged signal.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(status(tool), QStringLiteral("1 item"));
    EXPECT_EQ(tool.menuBarIndicator(), MenuBarIndicator::dot);
    EXPECT_TRUE(tool.isActive());
    tool.store().addText("two");
    EXPECT_EQ(status(tool), QStringLiteral("2 items"));
    tool.stop();
    // The first tool is still alive in tools_ and its writer never ran; the new tool is expected
    // to read both items, so stop is expected to leave them written.
    EXPECT_EQ(make().store().items().size(), 2u);
}

TEST_F(ShelfToolTest, ALargeShelfSaysItLoadsUntilTheWriterHasReadItAndKeepsWhatIsDroppedMeanwhile) {
    std::vector<ShelfItem> items;
    // 400 texts, each more than 200 bytes long, large enough that the store reads them on its
    // writer.
    for (int i = 0; i < 400; ++i) {
        items.push_back({FileSystem::randomUUID(), ShelfItem::Text{"parked " + std::to_string(i) + std::string(200, '.')}});
    }
    std::ofstream(root / "Shelf.json") << ShelfCodec::encode(items);
    const QString loading = QString::fromUtf8("Loading…");
    ShelfTool& tool = make();
    EXPECT_EQ(status(tool), loading);
    tool.window().show();
    ShelfView& view = *tool.window().view();
    auto* count = view.findChild<QLabel*>(QStringLiteral("count"));
    auto* clear = view.findChild<QAbstractButton*>(QStringLiteral("clear"));
    ASSERT_TRUE(count && clear);
    EXPECT_EQ(count->text(), loading);
    // Until the read is done, both the status and the count show "Loading…" and clear is disabled.
    EXPECT_FALSE(clear->isEnabled());
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    // A drop is taken while loading; it is kept, and isLoaded stays false.
    EXPECT_TRUE(view.drop(data));
    EXPECT_FALSE(tool.store().isLoaded());
    ASSERT_EQ(writer.pending(), 1u);  // the read
    writer.runNext();
    test.scheduler.runPending();
    // The 400 items read plus "dropped" make 401, with "dropped" last.
    EXPECT_EQ(status(tool), QStringLiteral("401 items"));
    EXPECT_EQ(count->text(), QStringLiteral("401 items"));
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_FALSE(view.rows().isEmpty());
    EXPECT_EQ(tool.store().items().back().text()->text, "dropped");
}

TEST_F(ShelfToolTest, AnItemAddedOnTheOpenShelfIsWrittenByTheStoresWriterNotOnTheMainThread) {
    ShelfTool& tool = make();
    tool.start();
    tool.window().show();
    QMimeData data;
    data.setText(QStringLiteral("parked"));
    tool.window().view()->drop(data);
    EXPECT_EQ(tool.store().items().size(), 1u);
    // The item is in memory only; no file exists until the writer's task runs.
    EXPECT_FALSE(fs::exists(root / "Shelf.json"));
    ASSERT_EQ(writer.pending(), 1u);
    writer.runNext();
    std::ifstream in(root / "Shelf.json");
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(stored.find("parked"), std::string::npos);
}

TEST_F(ShelfToolTest, WithoutAWriterGivenTheStoreWritesOnAThreadOfItsOwnNotOnTheProgramsSharedWorker) {
    // With no writer, the test expects the store to use a thread of its own: the shared worker,
    // test.background, gets no task.
    shelf.writer = nullptr;
    ShelfTool& tool = make();
    tool.store().addText("parked");
    EXPECT_EQ(test.background.pending(), 0u);
    const auto stored = [&] {
        std::ifstream in(root / "Shelf.json");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Polls for up to 200 × 10 ms = 2 s for the other thread's write.
    for (int i = 0; i < 200 && stored().find("parked") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(stored().find("parked"), std::string::npos);
    // What is left at the end is written before the tool is gone.
    tool.store().addText("last");
    // Ending the tool writes "last", which is still waiting at that point.
    tools_.clear();
    EXPECT_NE(stored().find("last"), std::string::npos);
}

TEST_F(ShelfToolTest, OpenFromThePanelHidesThePanelFirst) {
    ShelfTool& tool = make();
    int hidden = 0;
    // Counts the notice sent to hide the panel before the shelf opens.
    auto sub = test.notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { ++hidden; });
    auto control = tool.makeControl();
    qobject_cast<QAbstractButton*>(control.get())->click();
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(tool.window().isShown());
}

TEST_F(ShelfToolTest, KeysSelectRemoveAndCloseOnTheShelf) {
    ShelfTool& tool = make();
    for (const char* t : {"A", "B", "C"}) tool.store().addText(t);
    tool.window().show();
    ShelfView& view = *tool.window().view();
    // With nothing selected, Delete is still handled and removes nothing.
    EXPECT_TRUE(view.handleKey(Qt::Key_Delete, {}));  // nothing selected: handled, nothing removed
    EXPECT_EQ(tool.store().items().size(), 3u);
    // A plain A is not one of the shelf's keys.
    EXPECT_FALSE(view.handleKey(Qt::Key_A, {}));
    EXPECT_TRUE(view.handleKey(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(view.selection().ids().size(), 3u);
    // From all three selected, Up leaves only the middle item, items[1], selected.
    EXPECT_TRUE(view.handleKey(Qt::Key_Up, {}));
    EXPECT_EQ(view.selection().ids(), std::set<std::string>{tool.store().items()[1].id});
    // Backspace removes the selected item and clears the selection.
    EXPECT_TRUE(view.handleKey(Qt::Key_Backspace, {}));
    EXPECT_EQ(tool.store().items().size(), 2u);
    EXPECT_TRUE(view.selection().ids().empty());
    EXPECT_TRUE(view.handleKey(Qt::Key_Escape, {}));
    EXPECT_FALSE(tool.window().isShown());
    tool.store().remove({tool.store().items()[0].id, tool.store().items()[1].id});
    // Arrow keys are not handled on an empty shelf.
    EXPECT_FALSE(view.handleKey(Qt::Key_Down, {}));  // an empty shelf
}

TEST_F(ShelfToolTest, PastingParksWhatTheClipboardHolds) {
    ShelfTool& tool = make();
    tool.window().show();
    ShelfView& view = *tool.window().view();
    const auto a = file("pasted.txt");
    // The clipboard takes ownership of the data.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(a.string()))});
    data->setText(QStringLiteral("also text"));
    QGuiApplication::clipboard()->setMimeData(data);
    // The clipboard holds both a file URL and text; only the file is parked.
    EXPECT_TRUE(view.handleKey(Qt::Key_V, Qt::ControlModifier));
    ASSERT_EQ(tool.store().items().size(), 1u);
    EXPECT_TRUE(tool.store().items()[0].file());
    QGuiApplication::clipboard()->setText(QStringLiteral("  \n"));
    // Blank-only text is handled, but nothing is added.
    EXPECT_TRUE(view.handleKey(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(tool.store().items().size(), 1u);
}

// Keys typed on the focused shelf in the program, whose menu answers Ctrl+V
// (Paste) and Ctrl+A (Select All) in every window: the shelf's own keys win.
TEST_F(ShelfToolTest, CtrlVAndCtrlAActOnTheFocusedShelfBesideTheProgramsMenu) {
    // The program's menu exists while the shelf has focus, so its Ctrl+V and Ctrl+A could take the
    // keys first.
    MainMenu menu({}, nullptr);
    ShelfTool& tool = make();
    tool.store().addText("A");
    tool.window().show();
    ShelfView& view = *tool.window().view();
    view.window()->activateWindow();
    view.setFocus();
    QApplication::processEvents();
    // Key clicks go to the focused widget, so the view must have focus for this test to mean
    // anything.
    ASSERT_EQ(QApplication::focusWidget(), &view);

    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(tool.store().items().size(), 2u);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selection().ids().size(), 2u);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_TRUE(tool.store().items().empty());
}

TEST_F(ShelfToolTest, DroppedTextsBecomeLinksOrTextsAndTheShelfsOwnDragIsRefused) {
    ShelfTool& tool = make();
    tool.window().show();
    ShelfView& view = *tool.window().view();
    const auto drop = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        return view.drop(data);
    };
    // The blanks around the URL are trimmed and the text becomes a link.
    EXPECT_TRUE(drop(QStringLiteral("  https://example.org/a  ")));
    // Blank-only drops are accepted but add nothing.
    EXPECT_TRUE(drop(QStringLiteral(" \n ")));
    // Blanks of other scripts are blanks too: no-break, line separator, ideographic.
    EXPECT_TRUE(drop(QString::fromUtf8("\u00a0\u2028\u3000")));
    EXPECT_TRUE(drop(QString::fromUtf8(" \u00a0 ")));
    // Other text is kept with its blanks.
    EXPECT_TRUE(drop(QStringLiteral(" word ")));
    // ftp text stays a text, while an ftp URL given as a URL becomes a link.
    EXPECT_TRUE(drop(QStringLiteral("ftp://example.org")));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("ftp://example.org/f"))});
    EXPECT_TRUE(view.drop(link));
    const auto& items = tool.store().items();
    // 7 drops give 4 items, because the three blank drops add none.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].link()->url, "https://example.org/a");
    EXPECT_EQ(items[1].text()->text, " word ");
    EXPECT_EQ(items[2].text()->text, "ftp://example.org");
    EXPECT_EQ(items[3].link()->url, "ftp://example.org/f");
    QMimeData rich;
    // Rich text is turned into plain text, one line per paragraph.
    rich.setData(QStringLiteral("text/rtf"), QByteArray(R"({\rtf1{\fonttbl\f0 A;}\f0 rich\par text})"));
    EXPECT_TRUE(view.drop(rich));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[4].text()->text, "rich\ntext");
    ShelfDrag::setActive(true);
    // The shelf's own drag is refused; the count stays at 5.
    EXPECT_FALSE(drop(QStringLiteral("back")));
    ShelfDrag::setActive(false);
    EXPECT_EQ(items.size(), 5u);
}

TEST_F(ShelfToolTest, SharingReportsMissingItemsInTheFooterForFiveSeconds) {
    ShelfTool& tool = make();
    const auto a = file("a");
    const auto b = file("b");
    tool.store().addFiles({a, b});
    tool.store().addText("t");
    tool.window().show();
    ShelfView& view = *tool.window().view();
    fs::remove(a);
    // One of the three items is a file that is gone; the other two are shared.
    view.share(tool.store().items());
    EXPECT_EQ(view.note(), QStringLiteral("1 not found, skipped."));
    auto* count = view.findChild<QLabel*>(QStringLiteral("count"));
    // While a note is shown, the count label shows the note in place of the count.
    EXPECT_EQ(count->text(), view.note());
    // t = 4 s: a second share replaces the note and starts its own 5 s.
    test.scheduler.advance(std::chrono::seconds(4));
    view.share({tool.store().items()[0]});
    EXPECT_EQ(view.note(), QStringLiteral("Nothing to share: not found."));
    test.scheduler.advance(std::chrono::seconds(2));  // the first note's wait ends: the newer note stays
    EXPECT_EQ(view.note(), QStringLiteral("Nothing to share: not found."));
    // t = 9 s: the second note's 5 s end, and the count shows again.
    test.scheduler.advance(std::chrono::seconds(3));
    EXPECT_TRUE(view.note().isEmpty());
    EXPECT_EQ(count->text(), QStringLiteral("3 items"));
    // Sharing nothing shares 0 items.
    EXPECT_EQ(tool.window().share({}), 0);
}

TEST_F(ShelfToolTest, RowsShowMissingFilesAndTheirButtonsWhileSelected) {
    ShelfTool& tool = make();
    const auto a = file("a.txt");
    tool.store().addFiles({a});
    tool.store().addLink("https://www.example.org/page");
    fs::remove(a);
    tool.window().show();
    // Added after the window shows, so its row is made by the change itself.
    tool.store().addText("\n\nsecond line");
    ShelfView& view = *tool.window().view();
    auto rows = view.rows();
    // Rows are sorted top to bottom, so the indexes follow the order on screen.
    std::sort(rows.begin(), rows.end(), [&](ShelfRow* l, ShelfRow* r) { return l->y() < r->y(); });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->title(), QStringLiteral("a.txt"));
    // The missing file's row adds "Not found" to its name and disables share.
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("a.txt, Not found"));
    EXPECT_FALSE(rows[0]->findChild<QAbstractButton*>(QStringLiteral("share"))->isEnabled());
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("www.example.org, https://www.example.org/page"));
    // The title skips the text's leading empty lines.
    EXPECT_EQ(rows[2]->title(), QStringLiteral("second line"));
    EXPECT_FALSE(rows[2]->buttonsShown());
    view.select(rows[2]->item().id, {});
    EXPECT_TRUE(rows[2]->buttonsShown());
    // A drag of only missing files has no data.
    EXPECT_EQ(ShelfRow::dragData(tool.store(), {rows[0]->item()}), nullptr);
    const auto data = ShelfRow::dragData(tool.store(), tool.store().items());
    ASSERT_TRUE(data);
    // The missing file is left out of the drag: only the link's URL and the text remain.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/page"))});
    EXPECT_EQ(data->text(), QStringLiteral("\n\nsecond line"));
    rows[0]->findChild<QAbstractButton*>(QStringLiteral("remove"))->click();
    EXPECT_EQ(tool.store().items().size(), 2u);
}

TEST_F(ShelfToolTest, ARowShowsAFileGoneOrBackAtItsNextDrawingWithoutBeingMadeAgain) {
    ShelfTool& tool = make();
    const auto a = file("a.txt");
    tool.store().addFiles({a});
    tool.window().show();
    ShelfView& view = *tool.window().view();
    ASSERT_EQ(view.rows().size(), 1);
    ShelfRow* row = view.rows()[0];
    auto* share = row->findChild<QAbstractButton*>(QStringLiteral("share"));
    EXPECT_TRUE(share->isEnabled());
    fs::remove(a);
    // Painting the row checks its file again.
    row->grab();
    // The same row object is kept; only its state changes.
    EXPECT_EQ(view.rows(), QList<ShelfRow*>{row});
    EXPECT_EQ(row->accessibleName(), QStringLiteral("a.txt, Not found"));
    EXPECT_FALSE(share->isEnabled());
    // Makes the file again at the same path.
    file("a.txt");
    row->grab();
    EXPECT_FALSE(row->isShownMissing());
    EXPECT_TRUE(share->isEnabled());
}

TEST_F(ShelfToolTest, ChangesKeepTheRowsOfTheItemsThatStay) {
    ShelfTool& tool = make();
    // Each row is found by item id through rowOf.
    for (const char* t : {"A", "B", "C"}) tool.store().addText(t);
    tool.window().show();
    ShelfView& view = *tool.window().view();
    const auto rowOf = [&](std::size_t index) {
        const auto id = tool.store().items()[index].id;
        for (ShelfRow* row : view.rows()) {
            if (row->item().id == id) return row;
        }
        return static_cast<ShelfRow*>(nullptr);
    };
    ShelfRow* a = rowOf(0);
    ShelfRow* c = rowOf(2);
    ASSERT_TRUE(a && c);
    const int cTop = c->y();
    tool.store().addText("D");
    // Adding D keeps the row objects of A and C; D's row goes below C.
    EXPECT_EQ(rowOf(0), a);
    EXPECT_EQ(rowOf(2), c);
    ASSERT_NE(rowOf(3), nullptr);
    EXPECT_GT(rowOf(3)->y(), cTop);
    // B's row goes, and C's row moves up in its place.
    tool.store().remove({tool.store().items()[1].id});
    EXPECT_EQ(view.rows().size(), 3);
    EXPECT_EQ(rowOf(0), a);
    EXPECT_EQ(rowOf(1), c);
    EXPECT_LT(c->y(), cTop);  // moved up into the place of the removed row
}

TEST_F(ShelfToolTest, ADropOfManyFilesAndLinksIsOneChangeAndAFileInItTwiceIsParkedOnce) {
    ShelfTool& tool = make();
    tool.window().show();
    const auto a = file("a");
    const auto b = file("b");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                  QUrl::fromLocalFile(QString::fromStdString(b.string())),
                  QUrl::fromLocalFile(QString::fromStdString(a.string())), QUrl(QStringLiteral("https://example.org/"))});
    int changes = 0;
    auto sub = tool.store().changed.connect([&] { ++changes; });
    EXPECT_TRUE(tool.window().view()->drop(data));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(tool.store().items().size(), 3u);
    EXPECT_EQ(tool.store().items()[2].link()->url, "https://example.org/");
}

TEST_F(ShelfToolTest, DroppedFilesKeepTheNamesTheyWereDroppedWith) {
    ShelfTool& tool = make();
    tool.window().show();
    // A name with a byte that is not valid UTF-8.
    const std::string latin1Name = "caf\xe9.txt";  // not UTF-8
    file(latin1Name);
    file("target.txt");
    fs::create_symlink("target.txt", root / "alias.txt");
    const QByteArray base = QUrl::fromLocalFile(QString::fromStdString(root.string())).toEncoded();
    QMimeData data;
    // The URI list holds the Latin-1 byte percent-encoded and a symlink to target.txt.
    data.setData(QStringLiteral("text/uri-list"), base + "/caf%E9.txt\r\n" + base + "/alias.txt\r\n");
    // As a drag from another program arrives: it enters the shelf, then drops.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tool.window().view(), &enter);
    // The drag must be accepted on enter before its drop is delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tool.window().view(), &event);
    EXPECT_TRUE(event.isAccepted());
    const auto& items = tool.store().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].file()->name, latin1Name);
    // The symlink keeps its own name, not its target's.
    EXPECT_EQ(items[1].file()->name, "alias.txt");
}

TEST_F(ShelfToolTest, TheFootersButtonsStandApart) {
    ShelfTool& tool = make();
    tool.store().addText("t");
    tool.window().show();
    QWidget* view = tool.window().view();
    auto* shareAll = view->findChild<QAbstractButton*>(QStringLiteral("shareAll"));
    auto* clear = view->findChild<QAbstractButton*>(QStringLiteral("clear"));
    ASSERT_TRUE(shareAll && clear);
    ASSERT_TRUE(shareAll->isVisible() && clear->isVisible());
    // Measures from the right edge of shareAll to the left edge of clear, both in the view's
    // coordinates.
    const int gap = clear->mapTo(view, QPoint(0, 0)).x() - shareAll->mapTo(view, QPoint(shareAll->width(), 0)).x();
    EXPECT_GE(gap, 6);
}

TEST_F(ShelfToolTest, AShelfOfManyItemsMakesRowsOnlyForThoseInView) {
    std::vector<fs::path> files;
    ShelfTool& tool = openOverFiles(400, files);
    ShelfView& view = *tool.window().view();
    // Of 400 items, fewer than 40 have rows.
    EXPECT_LT(view.rows().size(), 40);
    auto* scroll = view.findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const auto& last = tool.store().items().back();
    const auto rows = view.rows();
    // After scrolling to the bottom, the last item has a row, while the count of rows stays under
    // 40.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](ShelfRow* r) { return r->item().id == last.id; }));
    EXPECT_LT(rows.size(), 40);
}

// A file moved while the shelf was closed is followed, and its link renewed,
// as its row is shown: at the next open for a row in view, after a scroll for
// one further down. An open looks at the files in view only, however many the
// shelf holds.
TEST_F(ShelfToolTest, TheLinksOfMovedFilesAreRenewedAsTheirRowsAreShownNotAllAtEachOpen) {
    std::vector<fs::path> files;
    ShelfTool& tool = openOverFiles(400, files);
    ShelfView& view = *tool.window().view();
    tool.window().close();
    const auto bookmarkOf = [&](std::size_t i) {
        // In the fake, a bookmark's bytes are the path it points to.
        const auto& bytes = tool.store().items()[i].file()->bookmark;
        return fs::path(std::string(bytes.begin(), bytes.end()));
    };
    // One file near the top (index 1) and one near the bottom (index 398) are moved while the
    // shelf is closed.
    const auto top = files[1], bottom = files[398];
    bookmarks.moved[top] = root / "moved top";
    bookmarks.moved[bottom] = root / "moved bottom";

    bookmarks.resolved = 0;
    tool.window().show();
    // The open must resolve fewer than 2 bookmarks per row shown, not all 400.
    EXPECT_LT(bookmarks.resolved, 2 * view.rows().size()) << "resolved for " << view.rows().size() << " rows";
    EXPECT_EQ(bookmarkOf(1), root / "moved top");
    EXPECT_EQ(tool.store().items()[1].file()->name, "moved top");
    // Index 398 is out of view, so its bookmark is left as it was.
    EXPECT_EQ(bookmarkOf(398), bottom) << "out of view";

    auto* scroll = view.findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(bookmarkOf(398), bottom) << "not within the scroll";
    // The renewal after a scroll runs as a scheduled task, not inside the scroll.
    test.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(bookmarkOf(398), root / "moved bottom");
    const auto rows = view.rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](ShelfRow* r) { return r->item().id == tool.store().items()[398].id; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ((*row)->item().file()->name, "moved bottom");
    // The top file's renewed bookmark stays renewed.
    EXPECT_EQ(bookmarkOf(1), root / "moved top");
}

TEST_F(ShelfToolTest, TheStoreIsReadWhenTheShelfIsFirstUsedNotAtStartUp) {
    {
        ShelfTool& first = make();
        first.store().addText("kept");
    }
    // Ending the first tool writes "kept" to the file.
    tools_.clear();
    ShelfTool& tool = make();
    tool.start();
    // The indicator shows an item from the file's first bytes, without reading the store.
    EXPECT_EQ(tool.menuBarIndicator(), MenuBarIndicator::dot);
    EXPECT_FALSE(tool.store().isLoaded());
    tool.window().show();
    // Showing the window reads the store and makes its one row.
    EXPECT_TRUE(tool.store().isLoaded());
    EXPECT_EQ(tool.window().view()->rows().size(), 1);
}

TEST_F(ShelfToolTest, ThePanelGoesToTheTopRightOfTheScreenUnderThePointerAndKeepsItsSize) {
    ShelfTool& tool = make();
    tool.window().toggle();
    QWidget* panel = tool.window().panel();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first toggle shows the panel 12 pixels from the right and top of the primary screen's
    // available area.
    EXPECT_EQ(panel->frameGeometry().right() + 1, area.right() + 1 - 12);
    EXPECT_EQ(panel->frameGeometry().top(), area.top() + 12);
    panel->resize(260, 250);
    panel->move(area.left() + 50, area.top() + 60);
    tool.window().toggle();
    // Hidden and shown again, the panel keeps the size set by hand but returns to the top of the
    // area.
    tool.window().toggle();
    EXPECT_EQ(panel->size(), QSize(260, 250));
    EXPECT_EQ(panel->frameGeometry().top(), area.top() + 12);
}

}  // namespace
