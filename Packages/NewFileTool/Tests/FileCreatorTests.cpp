/*
 * Tests that FileCreator takes the first free "<base> <n>.<ext>" name, writes the template whole
 * or leaves nothing behind, and fails with the matching NewFileError. Tests that NewFileService
 * checks the kind, then the folder, then creates. Tests that a queued request yields its file
 * exactly once wherever a run is killed. Each test works in its own TempDir. The kill tests fork a
 * child that processes the queue through wrappers that SIGKILL it at a chosen step; the parent
 * then runs the queue again and checks the folder and the queue directory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/NewFileService.h"
#include "NewFileTool/Core/RequestQueue.h"
#include "NewFileTool/Testing/FileKinds.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a txt kind with fixed text as its template, so naming and writing are tested without
// bundled resources; its base name drives every expected name below.
FileKind kindWithContent(std::string content) {
    FileKind kind;
    kind.id = kind.fileExtension = "txt";
    kind.baseName = "New text document";
    kind.fileTemplate = FileKind::Template::fixed(std::move(content));
    return kind;
}

// Creates or truncates the file; write errors go unchecked, as this only sets up folders.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path) << content;
}
// A failed read yields "<unreadable>", which no expected content equals, so a missing file fails a
// comparison rather than reading as empty.
std::string readFile(const fs::path& path) {
    return FileSystem::readFile(path, 1 << 26).value_or("<unreadable>");
}

// Names of every entry directly in folder, dot-named temporaries included, which is what lets
// tests assert that nothing extra was left.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// Existing names ending in '/' are made as folders; the rest become files holding "old <name>".
struct FreeNameCase {
    const char* name;
    std::vector<std::string> existing;
    const char* expected;
};

class FileCreatorFreeName : public ::testing::TestWithParam<FreeNameCase> {};

TEST_P(FileCreatorFreeName, TakesTheFirstFreeNameAndLeavesExistingFilesAlone) {
    TempDir dir;
    std::set<std::string> expected;
    // Taken by value because the trailing '/' marker is popped before use.
    for (std::string name : GetParam().existing) {
        if (name.back() == '/') {
            name.pop_back();
            fs::create_directory(dir / name);
        } else {
            writeFile(dir / name, "old " + name);
        }
        expected.insert(name);
    }
    auto created = FileCreator::create(kindWithContent("fresh"), dir.path(), nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename().string(), GetParam().expected);
    EXPECT_EQ(readFile(*created), "fresh");
    // Each pre-existing file must keep its old content: a name judged taken is never overwritten.
    for (const auto& name : GetParam().existing) {
        if (name.back() != '/') {
            EXPECT_EQ(readFile(dir / name), "old " + name);
        }
    }
    expected.insert(GetParam().expected);
    EXPECT_EQ(names(dir.path()), expected);  // nothing else, no temporary left behind
}

// Traces: gapFirst has 1 and 5 taken, so 2 is the first free number. numbersFoundInOneScan has 1,
// 3, 2 and 10 taken, and the answer is 4, the lowest number not among them, whatever order they
// were written in.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileCreatorFreeName,
    ::testing::Values(FreeNameCase{"emptyFolder", {}, "New text document.txt"},
                      FreeNameCase{"twoTaken", {"New text document.txt", "New text document 2.txt"}, "New text document 3.txt"},
                      FreeNameCase{"gapFirst", {"New text document.txt", "New text document 5.txt"}, "New text document 2.txt"},
                      FreeNameCase{"otherExtensionDoesNotCount", {"New text document.md"}, "New text document.txt"},
                      FreeNameCase{"folderTakesTheName", {"New text document.txt/"}, "New text document 2.txt"},
                      // Only "<base> <n>.<ext>" written plainly counts as number n.
                      FreeNameCase{"lookAlikesDoNotCount",
                                   {"New text document.txt", "New text document 02.txt", "New text document  2.txt",
                                    "New text document 2.txt.bak", "New text document 2x.txt", "new text document 2.txt"},
                                   "New text document 2.txt"},
                      FreeNameCase{"numbersFoundInOneScan",
                                   {"New text document.txt", "New text document 3.txt", "New text document 2.txt",
                                    "New text document 10.txt"},
                                   "New text document 4.txt"}),
    caseName);

// The name is held by a dangling symlink into a sibling folder. Following it would create
// target.txt there, so the link itself must count as a taken name and the creator moves on to 2.
TEST(FileCreator, NeverWritesThroughALinkThatHoldsTheName) {
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere" / "target.txt", dir / "New text document.txt");
    auto created = FileCreator::create(kindWithContent("x"), dir.path(), nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), "New text document 2.txt");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "target.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "New text document.txt"));
}

// The base name plus numbers 2 to 9999 are taken, 9999 files in all. The unchanged count and the
// absent 10000 file show that the search ends at 9999 and writes nothing when no name is free.
TEST(FileCreator, FailsWhenAllNamesAreTakenWithoutWritingAnything) {
    TempDir dir;
    writeFile(dir / "New text document.txt", "");
    for (int n = 2; n <= 9999; ++n) writeFile(dir / ("New text document " + std::to_string(n) + ".txt"), "");
    auto created = FileCreator::create(kindWithContent("x"), dir.path(), nullptr);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), NewFileError::noFreeName) << "the alert says why";
    EXPECT_EQ(names(dir.path()).size(), 9999u);
    EXPECT_FALSE(fs::exists(dir / "New text document 10000.txt"));
}

TEST(FileCreator, AFailedWriteLeavesNothingBehind) {
    TempDir dir;
    // Let this process write files of at most 4 KiB: the write of a larger
    // template then fails half-way, as on a full disk.
    struct sigaction ignore = {};
    struct sigaction old = {};
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default; ignored, it makes
    // the write fail with EFBIG instead, an ordinary write error for the creator.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so restoring the saved limits afterwards stays within the
    // hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB of content against a 4 KiB limit stops the write partway. The limit and the handler
    // are restored before any assertion, so an early return cannot leave them set for later tests.
    auto created = FileCreator::create(kindWithContent(std::string(64 * 1024, 'x')), dir.path(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), NewFileError::couldNotWrite);
    // Neither a partial file nor a temporary may remain after the failure.
    EXPECT_TRUE(names(dir.path()).empty());
}

TEST(FileCreator, FailsOnTemplateErrorsAndUnwritableFolders) {
    TempDir dir;
    FileKind failing = kindWithContent("");
    // A generated template that itself fails: its error is passed through as the creator's result.
    failing.fileTemplate = FileKind::Template::generated(
        [](const ImageEncoder*) -> NewFileResult<std::string> { return NewFileError::couldNotWrite; });
    EXPECT_EQ(FileCreator::create(failing, dir.path(), nullptr).error(), NewFileError::couldNotWrite);
    // pages has no bundled template, and a missing folder cannot be written into; both also report
    // couldNotWrite.
    EXPECT_EQ(FileCreator::create(kindWithID("pages"), dir.path(), nullptr).error(), NewFileError::couldNotWrite);
    EXPECT_EQ(FileCreator::create(kindWithContent("x"), dir / "missing", nullptr).error(), NewFileError::couldNotWrite);
    EXPECT_TRUE(names(dir.path()).empty());

    if (::geteuid() != 0) {  // permissions do not hold back root
        // The folder becomes read-and-search only for its owner, so creating an entry fails. Full
        // owner rights come back afterwards so TempDir can remove it.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(FileCreator::create(kindWithContent("x"), dir.path(), nullptr).error(), NewFileError::couldNotWrite);
        fs::permissions(dir.path(), fs::perms::owner_all);
    }
}

// The bundled docx is copied byte for byte, under the kind's own base name.
TEST(FileCreator, WritesTheBundledTemplateAsItIs) {
    TempDir dir;
    auto created = FileCreator::create(kindWithID("docx"), dir.path(), nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), "New Word document.docx");
    EXPECT_EQ(readFile(*created), readFile(Bundle::module("NewFileTool").resource("Template/docx.docx")));
}

// A nullopt kind or folder stands for a request lacking that part; a nullopt error means a file
// must be created in folder.
struct ServiceCase {
    const char* name;
    std::optional<std::string> kind;
    std::optional<std::string> folder;  // relative to the test folder, unless absolute or empty
    std::optional<NewFileError> error;
};

class NewFileServiceHandle : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(NewFileServiceHandle, ChecksTheKindThenTheFolderThenCreates) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    writeFile(dir / "file.txt", "");
    fs::create_symlink(dir / "folder", dir / "link");
    std::optional<std::string> folder = GetParam().folder;
    // Plain relative names are anchored in the test folder. Nullopt, empty, absolute and "./"
    // paths pass through as they are, so the relative case reaches the service still relative.
    if (folder && !folder->empty() && folder->front() != '/' && folder->rfind("./", 0) != 0) {
        folder = (dir / *folder).string();
    }
    auto result = NewFileService::handle(GetParam().kind, folder, nullptr);
    if (GetParam().error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), *GetParam().error);
    } else {
        ASSERT_TRUE(result);
        EXPECT_TRUE(fs::is_regular_file(*result));
        // Success cases were made absolute above. For link, the expected parent is the link path
        // as given, not the folder it points to.
        EXPECT_EQ(result->parent_path(), fs::path(*folder));
    }
}

// unknownKindBeforeMissingFolder shows the kind is checked before the folder. relativeFolderPath
// shows relative paths are refused as notAFolder. key passes both checks and fails only at
// writing.
INSTANTIATE_TEST_SUITE_P(Cases, NewFileServiceHandle,
                         ::testing::Values(ServiceCase{"created", "txt", "folder", std::nullopt},
                                           ServiceCase{"throughALinkToAFolder", "md", "link", std::nullopt},
                                           ServiceCase{"notANewFileRequest", std::nullopt, "folder", NewFileError::unknownKind},
                                           ServiceCase{"unknownKindBeforeMissingFolder", "jpeg", "missing",
                                                       NewFileError::unknownKind},
                                           ServiceCase{"noFolderPath", "txt", std::nullopt, NewFileError::notAFolder},
                                           ServiceCase{"emptyFolderPath", "txt", "", NewFileError::notAFolder},
                                           ServiceCase{"relativeFolderPath", "txt", "./folder", NewFileError::notAFolder},
                                           ServiceCase{"missingFolder", "txt", "missing", NewFileError::notAFolder},
                                           ServiceCase{"aFile", "txt", "file.txt", NewFileError::notAFolder},
                                           ServiceCase{"iWorkKindCannotBeWritten", "key", "folder", NewFileError::couldNotWrite}),
                         caseName);

TEST(NewFileService, TakesTheKindAndFolderOfAQueuedRequest) {
    TempDir dir;
    // The NewFile action carries the kind id, and the second field holds the folder.
    FinderRequest newFile{FinderRequest::NewFile{"docx"}, dir.path().string(), {}};
    auto created = NewFileService::handle(newFile, nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), "New Word document.docx");

    // A Cut request is not a new-file request, so it is refused as unknownKind.
    FinderRequest cut{FinderRequest::Cut{{dir.path().string()}}, dir.path().string(), {}};
    auto refused = NewFileService::handle(cut, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), NewFileError::unknownKind);
}

// Where the run that makes a request's file is killed: with the request
// claimed, the file written but not noted, noted but not named, named with the
// request still queued, the request gone but not its journal; or not at all.
enum class KilledAt { claimed, written, noted, named, requestGone, never };

// SIGKILL cannot be caught, so no cleanup or destructor runs, as in a crash; _exit only keeps the
// noreturn promise should kill return.
[[noreturn]] void killed() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

// The queue's journal, killing the process at its step.
class KillingJournal final : public RequestJournal {
public:
    // Holds the queue's journal by reference and forwards each call. It kills on reading entry()
    // at claimed, before note() at written, and after note() returns at noted, whatever note
    // returned.
    KillingJournal(RequestJournal& journal, KilledAt at) : journal_(journal), at_(at) {}
    const std::string& requestID() const override { return journal_.requestID(); }
    std::optional<std::string> entry() const override {
        if (at_ == KilledAt::claimed) killed();
        return journal_.entry();
    }
    bool note(const std::string& entry) override {
        if (at_ == KilledAt::written) killed();
        const bool noted = journal_.note(entry);
        if (at_ == KilledAt::noted) killed();
        return noted;
    }
    // forget is no kill point; the requestGone step is reached through the queue's unlink hook
    // instead.
    void forget() override { journal_.forget(); }

private:
    // Must outlive this wrapper; both live inside the same take callback.
    RequestJournal& journal_;
    KilledAt at_;
};

// The one hidden file in `folder`.
fs::path hiddenFile(const fs::path& folder) {
    // Returns the first dot-named entry in name order, or an empty path when there is none.
    for (const auto& name : names(folder))
        if (name.front() == '.') return folder / name;
    return {};
}

struct KillCase {
    const char* name;
    KilledAt at;
    // What happens to the folder between the kill and the next start.
    void (*meanwhile)(const fs::path& folder);
    std::set<std::string> files;  // the folder's files after the next start
    const char* shown;            // the file the next start shows; "" for none
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

class NewFileAcrossAKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(NewFileAcrossAKill, MakesTheFileOnceWhereverTheKillFalls) {
    const auto& c = GetParam();
    // A fixed time point, so the request's date and both pending() calls do not depend on the real
    // clock.
    const Clock::TimePoint now{std::chrono::seconds{1'800'000'000}};
    TempDir dir;
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    // The queue lives beside the target folder, not in it, so names(folder) sees only what the
    // creator made.
    const RequestQueue queue{dir / "queue"};
    ASSERT_FALSE(queue.submit({FinderRequest::NewFile{"docx"}, folder.string(), FinderRequest::date(now)}));

    // The child makes one full processing pass that dies at the case's step; the parent then plays
    // the next start on the same queue directory.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const KilledAt at = c.at;
        // A second queue on the same directory with an unlink hook. At named it kills before
        // removing a request file; at requestGone it kills before removing any other file, the
        // journal.
        const RequestQueue dying{queue.directory(), [at](int fd, const char* name) {
                                     if (at == (RequestQueue::isRequestFileName(name) ? KilledAt::named : KilledAt::requestGone))
                                         killed();
                                     // Otherwise the entry is removed as usual, and the hook
                                     // reports whether that worked.
                                     return ::unlinkat(fd, name, 0) == 0;
                                 }};
        for (const auto& request : dying.pending(now)) {
            dying.take(request, [&](RequestJournal& journal) {
                KillingJournal killing(journal, at);
                // Handled through the killing wrapper so the journal steps can be cut as well as
                // the unlinks.
                NewFileService::handle(request.request, nullptr, killing);
            });
        }
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A never case must exit normally and every other case must die by a signal, proving its step
    // was actually reached.
    ASSERT_EQ(WIFSIGNALED(status), c.at != KilledAt::never) << "the run did not reach its step";
    // Simulates the user or another program touching the folder while nothing is running.
    if (c.meanwhile) c.meanwhile(folder);

    // The next start.
    std::vector<std::string> shown;
    // An hour later the parent takes whatever is still pending with the plain journal. A handle
    // result that is empty means nothing to show, so shown lists only what would be reported.
    for (const auto& request : queue.pending(now + std::chrono::hours(1))) {
        queue.take(request, [&](RequestJournal& journal) {
            const auto made = NewFileService::handle(request.request, nullptr, journal);
            // An inner error is recorded as "an error", which no expected name matches, so a
            // failed resume fails the test.
            if (made) shown.push_back(*made ? (*made)->filename().string() : "an error");
        });
    }
    // An empty shown string means the next start must report nothing.
    EXPECT_EQ(shown, c.shown[0] ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    EXPECT_EQ(names(folder), c.files) << "one file, whole, and nothing hidden left";
    if (c.shown[0]) {
        // The shown file must hold the whole template, not, as in halfWritten, a temporary
        // truncated to 100 bytes.
        EXPECT_EQ(readFile(folder / c.shown), readFile(Bundle::module("NewFileTool").resource("Template/docx.docx")));
    }
    // Both the request file and its journal must be gone after the next start.
    EXPECT_TRUE(names(queue.directory()).empty()) << "no request and no journal left";
}

// The folder's expected contents in most cases: one docx under its first name.
const std::set<std::string> madeOnce = {"New Word document.docx"};

// notedAndTheNameTaken: the name is held by another file at restart, so the request's file goes to
// "New Word document 2.docx" and the other file stays. namedThenRenamed expects Plan.docx to be
// shown, the name the user gave it. requestGone and never show nothing, as the first run already
// finished.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewFileAcrossAKill,
    ::testing::Values(
        KillCase{"claimed", KilledAt::claimed, nullptr, madeOnce, "New Word document.docx"},
        // Cut short while writing: the half-written file is no file of the user's.
        KillCase{"halfWritten", KilledAt::written, [](const fs::path& f) { fs::resize_file(hiddenFile(f), 100); }, madeOnce,
                 "New Word document.docx"},
        KillCase{"noted", KilledAt::noted, nullptr, madeOnce, "New Word document.docx"},
        // Another program took the name meanwhile: the request still gets its file.
        KillCase{"notedAndTheNameTaken",
                 KilledAt::noted,
                 [](const fs::path& f) { writeFile(f / "New Word document.docx", "theirs"); },
                 {"New Word document.docx", "New Word document 2.docx"},
                 "New Word document 2.docx"},
        // Where renaming is a link and an unlink, cut short between the two.
        KillCase{"notedAndLinked", KilledAt::noted,
                 [](const fs::path& f) { fs::create_hard_link(hiddenFile(f), f / "New Word document.docx"); }, madeOnce,
                 "New Word document.docx"},
        KillCase{"named", KilledAt::named, nullptr, madeOnce, "New Word document.docx"},
        // The user renamed or removed the file meanwhile: it was made all the same.
        KillCase{"namedThenRenamed",
                 KilledAt::named,
                 [](const fs::path& f) { fs::rename(f / "New Word document.docx", f / "Plan.docx"); },
                 {"Plan.docx"},
                 "Plan.docx"},
        KillCase{
            "namedThenRemoved", KilledAt::named, [](const fs::path& f) { fs::remove(f / "New Word document.docx"); }, {}, ""},
        KillCase{"requestGone", KilledAt::requestGone, nullptr, madeOnce, ""},
        KillCase{"never", KilledAt::never, nullptr, madeOnce, ""}),
    caseName);

}  // namespace
