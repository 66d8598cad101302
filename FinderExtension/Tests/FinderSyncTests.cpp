// FinderSync with fakes for every port: what the module harness cannot see
// from outside (the program started only after a send that worked, entries
// that must do nothing, the stored sign of life).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FinderExtension/Core/FinderSync.h"
#include "FinderExtension/Testing/FakeClipboard.h"
#include "FinderExtension/Testing/FakeProgramLauncher.h"
#include "FinderExtension/Testing/FakeUserAlert.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/LocalNotifier.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "TempDir.h"

namespace {

// Each test gets a fresh fixture. Members are built in declaration order, so every port `sync`
// refers to is declared above it.
class FinderSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each log message is collected so a test can compare the log exactly; TearDown clears the
        // sink so the lambda does not outlive `this`.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r.message); });
    }
    void TearDown() override { Log::setSink({}); }

    // The requests queued in the shared channel, read as of the manual clock's time.
    std::vector<FinderRequest> drain() { return RequestChannel::queue()->drain(clock.now()); }

    ScopedXdgHome home;
    LocalNotifier notifier;
    MemoryDefaults defaults;
    FakeClipboard clipboard;
    FakeProgramLauncher launcher;
    ManualClock clock;
    FakeUserAlert alert;
    FinderSync sync{{notifier, defaults, [] { return std::vector<FileKind>{}; }, clipboard, launcher, clock, alert}};
    std::vector<std::string> logged;
    const FinderSync::Target folder{"/home/ann/Projects", {}, true};
};

TEST_F(FinderSyncTest, TheProgramIsStartedOnlyAfterARequestWasQueued) {
    sync.openTerminal(folder);
    EXPECT_EQ(drain().size(), 1u);
    EXPECT_EQ(launcher.launches(), 1);
    EXPECT_EQ(notifier.posted(), std::vector<std::string>{RequestChannel::finderRequest});

    // No shared container: logged, nothing rung, the program left alone.
    std::filesystem::remove_all(home.path() / "data" / AppGroup::id());
    // A plain file where the shared container folder should be makes the next send fail.
    std::ofstream(home.path() / "data" / AppGroup::id()) << "not a folder";
    sync.openTerminal(folder);
    // The counts stay at the first send's values: the failed send neither launches nor posts.
    EXPECT_EQ(launcher.launches(), 1);
    EXPECT_EQ(notifier.posted().size(), 1u);
    EXPECT_EQ(logged, std::vector<std::string>{"Could not send request: shared data folder unavailable"});
}

TEST_F(FinderSyncTest, AnItemWhoseNameIsNotTextIsNamedToTheUserAndNothingIsSent) {
    const std::string good = "/home/ann/Projects/notes.txt";
    const std::string bad = "/home/ann/Projects/caf\xE9.txt";  // Latin-1, not UTF-8
    sync.cut({folder.folder, {good, bad}, false});
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(notifier.posted().empty());
    EXPECT_EQ(launcher.launches(), 0);
    // The alert names only the item that failed to decode, with its bad byte shown as the
    // replacement character; the valid name beside it is not reported.
    EXPECT_EQ(alert.items, std::vector<std::string>{"/home/ann/Projects/caf\uFFFD.txt"});

    // Other failures are only logged: they are not the user's to fix.
    std::filesystem::remove_all(home.path() / "data" / AppGroup::id());
    std::ofstream(home.path() / "data" / AppGroup::id()) << "not a folder";
    sync.cut({folder.folder, {good}, false});
    // The shared-folder failure adds nothing to the alert list, so it still holds the one item
    // from the first cut.
    EXPECT_EQ(alert.items.size(), 1u);
}

TEST_F(FinderSyncTest, AKindTagOutsideTheCatalogueDoesNothing) {
    // Tags just below zero and just past the end of FileKind::all() are both outside the
    // catalogue.
    for (int tag : {-1, static_cast<int>(FileKind::all().size())}) sync.newFile(tag, folder);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(notifier.posted().empty());
    EXPECT_EQ(launcher.launches(), 0);
}

TEST_F(FinderSyncTest, APingStoresTheTimeAndIsAnsweredWithAPong) {
    clock.advance(std::chrono::seconds(90));
    notifier.post(RequestChannel::ping);
    // The pong is posted on the same notifier right after the ping, so both appear in that order.
    EXPECT_EQ(notifier.posted(), (std::vector<std::string>{RequestChannel::ping, RequestChannel::pong}));
    const auto seen = defaults.date(RequestChannel::lastSeenKey);
    ASSERT_TRUE(seen.has_value());
    // The stored date equals the manual clock's time converted by FinderRequest::date.
    EXPECT_EQ(seen->secondsSinceReferenceDate, FinderRequest::date(clock.now()).count());
}

TEST_F(FinderSyncTest, CopyPathTakesTheItemsElseTheFolderElseNothing) {
    struct Case {
        FinderSync::Target target;
        std::optional<std::string> copied;
    };
    // Items are joined with newlines in order, with a space inside a path kept as is; a target
    // with no items gives its folder; a target without a folder copies nothing.
    for (const auto& c : {Case{{"/f", {"/f/a", "/f/b c", "/f/d"}, false}, "/f/a\n/f/b c\n/f/d"}, Case{{"/f", {}, true}, "/f"},
                          Case{{std::nullopt, {}, false}, std::nullopt}}) {
        // A fresh clipboard and FinderSync for each case, so one case's text cannot carry into the
        // next.
        FakeClipboard fresh;
        FinderSync copier{{notifier, defaults, [] { return std::vector<FileKind>{}; }, fresh, launcher, clock, alert}};
        copier.copyPath(c.target);
        EXPECT_EQ(fresh.text(), c.copied);
    }
    // No case starts the program.
    EXPECT_EQ(launcher.launches(), 0);
}

}  // namespace
