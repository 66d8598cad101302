/*
 * Tests FileMover's move, merge, free-name, plain-folder and leftover-sweep entry points against
 * real trees. Each tree is built by FileTree::make in a TempDir, and the results are compared as
 * MoveReport lists (moved, unchanged, missing, failed) plus a FileTree::snapshot. FaultySteps
 * wraps the real MoveSteps and answers EXDEV for every rename between non-hidden names, which
 * forces the copy path. It can also fail chosen renames, copies or removals with a set errno, and
 * its hooks run test code in the middle of a move. Tests needing append-only folders, user
 * extended attributes or a second writable file system skip when the host lacks them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <set>

#include "AppendOnlyFolder.h"
#include "FileTree.h"
#include "NewFileTool/Core/FileMover.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Tree = std::set<std::string>;

// Report paths relative to the test folder, for comparing with a case's table.
Lines relative(const std::vector<fs::path>& paths, const fs::path& root) {
    // The canonical form matters because reports may carry resolved paths while the TempDir path
    // can go through a link. Each path is made relative to whichever of the two spellings it
    // starts with.
    const fs::path real = fs::canonical(root);
    Lines out;
    for (const auto& p : paths) {
        // rfind with position 0 is a string-prefix test. It compares characters, not path
        // components.
        const auto& base = p.string().rfind(real.string(), 0) == 0 ? real : root;
        out.push_back(p.lexically_relative(base).string());
    }
    return out;
}

// One table row. before builds the tree, and sources and destination are relative to the test
// folder. merging picks merge over move. The four Lines are the expected report lists, compared in
// order. after is a set, so the final tree's order does not matter.
struct MoveCase {
    const char* name;
    Lines before;
    Lines sources;
    std::string destination;
    bool merging;
    Lines moved, unchanged, missing, failed;
    Tree after;
};

class FileMoverCases : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FileMoverCases, PlacesEveryItemAndReportsIt) {
    const auto& c = GetParam();
    TempDir dir;
    FileTree::make(dir.path(), c.before);
    std::vector<fs::path> sources;
    for (const auto& s : c.sources) sources.push_back(dir / s);
    // Both calls take the default steps, so renames here are real and never cross devices.
    const MoveReport report =
        c.merging ? FileMover::merge(sources, dir / c.destination) : FileMover::move(sources, dir / c.destination);
    EXPECT_EQ(relative(report.moved, dir.path()), c.moved);
    EXPECT_EQ(relative(report.unchanged, dir.path()), c.unchanged);
    EXPECT_EQ(relative(report.missing, dir.path()), c.missing);
    EXPECT_EQ(relative(report.failed, dir.path()), c.failed);
    // An emptied folder shows as "name/" in a snapshot, so "src/" in a row means the source folder
    // stays behind, empty.
    EXPECT_EQ(FileTree::snapshot(dir.path()), c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FileMoverCases,
    ::testing::Values(
        MoveCase{"pasteIntoTheSameFolderMovesNothing",
                 {"dst/a.txt=1", "dst/sub/b=2"}, {"dst/a.txt", "dst/sub"}, "dst", true,
                 {}, {"dst/a.txt", "dst/sub"}, {}, {},
                 {"dst/a.txt=1", "dst/sub/b=2"}},
        MoveCase{"folderIntoItselfOrItsSubfolderFails",
                 {"d/sub/x=1"}, {"d", "d/../d"}, "d/sub", false,
                 {}, {}, {}, {"d", "d/../d"},
                 {"d/sub/x=1"}},
        MoveCase{"folderOntoItselfFails",
                 {"d/x=1"}, {"d"}, "d", true,
                 {}, {}, {}, {"d"},
                 {"d/x=1"}},
        MoveCase{"missingItemsAndDanglingLinks",
                 {"dst/", "cut/ln->nowhere"}, {"gone.txt", "cut/ln"}, "dst", false,
                 {}, {}, {"gone.txt", "cut/ln"}, {},
                 {"dst/", "cut/ln->nowhere"}},
        MoveCase{"aLinkMovesWhatItPointsTo",
                 {"src/real.txt=x", "cut/ln->../src/real.txt", "dst/"}, {"cut/ln"}, "dst", false,
                 {"dst/real.txt"}, {}, {}, {},
                 {"src/", "cut/ln->../src/real.txt", "dst/real.txt=x"}},
        MoveCase{"takenNamesAreNumbered",
                 {"src/Report.pdf=new", "src/Notes=n", "src/archive.tar.gz=z", "src/.hidden=h", "dst/Report.pdf=a",
                  "dst/Report 2.pdf=b", "dst/Notes=o", "dst/archive.tar.gz=y", "dst/.hidden=g"},
                 {"src/Report.pdf", "src/Notes", "src/archive.tar.gz", "src/.hidden"}, "dst", false,
                 {"dst/Report 3.pdf", "dst/Notes 2", "dst/archive.tar 2.gz", "dst/.hidden 2"}, {}, {}, {},
                 {"src/", "dst/Report.pdf=a", "dst/Report 2.pdf=b", "dst/Report 3.pdf=new", "dst/Notes=o",
                  "dst/Notes 2=n", "dst/archive.tar.gz=y", "dst/archive.tar 2.gz=z", "dst/.hidden=g",
                  "dst/.hidden 2=h"}},
        MoveCase{"twoSourcesWithOneName",
                 {"a/n.txt=1", "b/n.txt=2", "dst/"}, {"a/n.txt", "b/n.txt"}, "dst", false,
                 {"dst/n.txt", "dst/n 2.txt"}, {}, {}, {},
                 {"a/", "b/", "dst/n.txt=1", "dst/n 2.txt=2"}},
        MoveCase{"plainPasteOfATakenFolderName",
                 {"src/Docs/a=1", "dst/Docs/b=2"}, {"src/Docs"}, "dst", false,
                 {"dst/Docs 2"}, {}, {}, {},
                 {"src/", "dst/Docs/b=2", "dst/Docs 2/a=1"}},
        MoveCase{"mergeLevelByLevel",
                 {"src/Docs/a.txt=src", "src/Docs/.DS_Store=ds", "src/Docs/inner/b.txt=b", "src/Docs/inner/deep/",
                  "src/Docs/new/c=c", "src/Docs/ln->a.txt", "dst/Docs/a.txt=dst", "dst/Docs/inner/old=o"},
                 {"src/Docs"}, "dst", true,
                 {"dst/Docs"}, {}, {}, {},
                 {"src/", "dst/Docs/a.txt=dst", "dst/Docs/a 2.txt=src", "dst/Docs/inner/b.txt=b",
                  "dst/Docs/inner/old=o", "dst/Docs/inner/deep/", "dst/Docs/new/c=c", "dst/Docs/ln->a.txt"}},
        MoveCase{"mergeBesideAFileOrALinkOfTheSameName",
                 {"src/Docs/x=1", "src/Pics/y=2", "dst/Docs=file", "elsewhere/", "dst/Pics->../elsewhere"},
                 {"src/Docs", "src/Pics"}, "dst", true,
                 {"dst/Docs 2", "dst/Pics 2"}, {}, {}, {},
                 {"src/", "elsewhere/", "dst/Docs=file", "dst/Docs 2/x=1", "dst/Pics->../elsewhere",
                  "dst/Pics 2/y=2"}},
        MoveCase{"mergeOfATakenFileNameNumbersIt",
                 {"src/a.txt=new", "dst/a.txt=old"}, {"src/a.txt"}, "dst", true,
                 {"dst/a 2.txt"}, {}, {}, {},
                 {"src/", "dst/a.txt=old", "dst/a 2.txt=new"}},
        MoveCase{"sourceBesideTheDestinationIsNotMergedIntoIt",
                 {"dst/Docs/a=1"}, {"dst/Docs"}, "dst", true,
                 {}, {"dst/Docs"}, {}, {},
                 {"dst/Docs/a=1"}}),
    caseName);
// clang-format on

TEST(FileMover, NoSourcesGiveAnEmptyReport) {
    // An empty source list yields a default report without the destination ever needing to exist.
    EXPECT_EQ(FileMover::move({}, "/nonexistent"), MoveReport{});
}

TEST(FileMover, RelativePathsNameNothing) {
    TempDir dir;
    FileTree::make(dir.path(), {"a.txt=1", "dst/"});
    const fs::path relativeSource = fs::path("a.txt");
    // Both would name real items if they were taken from the working folder.
    const fs::path saved = fs::current_path();
    // The working folder is switched so that both relative names would resolve if the mover
    // accepted them.
    fs::current_path(dir.path());
    const auto report = FileMover::move({relativeSource, dir / "a.txt"}, "dst");
    // It is restored before any expectation runs, so later tests see the original working folder.
    fs::current_path(saved);
    // The relative source is reported missing. The absolute one fails because its destination
    // "dst" is relative.
    EXPECT_EQ(report.missing, std::vector<fs::path>{relativeSource});
    EXPECT_EQ(report.failed, std::vector<fs::path>{dir / "a.txt"});
    // Nothing was moved by either.
    EXPECT_EQ(FileTree::snapshot(dir.path()), (Tree{"a.txt=1", "dst/"}));
}

TEST(FileMover, FreeURLNumbersUpTo9999ThenUsesAUUID) {
    TempDir dir;
    FileTree::make(dir.path(), {"Photos/", "Report.pdf="});
    // For a name with no extension, the number is appended after a space.
    EXPECT_EQ(FileMover::freePath("Photos", dir.path()), dir / "Photos 2");
    // The number goes before the extension: Report.pdf becomes Report 2.pdf.
    EXPECT_EQ(FileMover::freePath("Report.pdf", dir.path()), dir / "Report 2.pdf");
    // A free name comes back unchanged, joined to the folder.
    EXPECT_EQ(FileMover::freePath("Other.pdf", dir.path()), dir / "Other.pdf");
    // This takes numbers 2 through 9999, so every numbered name for Report.pdf is in use.
    for (int n = 2; n <= 9999; ++n) FileTree::make(dir.path(), {"Report " + std::to_string(n) + ".pdf="});
    const std::string name = FileMover::freePath("Report.pdf", dir.path()).filename().string();
    // "Report .pdf" is 11 characters, plus 36 for the identifier, giving 47.
    ASSERT_EQ(name.size(), std::string("Report .pdf").size() + 36);
    EXPECT_EQ(name.substr(0, 7), "Report ");
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    const std::string uuid = name.substr(7, 36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The expected layout is 8-4-4-4-12 uppercase hex digits, with dashes at 8, 13, 18 and 23.
        EXPECT_TRUE(dash ? uuid[i] == '-' : std::isxdigit(uuid[i]) && !std::islower(uuid[i])) << uuid;
    }
}

TEST(FileMover, PlainFoldersAreDirectoriesThatAreNoLinks) {
    TempDir dir;
    FileTree::make(dir.path(), {"d/", "f=1", "ln->d"});
    EXPECT_TRUE(FileMover::isPlainFolder(dir / "d"));
    EXPECT_FALSE(FileMover::isPlainFolder(dir / "f"));
    // A link to a folder is not plain, and a missing path is not plain either.
    EXPECT_FALSE(FileMover::isPlainFolder(dir / "ln"));
    EXPECT_FALSE(FileMover::isPlainFolder(dir / "missing"));
}

// The real steps, with single steps made to fail, and moves made to look like
// they cross file systems so the copying path runs in any test folder.
class FaultySteps : public MoveSteps {
public:
    // When true, every rename whose two names do not start with a dot fails with EXDEV. Only the
    // mover's hidden temporary names then reach a real rename.
    bool crossDevice = false;
    // Matched against the source's file name only.
    std::string refuseRenameOf;   // a rename from an item of this name fails
    // Zero never matches, because the count is at least 1 after incrementing.
    int failCopyAt = 0;           // the n-th file copy fails (1-based)
    bool refuseCommit = false;    // giving the checked copy its name fails
    bool refuseDetach = false;    // taking the source out of view fails
    std::string refuseRemovalOf;  // removing an item of this name fails
    // It is mutable because copyFile is const. It counts every call, including the failing one.
    mutable int copies = 0;
    // Called before and after every rename, as a stop at that moment would leave things.
    std::function<void()> atEachRename;
    // Called when the checked copy is about to get its name, with the copy's path.
    std::function<void(const fs::path&)> atCommit;

    // The checks run in a fixed order. First comes the refusal by name, then the faked device
    // crossing, then the commit hook, commit refusal and detach refusal. A hidden source marks the
    // step giving the checked copy its final name. A hidden target marks the step setting the
    // source aside.
    bool renameNoReplace(const fs::path& from, const fs::path& to) const override {
        const bool hiddenFrom = from.filename().string().front() == '.';
        const bool hiddenTo = to.filename().string().front() == '.';
        if (from.filename() == refuseRenameOf) return fail(EACCES);
        if (crossDevice && !hiddenFrom && !hiddenTo) return fail(EXDEV);
        // The hook runs before a refused commit returns, so it sees the copy in both outcomes.
        if (hiddenFrom && atCommit) atCommit(from);
        if (refuseCommit && hiddenFrom) return fail(EIO);
        if (refuseDetach && hiddenTo) return fail(EBUSY);
        // The hook runs on both sides of the real rename, catching the states just before and just
        // after it.
        if (atEachRename) atEachRename();
        const bool done = MoveSteps::renameNoReplace(from, to);
        if (atEachRename) atEachRename();
        return done;
    }
    bool copyFile(const fs::path& from, const fs::path& to) const override {
        // With failCopyAt 2, the first copy succeeds. The second writes a target containing "half"
        // and fails with ENOSPC, leaving a partial file for the mover to clean up.
        if (++copies == failCopyAt) {
            // Half a file, as when the disk fills up.
            FileTree::make(to.parent_path(), {to.filename().string() + "=half"});
            return fail(ENOSPC);
        }
        return MoveSteps::copyFile(from, to);
    }
    bool removeItem(const fs::path& path) const override {
        // The empty check keeps the default from matching anything.
        if (!refuseRemovalOf.empty() && path.filename() == refuseRemovalOf) return fail(EPERM);
        return MoveSteps::removeItem(path);
    }

private:
    // errno is set before returning false, so the caller can read a reason as it would after a
    // real failed system call.
    static bool fail(int error) {
        errno = error;
        return false;
    }
};

// dst/Docs exists, so the merge goes into it with real renames. Only the entry named "stuck" is
// refused.
TEST(FileMover, AMergeThatCannotMoveOneEntryKeepsTheRestAndReportsFailure) {
    TempDir dir;
    FileTree::make(dir.path(), {"src/Docs/a=1", "src/Docs/stuck=2", "src/Docs/sub/b=3", "dst/Docs/"});
    FaultySteps steps;
    steps.refuseRenameOf = "stuck";
    const auto report = FileMover::merge({dir / "src/Docs"}, dir / "dst", steps);
    // One refused entry puts the whole source in failed, and none of it in moved, even though its
    // other entries moved.
    EXPECT_EQ(relative(report.failed, dir.path()), Lines{"src/Docs"});
    EXPECT_TRUE(report.moved.empty());
    // The moved entries stay at the destination and are not put back. The stuck file stays in the
    // source.
    EXPECT_EQ(FileTree::snapshot(dir.path()), (Tree{"src/Docs/stuck=2", "dst/Docs/a=1", "dst/Docs/sub/b=3"}));
}

// The tree has three regular files, one empty folder and one relative link inside the source.
// dst/keep lets the tests show the destination's other content is left alone.
const Lines crossTree{"src/Album/one.jpg=1111", "src/Album/two.jpg=22",     "src/Album/sub/three=333",
                      "src/Album/sub/empty/",   "src/Album/cover->one.jpg", "dst/keep=k"};

TEST(FileMover, AcrossFileSystemsCopiesChecksAndRemovesTheSource) {
    TempDir dir;
    FileTree::make(dir.path(), crossTree);
    ::chmod((dir / "src/Album/two.jpg").c_str(), 0640);
    FaultySteps steps;
    steps.crossDevice = true;
    const auto report = FileMover::move({dir / "src/Album"}, dir / "dst", steps);
    EXPECT_EQ(relative(report.moved, dir.path()), Lines{"dst/Album"});
    EXPECT_EQ(FileTree::snapshot(dir.path()),
              (Tree{"src/", "dst/keep=k", "dst/Album/one.jpg=1111", "dst/Album/two.jpg=22", "dst/Album/sub/three=333",
                    "dst/Album/sub/empty/", "dst/Album/cover->one.jpg"}));
    EXPECT_EQ(fs::status(dir / "dst/Album/two.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// arrange sets one fault on the steps before the merge.
struct FaultCase {
    const char* name;
    void (*arrange)(FaultySteps&);
    bool moved;  // the item ends whole at the destination
    Tree after;
};

class FileMoverFaults : public ::testing::TestWithParam<FaultCase> {};

// This is the same set as crossTree: the source is whole and the destination has nothing extra.
const Tree untouched{"src/Album/one.jpg=1111", "src/Album/two.jpg=22",     "src/Album/sub/three=333",
                     "src/Album/sub/empty/",   "src/Album/cover->one.jpg", "dst/keep=k"};

TEST_P(FileMoverFaults, AFailurePartWayLosesNothing) {
    TempDir dir;
    FileTree::make(dir.path(), crossTree);
    FaultySteps steps;
    steps.crossDevice = true;
    GetParam().arrange(steps);
    // dst has no Album, so each merge here places the whole folder.
    const auto report = FileMover::merge({dir / "src/Album"}, dir / "dst", steps);
    if (GetParam().moved) {
        EXPECT_EQ(relative(report.moved, dir.path()), Lines{"dst/Album"});
    } else {
        // Every fault before the commit must report the source as failed and leave the tree as it
        // started.
        EXPECT_EQ(relative(report.failed, dir.path()), Lines{"src/Album"});
    }
    EXPECT_EQ(FileTree::snapshot(dir.path()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileMoverFaults,
    ::testing::Values(FaultCase{"copyFailsAtTheSecondFile", [](FaultySteps& s) { s.failCopyAt = 2; }, false, untouched},
                      FaultCase{"copyFailsAtTheLastFile", [](FaultySteps& s) { s.failCopyAt = 3; }, false, untouched},
                      FaultCase{"sourceCannotBeTakenAway", [](FaultySteps& s) { s.refuseDetach = true; }, false, untouched},
                      FaultCase{"copyCannotGetItsName", [](FaultySteps& s) { s.refuseCommit = true; }, false, untouched},
                      FaultCase{"sourceRemovalStopsHalfWay",
                                [](FaultySteps& s) { s.refuseRemovalOf = "sub"; },
                                true,
                                {"src/Album/sub/", "dst/keep=k", "dst/Album/one.jpg=1111", "dst/Album/two.jpg=22",
                                 "dst/Album/sub/three=333", "dst/Album/sub/empty/", "dst/Album/cover->one.jpg"}}),
    caseName);

TEST(FileMover, AnItemIsInSightAtEveryStepOfAMoveAcrossFileSystems) {
    TempDir dir;
    FileTree::make(dir.path(), crossTree);
    FaultySteps steps;
    steps.crossDevice = true;
    int outOfSight = 0;
    // outOfSight is counted at each moment either side of a rename where neither src/Album nor
    // dst/Album exists.
    steps.atEachRename = [&] {
        if (!fs::exists(dir / "src/Album") && !fs::exists(dir / "dst/Album")) ++outOfSight;
    };
    const auto report = FileMover::move({dir / "src/Album"}, dir / "dst", steps);
    EXPECT_EQ(relative(report.moved, dir.path()), Lines{"dst/Album"});
    EXPECT_EQ(outOfSight, 0) << "a stop at some step would have left the item in neither folder";
}

TEST(FileMover, LeftoversOfAStoppedMoveAreRemovedAndNothingElse) {
    TempDir dir;
    // A copy that never got its name (its source is still there), and a source
    // set aside after its copy got its name, with a read-only folder inside.
    FileTree::make(dir.path(), {"dst/.pellomar-moving-0123456789abcdef/half=h", "src/.pellomar-moved-89abcdef01234567/ro/x=1",
                                "src/.hidden=mine", "src/.pellomar-moving-notes.txt=n", "src/.pellomar-moved-0123456789abcdeX=x",
                                "dst/keep=k"});
    // Without write permission on ro, x cannot be deleted unless the sweep first makes the folder
    // writable.
    fs::permissions(dir / "src/.pellomar-moved-89abcdef01234567/ro", fs::perms::owner_read | fs::perms::owner_exec);
    // An age of zero lets leftovers of any age qualify.
    FileMover::removeLeftovers(dir / "dst", std::chrono::seconds(0));
    FileMover::removeLeftovers(dir / "src", std::chrono::seconds(0));
    EXPECT_EQ(FileTree::snapshot(dir.path()), (Tree{"src/.hidden=mine", "src/.pellomar-moving-notes.txt=n",
                                                    "src/.pellomar-moved-0123456789abcdeX=x", "dst/keep=k"}));
    // Recent ones may belong to a move under way, and stay.
    FileTree::make(dir.path(), {"dst/.pellomar-moving-0123456789abcdef/half=h"});
    // A move with default settings runs here, and the fresh leftover must still exist afterwards.
    FileMover::move({dir / "src/.hidden"}, dir / "dst");
    EXPECT_TRUE(fs::exists(dir / "dst/.pellomar-moving-0123456789abcdef/half"));
}

TEST(FileMover, AnotherPasteLeavesALongMoveItsCopyAndSweepsADeadOnesCopy) {
    TempDir dir;
    FileTree::make(dir.path(), {"src/Big/a=1", "src/Big/b=2", "dst/"});
    // A copy left by a process that has ended (its pid is reaped, so no
    // process of that id and start time is alive).
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The dead process's id goes into a copy name beside the destination.
    const std::string deadOnes = ".pellomar-moving-" + std::to_string(child) + "-1-0123456789abcdef";
    FileTree::make(dir.path(), {"dst/" + deadOnes + "/half=h"});

    FaultySteps steps;
    steps.crossDevice = true;
    bool sawOwnCopy = false;
    // A second paste sweeping the destination while the first one's copy is
    // still under way, however long that has taken (an age of zero).
    steps.atCommit = [&](const fs::path& copy) {
        // A sweep with age zero runs while this move's own hidden copy exists, so age alone cannot
        // protect it. The copy must survive, and the snapshot below shows the dead process's copy
        // gone.
        FileMover::removeLeftovers(copy.parent_path(), std::chrono::seconds(0));
        sawOwnCopy = fs::exists(copy);
    };
    const auto report = FileMover::move({dir / "src/Big"}, dir / "dst", steps);
    EXPECT_TRUE(sawOwnCopy) << "the live move's copy was swept as a leftover";
    EXPECT_EQ(relative(report.moved, dir.path()), Lines{"dst/Big"});
    EXPECT_EQ(FileTree::snapshot(dir / "dst"), (Tree{"Big/a=1", "Big/b=2"}));
}

TEST(FileMover, ItemsWithTheLongestNamesMoveAndNumber) {
    // The name is NAME_MAX bytes. For NAME_MAX 255 that is 251 a's plus ".txt", so adding " 2"
    // needs the stem cut by two bytes.
    const std::string longName = std::string(NAME_MAX - 4, 'a') + ".txt";
    // NAME_MAX-6 b's plus 2 bytes plus ".md" come to NAME_MAX-1. Adding " 2" is one byte too many,
    // and cutting a single byte would split the two-byte character.
    const std::string accented = std::string(NAME_MAX - 6, 'b') + "\xc3\xa9.md";  // ends in a two-byte character
    TempDir dir;
    FileTree::make(dir.path(),
                   {"src/" + longName + "=new", "dst/" + longName + "=old", "src/" + accented + "=e", "dst/" + accented + "=f"});
    FaultySteps steps;
    steps.crossDevice = true;
    const auto report = FileMover::move({dir / "src" / longName, dir / "src" / accented}, dir / "dst", steps);
    ASSERT_EQ(report.moved.size(), 2u) << "failed: " << report.failed.size();
    const std::string numbered = report.moved[0].filename().string();
    EXPECT_LE(numbered.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_EQ(numbered.substr(numbered.size() - 6), " 2.txt");
    const std::string second = report.moved[1].filename().string();
    EXPECT_LE(second.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_EQ(second.substr(second.size() - 5), " 2.md");
    // A byte of the form 10xxxxxx is a UTF-8 continuation byte. Finding one just before " 2.md"
    // would mean half a character was left.
    EXPECT_NE(static_cast<unsigned char>(second[second.size() - 6]) & 0xC0, 0x80u) << "a character was cut in two";
    // Both sources are gone, and src is not even listed as an empty folder.
    EXPECT_EQ(FileTree::snapshot(dir / "src"), Tree{});
}

TEST(FileMover, ASourceThatCannotBeEmptiedIsRefusedBeforeAnythingIsCopied) {
    TempDir dir;
    FileTree::make(dir.path(), crossTree);
    // Entries inside an append-only folder cannot be removed, so the source could never be emptied
    // after a copy.
    AppendOnlyFolder stuck(dir / "src/Album/sub");
    if (!stuck.active()) GTEST_SKIP() << "this file system or process cannot make folders append-only";
    FaultySteps steps;
    steps.crossDevice = true;
    const auto report = FileMover::move({dir / "src/Album"}, dir / "dst", steps);
    EXPECT_EQ(relative(report.failed, dir.path()), Lines{"src/Album"});
    // The refusal must come before any copying: no copies were made and the destination is
    // unchanged.
    EXPECT_EQ(steps.copies, 0);
    EXPECT_EQ(FileTree::snapshot(dir / "dst"), Tree{"keep=k"});
}

TEST(FileMover, CopiedFoldersStayWritableUntilTheCopyHasItsName) {
    TempDir dir;
    FileTree::make(dir.path(), crossTree);
    // This mode is 0550, a folder nobody may write to.
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(dir / "src/Album/sub", readOnly);
    // The first pass refuses the commit and the second lets it happen, each time on the same
    // unchanged source.
    for (const bool commit : {false, true}) {
        FaultySteps steps;
        steps.crossDevice = true;
        steps.refuseCommit = !commit;
        bool allWritable = true;
        // This checks the whole copy just before it gets its name. Links are skipped so that
        // nothing outside the copy is looked at.
        steps.atCommit = [&](const fs::path& copy) {
            for (const auto& e : fs::recursive_directory_iterator(copy))
                if (e.is_directory() && !e.is_symlink() && (e.status().permissions() & fs::perms::owner_write) == fs::perms::none)
                    allWritable = false;
        };
        const fs::path from = commit ? dir / "src/Album" : dir / "src/Album";
        const auto report = FileMover::move({from}, dir / "dst", steps);
        EXPECT_TRUE(allWritable);
        if (!commit) {
            // The refused copy is removed whole, read-only folders and all.
            EXPECT_EQ(FileTree::snapshot(dir / "dst"), Tree{"keep=k"});
        } else {
            ASSERT_EQ(relative(report.moved, dir.path()), Lines{"dst/Album"});
            // Once named, the copy gets the source folder's read-only mode back.
            EXPECT_EQ(fs::status(dir / "dst/Album/sub").permissions() & fs::perms::all, readOnly);
        }
    }
}

TEST(FileMover, AMoveKeepsHolesExtendedAttributesAndHardLinks) {
    TempDir dir;
    FileTree::make(dir.path(), {"src/Disk/image=head", "src/Disk/first=linked", "dst/"});
    // 64 MiB. "tail" written at this offset leaves a gap after "head" with no written data.
    constexpr off_t holeSize = off_t{64} << 20;
    {
        const int fd = ::open((dir / "src/Disk/image").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, holeSize), 4);
        ::close(fd);
    }
    fs::create_hard_link(dir / "src/Disk/first", dir / "src/Disk/second");
    const bool xattrs = ::setxattr((dir / "src/Disk/image").c_str(), "user.origin", "camera", 6, 0) == 0 &&
                        ::setxattr((dir / "src/Disk").c_str(), "user.origin", "folder", 6, 0) == 0;

    FaultySteps steps;
    steps.crossDevice = true;
    const auto report = FileMover::move({dir / "src/Disk"}, dir / "dst", steps);
    ASSERT_EQ(relative(report.moved, dir.path()), Lines{"dst/Disk"});

    struct stat image {};
    ASSERT_EQ(::stat((dir / "dst/Disk/image").c_str(), &image), 0);
    EXPECT_EQ(image.st_size, holeSize + 4);
    // 512-byte blocks under 1 MiB show the copy did not write the 64 MiB gap out as data.
    EXPECT_LT(image.st_blocks * 512, off_t{1} << 20) << "the hole was written out";
    struct stat first {
    }, second{};
    ASSERT_EQ(::stat((dir / "dst/Disk/first").c_str(), &first), 0);
    ASSERT_EQ(::stat((dir / "dst/Disk/second").c_str(), &second), 0);
    // Both names must share one inode with a link count of 2, not be two separate copies.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_nlink, 2u);
    // The skip comes after the size and link checks, so those still run where extended attributes
    // are unsupported.
    if (!xattrs) GTEST_SKIP() << "this file system keeps no user extended attributes";
    char value[16] = {};
    EXPECT_EQ(::getxattr((dir / "dst/Disk/image").c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value, 6), "camera");
    EXPECT_EQ(::getxattr((dir / "dst/Disk").c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value, 6), "folder");
}

// A second file system for real moves across devices: /dev/shm (tmpfs) when it
// is not the test folder's own file system.
std::optional<fs::path> otherFileSystem(const fs::path& than) {
    struct stat a {
    }, b{};
    if (::stat(than.c_str(), &a) != 0) return std::nullopt;
    // The first candidate wins if it is on a different device from the test folder and the process
    // may write there.
    for (const char* candidate : {"/dev/shm", "/run/user", "/run"}) {
        if (::stat(candidate, &b) == 0 && a.st_dev != b.st_dev && ::access(candidate, W_OK) == 0) return candidate;
    }
    return std::nullopt;
}

TEST(FileMover, MovesAndMergesAcrossRealFileSystems) {
    TempDir dir;
    const auto other = otherFileSystem(dir.path());
    if (!other) GTEST_SKIP() << "no second writable file system";
    // mkdtemp replaces the six X's in place, which is why the string is passed as writable data.
    std::string pattern = (*other / "pellomar-move-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path remote = pattern;
    // The destructor removes the remote folder even when an ASSERT returns early.
    struct Cleanup {
        fs::path p;
        ~Cleanup() { fs::remove_all(p); }
    } cleanup{remote};

    FileTree::make(dir.path(), crossTree);
    FileTree::make(remote, {"Album/old=o", "Album/sub/"});
    // Default steps are used here, so any device crossing is real.
    const auto merged = FileMover::merge({dir / "src/Album"}, remote);
    // The report holds the resolved path of the remote destination, so it is compared with its
    // canonical form.
    EXPECT_EQ(merged.moved, std::vector<fs::path>{fs::canonical(remote) / "Album"});
    EXPECT_EQ(FileTree::snapshot(remote), (Tree{"Album/old=o", "Album/one.jpg=1111", "Album/two.jpg=22", "Album/sub/three=333",
                                                "Album/sub/empty/", "Album/cover->one.jpg"}));
    EXPECT_EQ(FileTree::snapshot(dir.path()), (Tree{"src/", "dst/keep=k"}));

    const auto back = FileMover::move({remote / "Album"}, dir / "dst");
    EXPECT_EQ(relative(back.moved, dir.path()), Lines{"dst/Album"});
    EXPECT_EQ(FileTree::snapshot(remote), Tree{});
    // Seven entries: keep plus the six entries of Album, including old, which came back with the
    // folder.
    EXPECT_EQ(FileTree::snapshot(dir / "dst").size(), 7u);
}

}  // namespace
