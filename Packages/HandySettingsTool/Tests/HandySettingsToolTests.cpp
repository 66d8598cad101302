/*
 * Drives the Handy settings tool through its Qt widgets. The fixture builds a HandySettingsTool
 * over a SettingsApplier, fake preferences and a confirmation callback that records each question
 * and returns `answer`; tests then click switches and buttons and read back labels, status text
 * and the fake store's call log. Widgets are found by object name: one row per setting id holding
 * a `state` label and a checkbox, plus `status`, `apply`, `restore`, `restoreSection` and
 * `notApplied`. HandyOverSettingsFile puts a real settings file and its kept-changes timer under
 * the tool, so Apply must store its snapshot there, sometimes behind another process's lock,
 * before writing any preference.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Eventually.h"
#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/KeptChangesWriter.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "SettingsLockHolder.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

template <typename W>
std::unique_ptr<W> take(ViewPtr view) {
    // The make functions return a ViewPtr; this takes ownership so the view is deleted at the end
    // of the test. static_cast does not check the type, so W must match the kind of widget that
    // was made.
    return std::unique_ptr<W>(static_cast<W*>(view.release()));
}

std::string english(const char* text) {
    return text;
}

struct HandyTool : ::testing::Test {
    // Every test starts with an unconfined tool; confine() replaces it with a confined one.
    HandyTool() { make(); }

    // The tool made anew, as a confined program (inside a sandbox) makes it.
    void confine() {
        // Set before make() so that the rebuilt tool sees confined services.
        ts.services.confined = true;
        make();
    }
    void make() {
        // Every key counts as installed, so the applier holds the six settings this desktop has.
        // prefs and ts are declared before `tool`, so they outlive the tool that refers to them.
        auto applier = std::make_unique<SettingsApplier>(
            DesktopSettings::forThisDesktop(HandySetting::all("/home/ann", english), [](const PreferenceKey&) { return true; }),
            prefs, ts.standardDefaults, ts.scheduler);
        // The lambda captures `this`, so `asked` and `answer` are read at each question; tests
        // change `answer` between clicks.
        tool = std::make_unique<HandySettingsTool>(ts.services, HandySettingsServices{}, std::move(applier),
                                                   [this](const HandyViews::Confirmation& c) {
                                                       asked.push_back(c);
                                                       return answer;
                                                   });
    }

    static QString stateOf(QWidget& page, const char* id) {
        auto* row = page.findChild<QWidget*>(QString::fromLatin1(id));
        // Returns an empty string for a row that is not on the page. The `state` label inside a
        // row that exists is not checked for.
        return row ? row->findChild<QLabel*>(QStringLiteral("state"))->text() : QString();
    }
    static QCheckBox* switchOf(QWidget& page, const char* id) {
        // Unlike stateOf, this dereferences the row without a check, so the id must be on the
        // page.
        return page.findChild<QWidget*>(QString::fromLatin1(id))->findChild<QCheckBox*>();
    }
    // Pixels between the right edge of `left` and the left edge of `right`, on screen.
    static int gapBetween(const QWidget& left, const QWidget& right) {
        // Both points are mapped to screen coordinates so that widgets with different parents can
        // be compared. For example, if left ends at x 300 and right starts at 312, the gap is 12;
        // a negative result means the widgets overlap.
        return right.mapToGlobal(QPoint(0, 0)).x() - left.mapToGlobal(QPoint(left.width(), 0)).x();
    }
    static QString statusOf(QWidget& page) { return page.findChild<StatusLabel*>(QStringLiteral("status"))->plainText(); }
    // Every text the page and its confirmations show.
    QStringList textsShown(QWidget& page) const {
        QStringList texts;
        for (auto* label : page.findChildren<QLabel*>()) texts << label->text();
        for (auto* button : page.findChildren<QAbstractButton*>()) texts << button->text();
        // Confirmations are not widgets, so their recorded message, informative text and button
        // are added here, and the help steps likewise.
        for (const auto& c : asked) texts << QString::fromStdString(c.message + " " + c.informative + " " + c.button);
        for (const auto& step : tool->helpSteps()) texts << QString::fromStdString(step);
        return texts;
    }

    TestServices ts;
    FakePreferences prefs;
    std::vector<HandyViews::Confirmation> asked;
    bool answer = true;
    std::unique_ptr<HandySettingsTool> tool;
};

TEST_F(HandyTool, Members) {
    EXPECT_TRUE(tool->permissionUses().empty());
    EXPECT_FALSE(tool->isActive());
    // Neither a settings view nor an onboarding step exists for this tool.
    EXPECT_FALSE(tool->makeSettings());
    EXPECT_FALSE(tool->makeOnboardingStep());
    EXPECT_EQ(tool->helpSteps().size(), 4u);
    confine();
    EXPECT_EQ(tool->helpSteps().size(), 2u);
}

// The tool made over the program's store offers what this desktop keeps, and
// what the file manager does already; without a store, only the latter.
TEST_F(HandyTool, OffersWhatThisDesktopHas) {
    auto idsOf = [](HandySettingsTool& t) {
        std::vector<std::string> ids;
        for (const auto& s : t.applier().settings()) ids.push_back(s.id);
        return ids;
    };
    // This store keeps only the hidden-files key, so hiddenFiles is the only setting with writes
    // that survives. The three already-so settings need no store and appear in both tools.
    prefs.kept = [](const PreferenceKey& key) { return key.key == "AppleShowAllFiles"; };
    HandySettingsTool kept(ts.services, {.preferences = &prefs});
    EXPECT_EQ(idsOf(kept), (std::vector<std::string>{"extensions", "pathBar", "newWindowHome", "hiddenFiles"}));
    HandySettingsTool none(ts.services, {});
    // Without a store, only the settings that need no writes are offered, so nothing can be
    // staged.
    EXPECT_EQ(idsOf(none), (std::vector<std::string>{"extensions", "pathBar", "newWindowHome"}));
    EXPECT_FALSE(none.applier().hasChanges());
}

TEST_F(HandyTool, FirstUseStagesWhatIsOffAndSwitchesFollowTheApplier) {
    auto page = take<QWidget>(tool->makeMain());
    // Two changes are staged on first use, foldersFirst and listView. hiddenFiles is shown as off
    // but not staged, because it is the one setting that is not suggested.
    EXPECT_EQ(statusOf(*page), "2 changes ready to apply");
    EXPECT_EQ(stateOf(*page, "foldersFirst"), "Now: off, turns on when you apply");
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off");
    // A switch shows the staged value, not the current one: listView is off now but checked.
    EXPECT_TRUE(switchOf(*page, "listView")->isChecked());
    EXPECT_FALSE(switchOf(*page, "hiddenFiles")->isChecked());
    // Settings this desktop lacks get no row at all.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("statusBar")));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("zipToTrash")));
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->isDefault());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());

    // Flipping twice gives back the current state.
    switchOf(*page, "hiddenFiles")->click();
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off, turns on when you apply");
    switchOf(*page, "hiddenFiles")->click();
    EXPECT_EQ(stateOf(*page, "hiddenFiles"), "Now: off");
    switchOf(*page, "foldersFirst")->click();
    // Unstaging foldersFirst leaves one change.
    EXPECT_EQ(statusOf(*page), "1 change ready to apply");
    switchOf(*page, "listView")->click();
    // With nothing staged, the status falls back to counting what is on: the three already-so
    // settings out of six. Apply is disabled because there is nothing to apply.
    EXPECT_EQ(statusOf(*page), "3 of 6 on");
    EXPECT_FALSE(apply->isEnabled());
    // A separately made status view reads the same applier, so it shows the same count.
    auto status = take<StatusLabel>(tool->makeStatus());
    EXPECT_EQ(status->plainText(), "3 of 6 on");
}

// What the file manager and text fields do already shows on, cannot be
// switched, and writes nothing.
TEST_F(HandyTool, WhatIsAlreadySoIsOnAndFixed) {
    auto page = take<QWidget>(tool->makeMain());
    // homeEnd is not among the catalogue's ids, yet it shows the same fixed already-so row.
    for (const char* id : {"extensions", "pathBar", "newWindowHome", "homeEnd"}) {
        EXPECT_EQ(stateOf(*page, id), "Already so on this desktop") << id;
        QCheckBox* toggle = switchOf(*page, id);
        EXPECT_TRUE(toggle->isChecked()) << id;
        EXPECT_FALSE(toggle->isEnabled()) << id;
        // Clicking a disabled checkbox has no effect, so it stays checked.
        toggle->click();
        EXPECT_TRUE(toggle->isChecked()) << id;
    }
    EXPECT_EQ(tool->applier().staged().size(), 2u);
    page->findChild<QPushButton*>(QStringLiteral("apply"))->click();
    auto calls = prefs.calls;
    // Sorted because the order of writes is not under test. There is one set for listView, two for
    // foldersFirst's two writes, and one sync for each of the two domains touched.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"set com.apple.finder FXPreferredViewStyle", "set com.apple.finder _FXSortFoldersFirst",
                                        "set org.gtk.Settings.FileChooser sort-directories-first", "sync com.apple.finder",
                                        "sync org.gtk.Settings.FileChooser"}));
}

TEST_F(HandyTool, ApplyAndRestoreOnlyAfterConfirmingAndPromiseNoRestart) {
    auto page = take<QWidget>(tool->makeMain());
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    // The first click is refused: the question is asked and nothing is written.
    answer = false;
    apply->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Apply the settings?");
    EXPECT_TRUE(prefs.calls.empty());
    answer = true;
    apply->click();
    // After applying, foldersFirst and listView join the three already-so settings: five of six.
    EXPECT_EQ(statusOf(*page), "5 of 6 on");
    EXPECT_EQ(stateOf(*page, "foldersFirst"), "Now: on");
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());

    // Restore asks its own question (`answer` is still true) and removes the keys that were absent
    // before the Apply.
    page->findChild<QPushButton*>(QStringLiteral("restore"))->click();
    EXPECT_EQ(asked.back().message, "Back to your old settings?");
    EXPECT_EQ(statusOf(*page), "3 of 6 on");
    EXPECT_TRUE(prefs.values.empty());  // absent before, absent again

    // The file manager takes these settings while it runs: no text says it restarts or closes.
    for (const QString& text : textsShown(*page)) {
        EXPECT_FALSE(text.contains(QStringLiteral("restart"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("close"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Finder"))) << text.toStdString();
    }
}

TEST_F(HandyTool, OpenHidesThePanelFirst) {
    std::vector<std::string> posted;
    // The observers are kept in a and b for the whole test. The recorded order shows the hide is
    // posted before the open, whose object is the tool's id.
    auto a = ts.notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { posted.push_back("hide"); });
    auto b = ts.notifications.observe(ShellNotifications::pellomarOpenMain, [&](const std::any& object) {
        posted.push_back("open " + std::any_cast<std::string>(object));
    });
    auto button = take<QPushButton>(tool->makeControl());
    EXPECT_EQ(button->text(), "Open");
    button->click();
    EXPECT_EQ(posted, (std::vector<std::string>{"hide", "open handySettings"}));
}

// The snapshot in the settings' real file, written by the program's
// kept-changes timer, while another process holds the file's lock: Apply
// answers at once and says it waits, and applies once the snapshot is stored.
TEST_F(HandyTool, ApplyWaitsForTheOldSettingsToBeSavedWithoutHoldingUpTheProgram) {
    using namespace std::chrono;
    TempDir dir;
    const auto suite = dir / "org.pellomar.Kit.json";
    FileDefaults settings(suite);
    QtScheduler scheduler;
    // Changes to the settings file are written by this timer on the Qt scheduler, not inside the
    // click.
    KeptChangesWriter keptChanges(scheduler, {&settings});
    // These services replace the fake settings with the real file, so the applier's snapshot has
    // to pass through the file and its lock.
    AppServices services{scheduler, ts.clock, ts.notifications, settings, ts.sharedDefaults, &ts.hotKeys};
    auto applier = std::make_unique<SettingsApplier>(
        DesktopSettings::forThisDesktop(HandySetting::all("/home/ann", english), [](const PreferenceKey&) { return true; }),
        prefs, settings, scheduler);
    // Every question is answered yes, so only the lock holds the Apply back.
    HandySettingsTool handy(services, {}, std::move(applier), [](const HandyViews::Confirmation&) { return true; });
    const auto page = take<QWidget>(handy.makeMain());
    page->show();
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    ASSERT_EQ(statusOf(*page), "2 changes ready to apply");

    // Another process holds the file's lock, so the snapshot cannot be stored yet and Apply must
    // wait.
    SettingsLockHolder other(suite);
    ASSERT_TRUE(other.holding());
    const auto start = steady_clock::now();
    // Timed because Apply must not block the event loop on the lock; under 100 ms counts as
    // answering at once.
    QTest::mouseClick(apply, Qt::LeftButton);
    const auto held = duration_cast<milliseconds>(steady_clock::now() - start);
    std::printf("Apply clicked with the settings' lock held: the main loop held %lld ms\n", static_cast<long long>(held.count()));
    EXPECT_LT(held, milliseconds(100));
    EXPECT_EQ(statusOf(*page), "Waiting to save your old settings before applying");
    EXPECT_FALSE(apply->isEnabled());
    // At the width the main window gives the page, the long line stays clear of the button.
    page->resize(420, page->height());
    QApplication::processEvents();
    EXPECT_GE(gapBetween(*page->findChild<QWidget*>(QStringLiteral("status")), *apply), 8);
    EXPECT_TRUE(prefs.calls.empty());
    // A fresh reader of the file shows that no snapshot is stored while the lock is held.
    EXPECT_FALSE(FileDefaults(suite).contains(SettingsApplier::snapshotKey));

    ASSERT_TRUE(other.release());
    const auto freed = steady_clock::now();
    // Lets the event loop run for up to 1000 ms while the timer stores the snapshot and the Apply
    // follows.
    ASSERT_EVENTUALLY(statusOf(*page) == "5 of 6 on", 1000);
    std::printf("applied %lld ms after the lock freed\n",
                static_cast<long long>(duration_cast<milliseconds>(steady_clock::now() - freed).count()));
    const auto stored = FileDefaults(suite).data(SettingsApplier::snapshotKey);
    ASSERT_TRUE(stored);
    // The stored bytes decode to the applier's own snapshot, so the way back is what the file
    // holds.
    EXPECT_EQ(SettingsApplier::decode(std::string(stored->begin(), stored->end())), handy.applier().snapshot());
    auto* restore = page->findChild<QWidget*>(QStringLiteral("restoreSection"));
    EXPECT_FALSE(restore->isHidden());
    // Processes events so the restore section is laid out before its gap is measured.
    QApplication::processEvents();
    const auto labels = restore->findChildren<QLabel*>();
    const auto note =
        std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text().startsWith("Undo everything"); });
    ASSERT_NE(note, labels.end());
    EXPECT_GE(gapBetween(**note, *restore->findChild<QPushButton*>(QStringLiteral("restore"))), 8);
    // Two domains were synchronized, once each, so the Apply ran once.
    EXPECT_EQ(prefs.synchronized.size(), 2u);
}

// The settings' real file and its kept-changes timer, as the program has them.
struct HandyOverSettingsFile : HandyTool {
    HandyOverSettingsFile() {
        // The file sits in a subfolder that must exist before the file can be written.
        fs::create_directories(suite.parent_path());
        auto applier = std::make_unique<SettingsApplier>(
            DesktopSettings::forThisDesktop(HandySetting::all("/home/ann", english), [](const PreferenceKey&) { return true; }),
            prefs, settings, scheduler);
        handy = std::make_unique<HandySettingsTool>(services, HandySettingsServices{}, std::move(applier),
                                                    [](const HandyViews::Confirmation&) { return true; });
        page = take<QWidget>(handy->makeMain());
        page->show();
        apply = page->findChild<QPushButton*>(QStringLiteral("apply"));
    }
    ~HandyOverSettingsFile() override {
        // Releases the page, then the tool, before any member is destroyed. Neither can then
        // outlive the settings file, scheduler or fakes it refers to.
        page.reset();
        handy.reset();
    }
    std::optional<std::string> storedSnapshot() const {
        // A new FileDefaults reads the file from disk each time, so this sees what was actually
        // stored.
        const auto data = FileDefaults(suite).data(SettingsApplier::snapshotKey);
        return data ? std::optional(std::string(data->begin(), data->end())) : std::nullopt;
    }
    QLabel* notApplied() const { return page->findChild<QLabel*>(QStringLiteral("notApplied")); }

    TempDir dir;
    const fs::path suite = dir / "settings" / "org.pellomar.Kit.json";
    FileDefaults settings{suite};
    QtScheduler scheduler;
    KeptChangesWriter keptChanges{scheduler, {&settings}};
    AppServices services{scheduler, ts.clock, ts.notifications, settings, ts.sharedDefaults, &ts.hotKeys};
    std::unique_ptr<HandySettingsTool> handy;
    std::unique_ptr<QWidget> page;
    QPushButton* apply = nullptr;
};

// An Apply that stores no snapshot makes nothing, and the page says why until
// the next Apply: the settings file cannot be written, or another copy of the
// program stored its snapshot first (which is kept, and is the way back).
TEST_F(HandyOverSettingsFile, AnApplyThatMakesNothingSaysWhyOnThePage) {
    // The other copy's snapshot records the hidden-files key as absent.
    const std::string theirs = SettingsApplier::encode({{PreferenceKey{"com.apple.finder", "AppleShowAllFiles"}, std::nullopt}});

    // The settings file cannot be read or written.
    {
        // A folder at the file's path makes the file impossible to read or write, so storing the
        // snapshot fails without any wait.
        fs::create_directories(suite);  // a folder where the file should be
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(prefs.calls.empty());
        EXPECT_EQ(statusOf(*page), "2 changes ready to apply");
        ASSERT_FALSE(notApplied()->isHidden());
        EXPECT_TRUE(notApplied()->text().startsWith("Nothing was applied: your old settings could not be saved first"))
            << notApplied()->text().toStdString();
        // Apply stays enabled for another try, and the restore section stays hidden because no
        // snapshot exists.
        EXPECT_TRUE(apply->isEnabled());
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());
        // Removes the folder so the next block starts with no file.
        fs::remove(suite);
    }
    // Another copy stores its snapshot while this one waits for the lock.
    {
        // The other holder writes its own snapshot into the file while holding the lock. When this
        // copy gets the lock, it finds a snapshot already stored and keeps it.
        SettingsLockHolder other(suite, std::nullopt,
                                 SettingsLockHolder::Values{{SettingsApplier::snapshotKey,
                                                             DefaultsValue(DefaultsValue::Data(theirs.begin(), theirs.end()))}});
        ASSERT_TRUE(other.holding());
        QTest::mouseClick(apply, Qt::LeftButton);
        // Clicked again while the previous reason is still shown: a new Apply hides it.
        EXPECT_TRUE(notApplied()->isHidden()) << "the new Apply clears the last one's reason";
        EXPECT_EQ(statusOf(*page), "Waiting to save your old settings before applying");
        ASSERT_TRUE(other.release());
        // Polls for up to 2000 ms until the applier stops waiting.
        ASSERT_EVENTUALLY(!handy->applier().isWaiting(), 2000);
        EXPECT_TRUE(prefs.calls.empty());
        EXPECT_EQ(statusOf(*page), "2 changes ready to apply");
        ASSERT_FALSE(notApplied()->isHidden());
        EXPECT_TRUE(notApplied()->text().startsWith("Nothing was applied: another copy of Pellomar Kit saved your old settings"))
            << notApplied()->text().toStdString();
        // The restore section shows because a snapshot now exists, even though it is the other
        // copy's.
        EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("restoreSection"))->isHidden());
    }
    // Applied again, over the other copy's snapshot, which stays the way back.
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(statusOf(*page), "5 of 6 on");
    EXPECT_TRUE(notApplied()->isHidden());
    EXPECT_EQ(storedSnapshot(), theirs);
}

// The program quits while an Apply waits for its snapshot: the tools are
// stopped and the main loop ends, then the quit's last attempt stores the
// snapshot. The Apply is made within that attempt, so a crash after it loses
// nothing, and after a restart the page shows the settings on.
TEST_F(HandyOverSettingsFile, AnApplyWaitingAtQuitIsMadeOnceItsSnapshotIsStored) {
    SettingsLockHolder other(suite);
    ASSERT_TRUE(other.holding());
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(handy->applier().isWaiting());
    // Stops the tool and drops its page while the Apply is still waiting, as a quit does.
    handy->stop();
    page.reset();

    ASSERT_TRUE(other.release());
    // The quit's last attempt to write the file, allowed up to two seconds, is expected to return
    // an empty list. The waiting Apply runs inside this attempt.
    EXPECT_EQ(keptChanges.finish(std::chrono::seconds(2)), std::vector<std::string>{});
    EXPECT_TRUE(storedSnapshot());
    EXPECT_FALSE(handy->applier().isWaiting());
    EXPECT_EQ(prefs.synchronized.size(), 2u) << "applied by the time the quit's last write is done";
    // Destroying the tool must not apply a second time.
    handy.reset();
    EXPECT_EQ(prefs.synchronized.size(), 2u) << "applied once";

    // The next start finds the snapshot and the settings applied.
    SettingsApplier next(
        DesktopSettings::forThisDesktop(HandySetting::all("/home/ann", english), [](const PreferenceKey&) { return true; }),
        prefs, settings, scheduler);
    EXPECT_TRUE(next.hasSnapshot());
    EXPECT_TRUE(next.isOnNow("foldersFirst"));
    EXPECT_TRUE(next.staged().empty());
}

TEST_F(HandyTool, StoreEditionListsStepsAndCopiesCommands) {
    confine();
    // The confined build counts the settings it has steps for: six.
    EXPECT_EQ(take<StatusLabel>(tool->makeStatus())->plainText(), "6 settings, step by step");
    auto page = take<QWidget>(tool->makeMain());
    EXPECT_TRUE(page->findChildren<QCheckBox*>().isEmpty());
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("apply")));
    // The confined page has no switches and no Apply button, and homeEnd gets no row.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("homeEnd")));
    auto* hidden = page->findChild<QWidget*>(QStringLiteral("hiddenFiles"));
    auto* copy = hidden->findChild<QPushButton*>(QStringLiteral("copy"));
    // Copying puts the row's gsettings command on the clipboard and relabels that button.
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gsettings set org.gtk.gtk4.Settings.FileChooser show-hidden true");
    EXPECT_EQ(copy->text(), "Copied");
    auto* other = page->findChild<QWidget*>(QStringLiteral("foldersFirst"))->findChild<QPushButton*>(QStringLiteral("copy"));
    EXPECT_EQ(other->text(), "Copy command");
    // Copying from another row resets the first button's label, so only one button says Copied at
    // a time.
    other->click();
    EXPECT_EQ(copy->text(), "Copy command");
    // What the file manager does already shows its step only.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("pathBar"))->findChild<QPushButton*>(QStringLiteral("copy")));
}

}  // namespace
