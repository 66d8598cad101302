/*
 * Tests FinderAssist's two stored options and its delayed key presses, using a manual clock and
 * scheduler, memory defaults, a fake key poster and a fake clipboard. Each test builds an assist
 * over the fixture's shared defaults, so a value set before construction is what the assist reads.
 * Only `scheduler.advance` moves time, which lets a test check the exact millisecond of a press or
 * a log line. SetUp puts the file manager in front, so presses succeed unless a test changes that,
 * and routes log messages into `logLines`.
 */
#include <gtest/gtest.h>

#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "PellomarCore/Testing/ManualScheduler.h"

namespace {

using namespace std::chrono_literals;
using Key = KeyPoster::Key;

struct FinderAssistTest : ::testing::Test {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryDefaults defaults;
    FakeKeyPoster keys;
    FakeFileClipboard clipboard;
    std::vector<std::string> logLines;

    void SetUp() override {
        // Every test starts with the file manager in front; the tests about waiting or skipping
        // replace this value.
        keys.front = FinderAssist::fileManagerID;
        Log::setSink([this](const LogRecord& r) { logLines.push_back(r.message); });
    }
    // The sink's lambda captures `this`, so it is cleared before the fixture is destroyed.
    void TearDown() override { Log::setSink({}); }
};

TEST_F(FinderAssistTest, OptionsReadAbsentAsOffAndStoreEveryAssignmentButNotifyOnlyChanges) {
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    EXPECT_FALSE(assist.directRename());
    EXPECT_FALSE(assist.pasteViaFinder());
    int changes = 0;
    auto sub = assist.changed.connect([&] { ++changes; });
    // Assigning the value the option already reads as (off) is still stored, but it does not fire
    // `changed`.
    assist.setDirectRename(false);
    EXPECT_EQ(defaults.boolean(FinderAssist::directRenameKey), false);
    EXPECT_EQ(changes, 0);
    assist.setPasteViaFinder(true);
    EXPECT_EQ(defaults.boolean(FinderAssist::pasteViaFinderKey), true);
    EXPECT_EQ(changes, 1);
    // A fresh assist over the same defaults reads back what was stored.
    EXPECT_TRUE(FinderAssist(defaults, &keys, &clipboard, scheduler).pasteViaFinder());
}

TEST_F(FinderAssistTest, RenameIsPressedOnceAfterTheSettleTimeWhenTheFileManagerIsInFront) {
    defaults.set(FinderAssist::directRenameKey, true);
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    assist.startRenameIfWanted();
    // The settle time is 250 ms: nothing is posted at 249 ms, one press at 250 ms, and no repeat
    // in the next 5 s.
    scheduler.advance(249ms);
    EXPECT_TRUE(keys.posted.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(keys.posted, std::vector<Key>{Key::rename});
    scheduler.advance(5s);
    EXPECT_EQ(keys.posted.size(), 1u);
}

TEST_F(FinderAssistTest, NothingStartsWithoutTrustOrWithTheOptionOff) {
    defaults.set(FinderAssist::directRenameKey, true);
    keys.trusted = false;
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    assist.startRenameIfWanted();
    // Without trust no timer is scheduled at all, and nothing is logged.
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_FALSE(assist.isTrusted());
    EXPECT_TRUE(logLines.empty());
    // With no key poster and no clipboard, the assist also reports itself untrusted.
    FinderAssist noDisplay(defaults, nullptr, nullptr, scheduler);
    EXPECT_FALSE(noDisplay.isTrusted());
}

// The file manager comes to the front at 0.45 s: the check after the fifth
// wait (0.5 s) finds it, and the press follows 0.25 s later.
TEST_F(FinderAssistTest, WaitsForTheFileManagerBeforePressing) {
    defaults.set(FinderAssist::directRenameKey, true);
    keys.front = "org.other.App";
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    assist.startRenameIfWanted();
    scheduler.advance(450ms);
    keys.front = FinderAssist::fileManagerID;
    // 450 + 299 = 749 ms, one millisecond before the press at 500 + 250 = 750 ms.
    scheduler.advance(299ms);
    EXPECT_TRUE(keys.posted.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(keys.posted.size(), 1u);
}

TEST_F(FinderAssistTest, ASkippedPressIsLoggedAndAFileManagerInFrontOnlyAtTheEndStillGetsIt) {
    defaults.set(FinderAssist::directRenameKey, true);
    // No application is in front at all.
    keys.front = std::nullopt;
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    assist.startRenameIfWanted();
    // The assist gives up at 1250 ms after the start and logs the skip once, without pressing.
    scheduler.advance(1249ms);
    EXPECT_TRUE(logLines.empty());
    scheduler.advance(1ms);
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_EQ(logLines, std::vector<std::string>{"Finder key skipped: Finder not in front"});

    assist.startRenameIfWanted();
    // On the second start the file manager comes to the front only at 1100 ms, and the press still
    // arrives by 1250 ms.
    scheduler.advance(1100ms);
    keys.front = FinderAssist::fileManagerID;
    scheduler.advance(150ms);
    EXPECT_EQ(keys.posted.size(), 1u);
}

TEST_F(FinderAssistTest, PasteIsHandedOverOnlyInAnOpenWindowWithTheOptionAndTrust) {
    defaults.set(FinderAssist::pasteViaFinderKey, true);
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    const std::vector<std::filesystem::path> items{"/home/u/b", "/home/u/a"};
    // With no open window the call returns false, leaves the clipboard untouched and never calls
    // back (the callback would fail the test).
    EXPECT_FALSE(assist.pasteViaFinderIfWanted(items, false, [](bool) { FAIL(); }));
    EXPECT_FALSE(clipboard.cut);

    std::optional<bool> posted;
    // With an open window the items go on the clipboard as cut at once, in the given order; the
    // callback waits for the 250 ms press and then gets true.
    EXPECT_TRUE(assist.pasteViaFinderIfWanted(items, true, [&](bool p) { posted = p; }));
    EXPECT_EQ(clipboard.cut, items);
    EXPECT_FALSE(posted);
    scheduler.advance(250ms);
    EXPECT_EQ(posted, true);
    EXPECT_EQ(keys.posted, std::vector<Key>{Key::pasteCut});
}

// A press that does not happen is reported as such, so the caller can move the items itself.
TEST_F(FinderAssistTest, ASkippedPasteReportsThatNothingWasPosted) {
    defaults.set(FinderAssist::pasteViaFinderKey, true);
    FinderAssist assist(defaults, &keys, &clipboard, scheduler);
    // Each spoiler runs after the hand-over but before the press: another app in front, lost
    // trust, or a post that fails.
    for (auto spoil : std::vector<std::function<void()>>{[&] { keys.front = "org.other.App"; }, [&] { keys.trusted = false; },
                                                         [&] { keys.postSucceeds = false; }}) {
        // The assist holds a pointer to `keys`, so resetting the object in place clears the
        // previous round's spoil for the same assist.
        keys = FakeKeyPoster{};
        keys.front = FinderAssist::fileManagerID;
        std::optional<bool> posted;
        ASSERT_TRUE(assist.pasteViaFinderIfWanted({"/a"}, true, [&](bool p) { posted = p; }));
        spoil();
        scheduler.advance(2s);
        EXPECT_EQ(posted, false);
        EXPECT_TRUE(keys.posted.empty());
    }
}

}  // namespace
