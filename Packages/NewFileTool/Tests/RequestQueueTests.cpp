#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "AppendOnlyFolder.h"
#include "ChildProcess.h"
#include "NewFileTool/Core/RequestQueue.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// A clock reading and the request time it stands for.
const Clock::TimePoint now = Clock::TimePoint{std::chrono::seconds{1'800'000'000}};
FinderRequest::Date secondsBefore(double s) {
    return FinderRequest::date(now) - FinderRequest::Date{s};
}

FinderRequest newFile(const std::string& kind, FinderRequest::Date when) {
    return FinderRequest{FinderRequest::NewFile{kind}, "/home/ann", when};
}

std::vector<std::string> kinds(const std::vector<FinderRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(std::get<FinderRequest::NewFile>(r.action).kindID);
    return out;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string requestText(const FinderRequest& r) {
    return std::get<std::string>(FinderRequest::encode(r));
}

const std::string uuidA = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidB = "1A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidC = "2A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidD = "3A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidE = "4A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidF = "5A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
const std::string uuidG = "6a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const std::string uuidH = "7A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";

// The lines logged while it lives.
struct LogLines {
    std::vector<LogRecord> lines;
    LogLines() {
        Log::setSink([this](const LogRecord& r) { lines.push_back(r); });
    }
    ~LogLines() { Log::setSink({}); }
    // How many error lines name `text`.
    std::size_t errorsNaming(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(), [&](const LogRecord& r) {
            return r.level == LogRecord::Level::error && r.message.find(text) != std::string::npos;
        });
    }
};
}  // namespace

TEST(RequestQueue, SubmitCreatesTheFolderAndWritesOneFileNamedByAnUpperCaseUUID) {
    TempDir dir;
    const RequestQueue queue{dir / "a/b/FinderRequests"};
    const auto request = newFile("docx", secondsBefore(1));
    ASSERT_FALSE(queue.submit(request));
    const auto names = entries(queue.directory());
    ASSERT_EQ(names.size(), 1u);  // no temporary file left behind
    const std::string name = *names.begin();
    EXPECT_TRUE(RequestQueue::isRequestFileName(name)) << name;
    for (char c : name.substr(0, 36)) EXPECT_FALSE(c >= 'a' && c <= 'f') << name;
    EXPECT_EQ(name[14], '4') << "a random (version 4) UUID";
    struct stat st {};
    ASSERT_EQ(::stat((queue.directory() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(queue.drain(now), std::vector<FinderRequest>{request});
    EXPECT_TRUE(entries(queue.directory()).empty());
}

TEST(RequestQueue, SubmitReportsTheStepThatFailed) {
    TempDir dir;
    writeText(dir / "file", "x");
    auto error = RequestQueue{dir / "file/FinderRequests"}.submit(newFile("txt", secondsBefore(0)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step, RequestQueue::SubmitError::Step::createFolder);
    EXPECT_EQ(error->code, std::errc::not_a_directory);

    const RequestQueue queue{dir / "q"};
    error = queue.submit(FinderRequest{FinderRequest::OpenTerminal{}, "not/absolute", secondsBefore(0)});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step, RequestQueue::SubmitError::Step::encode);
    // A cut too large for a request file is refused rather than queued to be dropped.
    error = queue.submit(FinderRequest{FinderRequest::Cut{std::vector<std::string>(400, "/" + std::string(3000, 'x'))},
                                       std::nullopt, secondsBefore(0)});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step, RequestQueue::SubmitError::Step::encode);
    EXPECT_TRUE(entries(queue.directory()).empty());
}

TEST(RequestQueue, DrainingAMissingFolderGivesNothingAndCreatesNothing) {
    TempDir dir;
    EXPECT_TRUE(RequestQueue{dir / "missing"}.drain(now).empty());
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(RequestQueue, DrainKeepsRequestsAtMostAMinuteOldAndDeletesEveryRequestFile) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    struct Case {
        const char* kind;
        double age;
        bool kept;
    };
    const Case cases[] = {
        {"exactly60", 60, true}, {"over60", 60.001, false}, {"old", 3600, false}, {"future", -10, true}, {"fresh", 0, true}};
    for (const auto& c : cases) ASSERT_FALSE(queue.submit(newFile(c.kind, secondsBefore(c.age))));
    std::set<std::string> expected;
    for (const auto& c : cases)
        if (c.kept) expected.insert(c.kind);
    const auto drained = kinds(queue.drain(now));
    EXPECT_EQ(std::set<std::string>(drained.begin(), drained.end()), expected);
    EXPECT_EQ(drained.size(), expected.size());
    EXPECT_TRUE(entries(dir.path()).empty());
    EXPECT_TRUE(queue.drain(now).empty()) << "each request is handed out once";

    // Time comes from the program's clock.
    ManualClock clock(now);
    ASSERT_FALSE(queue.submit(newFile("later", FinderRequest::date(clock.now()))));
    clock.advance(60001ms);
    EXPECT_TRUE(queue.drain(clock).empty());
}

// A reading marks what it read: a request read once is kept by every later
// reading whatever its age, one never read is dropped once older than a minute
// and counted. The mark leaves the file as every drain identifies it.
TEST(RequestQueue, ARequestLeftBehindIsDroppedAndCountedButOneReadBeforeIsKeptWhateverItsAge) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    ASSERT_FALSE(queue.submit(newFile("read", secondsBefore(120))));
    std::size_t leftBehind = 0;
    const auto first = queue.pending(now - 119s, nullptr, &leftBehind);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(leftBehind, 0u);
    ASSERT_FALSE(queue.submit(newFile("stale", secondsBefore(61))));
    ASSERT_FALSE(queue.submit(newFile("fresh", secondsBefore(1))));
    const auto readFile = dir / first[0].fileName;
    struct stat st {};
    ASSERT_EQ(::stat(readFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);

    const auto second = queue.pending(now, nullptr, &leftBehind);
    std::vector<std::string> kept;
    for (const auto& p : second) kept.push_back(std::get<FinderRequest::NewFile>(p.request.action).kindID);
    EXPECT_EQ(kept, (std::vector<std::string>{"read", "fresh"}));
    EXPECT_EQ(leftBehind, 1u);
    EXPECT_EQ(entries(dir.path()).size(), 2u) << "the stale request is deleted";
    EXPECT_EQ(second[0].file, first[0].file) << "the same file to every drain";
    EXPECT_TRUE(queue.pending(now + 1h).size() == 2u) << "both are read now";

    // A request whose work cannot be done yet stays queued, and unclaimed.
    EXPECT_EQ(queue.attempt(second[0], [] { return false; }), RequestQueue::Attempt::notYet);
    EXPECT_TRUE(fs::exists(readFile));
    EXPECT_TRUE(queue.take(second[0], [] {}));
    EXPECT_EQ(kinds(queue.drain(now + 1h)), std::vector<std::string>{"fresh"});
}

// The owner's write bit tells a request no drain has read from one read before,
// so a request file is born writable by its owner whatever the umask; and the
// queue folder, made by the first request, can hold the requests.
TEST(RequestQueue, ARequestWrittenUnderAStrictUmaskIsStillUnread) {
    TempDir dir;
    const RequestQueue queue{dir / "cache" / "FinderRequests"};
    const mode_t saved = ::umask(0277);
    const auto staleError = queue.submit(newFile("stale", secondsBefore(120)));
    const auto freshError = queue.submit(newFile("fresh", secondsBefore(0)));
    ::umask(saved);
    ASSERT_FALSE(staleError) << staleError->description;
    ASSERT_FALSE(freshError) << freshError->description;
    struct stat st {};
    ASSERT_EQ(::stat(queue.directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto names = entries(queue.directory());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        ASSERT_EQ(::stat((queue.directory() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    std::size_t leftBehind = 0;
    const auto pending = queue.pending(now, nullptr, &leftBehind);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(std::get<FinderRequest::NewFile>(pending[0].request.action).kindID, "fresh");
    EXPECT_EQ(leftBehind, 1u) << "never read, and older than a minute";
}

// A request's journal stays with it while it is queued, is handed to each
// attempt, and goes after it; one whose request is gone goes at the next reading.
TEST(RequestQueue, AJournalStaysWithItsRequestAndGoesAfterIt) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    writeText(dir / (uuidA + ".json"), requestText(newFile("noted", secondsBefore(1))));
    // Left by runs killed after deleting their requests: a journal, and one half-written.
    writeText(dir / (uuidB + ".journal"), "made 1 2");
    writeText(dir / ("." + uuidC + ".journal.tmp-0123456789abcdef"), "ma");
    // Left by a run killed while writing the queued request's journal.
    const std::string halfWritten = "." + uuidA + ".journal.tmp-fedcba9876543210";
    writeText(dir / halfWritten, "fir");

    auto pending = queue.pending(now);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{uuidA + ".json", halfWritten}));
    const auto attempt = queue.attempt(pending[0], [](RequestJournal& journal) {
        EXPECT_EQ(journal.requestID(), uuidA);
        EXPECT_FALSE(journal.entry());
        EXPECT_TRUE(journal.note("first"));
        return false;
    });
    EXPECT_EQ(attempt, RequestQueue::Attempt::notYet);
    // Still queued with its note, which no reading takes for a request.
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{uuidA + ".json", uuidA + ".journal"}));
    pending = queue.pending(now);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(queue.take(pending[0], [](RequestJournal& journal) {
        EXPECT_EQ(journal.entry(), "first");
        EXPECT_TRUE(journal.note("second"));
        EXPECT_EQ(journal.entry(), "second");
    }));
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(RequestQueue, DrainReturnsOldestFirstAndKeepsTheListingOrderForEqualTimes) {
    TempDir dir;
    writeText(dir / (uuidA + ".json"), requestText(newFile("three-a", secondsBefore(3))));
    writeText(dir / (uuidB + ".json"), requestText(newFile("five", secondsBefore(5))));
    writeText(dir / (uuidC + ".json"), requestText(newFile("three-b", secondsBefore(3))));
    // The order in which the folder lists its entries decides between equal times.
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const auto kind = std::get<FinderRequest::NewFile>(std::get<FinderRequest>(FinderRequest::decode([&] {
                                                               std::ifstream in(e.path());
                                                               return std::string(std::istreambuf_iterator<char>(in), {});
                                                           }()))
                                                               .action)
                              .kindID;
        if (kind != "five") listed.push_back(kind);
    }
    EXPECT_EQ(kinds(RequestQueue{dir.path()}.drain(now)), (std::vector<std::string>{"five", listed[0], listed[1]}));
}

TEST(RequestQueue, HostileEntriesAreDroppedWithoutHarmOrLeftAlone) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path q = dir / "FinderRequests";
    fs::create_directory(q);
    const std::string valid = requestText(newFile("valid", secondsBefore(1)));

    // A link to a valid request elsewhere: the link goes, its target stays and is not read.
    writeText(elsewhere / "target.json", valid);
    fs::create_symlink(elsewhere / "target.json", q / (uuidA + ".json"));
    // A FIFO would block a reader that opens it without O_NONBLOCK.
    ASSERT_EQ(::mkfifo((q / (uuidB + ".json")).c_str(), 0600), 0);
    // A huge (sparse) file is not read.
    {
        const int fd = ::open((q / (uuidC + ".json")).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
        ::close(fd);
    }
    writeText(q / (uuidD + ".json"), "this is not JSON");
    writeText(q / (uuidE + ".json"), R"({"action":{"openTerminal":{}},"folderPath":"home/ann","submittedAt":)" +
                                         std::to_string(secondsBefore(1).count()) + "}");
    // A folder under a request's name is left alone, contents and all.
    fs::create_directories(q / (uuidF + ".json") / "inside");
    // Names that are not request files are neither read nor deleted.
    const std::vector<std::string> foreign = {
        "notes.txt", "request.json", uuidA + ".JSON", uuidA + ".json.tmp", "." + uuidA + ".json.tmp-0123456789abcdef", uuidA};
    for (const auto& name : foreign) writeText(q / name, valid);
    // The one real request, named in lower case.
    writeText(q / (uuidG + ".json"), valid);
    // A request cut short.
    writeText(q / (uuidH + ".json"), valid.substr(0, valid.size() / 2));

    LogLines log;
    EXPECT_EQ(kinds(RequestQueue{q}.drain(now)), std::vector<std::string>{"valid"});
    // Each file dropped is said once, by name; the request carried out and the others are not.
    for (const auto& dropped : {uuidA, uuidB, uuidC, uuidD, uuidE, uuidH})
        EXPECT_EQ(log.errorsNaming(dropped + ".json"), 1u) << dropped;
    EXPECT_EQ(log.lines.size(), 6u);

    std::set<std::string> left(foreign.begin(), foreign.end());
    left.insert(uuidF + ".json");
    EXPECT_EQ(entries(q), left);
    EXPECT_TRUE(fs::exists(q / (uuidF + ".json") / "inside"));
    EXPECT_TRUE(fs::exists(elsewhere / "target.json"));
}

TEST(RequestQueue, AQueueFolderThatIsALinkIsNotDrained) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeText(dir / "real" / (uuidA + ".json"), requestText(newFile("valid", secondsBefore(1))));
    fs::create_directory_symlink(dir / "real", dir / "FinderRequests");
    EXPECT_TRUE(RequestQueue{dir / "FinderRequests"}.drain(now).empty());
    EXPECT_TRUE(fs::exists(dir / "real" / (uuidA + ".json")));
}

TEST(RequestQueue, ARequestFileThatCannotBeDeletedIsCarriedOutOnlyOnce) {
    TempDir dir;
    bool deletable = false;
    int deleteAttempts = 0;
    const RequestQueue queue{dir.path(), [&](int fd, const char* name) {
                                 ++deleteAttempts;
                                 return deletable && ::unlinkat(fd, name, 0) == 0;
                             }};
    writeText(dir / (uuidA + ".json"), requestText(newFile("stuck", secondsBefore(1))));

    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"stuck"});
    EXPECT_TRUE(fs::exists(dir / (uuidA + ".json")));
    // Still fresh, still there, and another queue value over the same folder: not again.
    EXPECT_TRUE(queue.drain(now).empty());
    EXPECT_TRUE(RequestQueue(dir.path(), [](int, const char*) { return false; }).drain(now).empty());
    // New requests beside it are handled as usual.
    writeText(dir / (uuidB + ".json"), requestText(newFile("next", secondsBefore(1))));
    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"next"});
    EXPECT_GE(deleteAttempts, 4);

    // Once deletion works again the stuck file goes, still without being carried out.
    deletable = true;
    EXPECT_TRUE(queue.drain(now).empty());
    EXPECT_FALSE(fs::exists(dir / (uuidA + ".json")));
}

TEST(RequestQueue, AFolderThatRefusesDeletionsDoesNotRepeatItsRequests) {
    TempDir dir;
    AppendOnlyFolder guard(dir.path());
    if (!guard.active()) GTEST_SKIP() << "this file system or process cannot make folders append-only";
    const RequestQueue queue{dir.path()};
    // New files can be added (not by renaming a temporary file, which removes a name).
    writeText(dir / (uuidA + ".json"), requestText(newFile("stuck", secondsBefore(1))));
    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"stuck"});
    EXPECT_EQ(entries(dir.path()).size(), 1u) << "the deletion really failed";
    EXPECT_TRUE(queue.drain(now).empty());
    EXPECT_TRUE(queue.drain(now + 30s).empty());
}

TEST(RequestQueue, AChangedFileUnderAStuckNameIsReadAgain) {
    TempDir dir;
    const RequestQueue queue{dir.path(), [](int, const char*) { return false; }};
    writeText(dir / (uuidA + ".json"), requestText(newFile("first", secondsBefore(2))));
    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"first"});
    // A new request written in place of the stuck one is a different file.
    fs::remove(dir / (uuidA + ".json"));
    writeText(dir / "tmp", requestText(newFile("second", secondsBefore(1))));
    fs::rename(dir / "tmp", dir / (uuidA + ".json"));
    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"second"});
}

TEST(RequestQueue, AnotherProcessSubmitsWhileThisOneDrains) {
    TempDir dir;
    const fs::path q = dir / "FinderRequests";
    // The submitter sits beside this test program, in the same sanitizer build.
    const std::string program = siblingProgram("request-submitter");
    constexpr int count = 300;
    const std::string countText = std::to_string(count);
    const std::string dateText = std::to_string(FinderRequest::date(now).count());
    ChildProcess submitter({program, q.string(), countText, dateText});
    ASSERT_TRUE(submitter.started()) << program;

    // Drain while the other process writes: a file is either complete or not seen.
    const RequestQueue queue{q};
    std::vector<std::string> got;
    std::optional<int> exit;
    while (!(exit = submitter.poll())) {
        for (auto& k : kinds(queue.drain(now))) got.push_back(k);
    }
    ASSERT_EQ(exit, 0);
    for (auto& k : kinds(queue.drain(now))) got.push_back(k);

    std::set<std::string> unique(got.begin(), got.end());
    EXPECT_EQ(got.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(entries(q).empty());
}

// A request read by two drains is carried out by the one that takes it first:
// the other skips it while it is being carried out, and after, when it is gone.
// It leaves the folder only once carried out.
TEST(RequestQueue, ARequestIsCarriedOutByTheDrainThatTakesItAndLeavesOnceCarriedOut) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    writeText(dir / (uuidA + ".json"), requestText(newFile("first", secondsBefore(2))));
    writeText(dir / (uuidB + ".json"), requestText(newFile("second", secondsBefore(1))));
    const auto mine = queue.pending(now);
    const auto theirs = queue.pending(now);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(entries(dir.path()).size(), 2u) << "reading removes nothing";

    std::vector<std::string> carried;
    const auto carryOut = [&](const RequestQueue::Pending& p, const std::string& by) {
        return queue.take(p, [&] {
            carried.push_back(by + ":" + std::get<FinderRequest::NewFile>(p.request.action).kindID);
            // Still queued while it is carried out, and nobody else takes it meanwhile.
            EXPECT_TRUE(fs::exists(dir / p.fileName));
            EXPECT_FALSE(queue.take(theirs[0], [&] { carried.push_back("twice"); }));
        });
    };
    EXPECT_TRUE(carryOut(mine[0], "mine"));
    EXPECT_FALSE(fs::exists(dir / mine[0].fileName));
    EXPECT_FALSE(carryOut(theirs[0], "theirs")) << "gone";
    EXPECT_TRUE(carryOut(theirs[1], "theirs"));
    EXPECT_FALSE(carryOut(mine[1], "mine"));
    EXPECT_EQ(carried, (std::vector<std::string>{"mine:first", "theirs:second"}));
    EXPECT_TRUE(entries(dir.path()).empty());
}

// A process that dies while it carries out a request leaves that request
// queued for the next drain, and the requests after it too.
TEST(RequestQueue, ARequestUnderWayWhenItsProcessDiesIsCarriedOutByTheNextDrain) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    writeText(dir / (uuidA + ".json"), requestText(newFile("under way", secondsBefore(2))));
    writeText(dir / (uuidB + ".json"), requestText(newFile("next", secondsBefore(1))));
    const pid_t pid = ::fork();
    if (pid == 0) {
        queue.take(queue.pending(now).at(0), [] { ::kill(::getpid(), SIGKILL); });
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(kinds(queue.drain(now)), (std::vector<std::string>{"under way", "next"}));
}

// Told to stop, a reading ends before the next file and returns nothing; every request stays queued.
TEST(RequestQueue, AStoppedReadingLeavesEveryRequestQueued) {
    TempDir dir;
    const RequestQueue queue{dir.path()};
    writeText(dir / (uuidA + ".json"), requestText(newFile("kept", secondsBefore(1))));
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(queue.pending(now, &stop).empty());
    EXPECT_EQ(kinds(queue.drain(now)), std::vector<std::string>{"kept"});
}

TEST(RequestQueue, TwoProcessesDrainingOneFolderCarryOutEachRequestOnce) {
    TempDir dir;
    const RequestQueue queue{dir / "FinderRequests"};
    constexpr int count = 600;
    fs::create_directory(queue.directory());
    for (int i = 0; i < count; ++i)
        writeText(queue.directory() / (FileSystem::randomUUID() + ".json"),
                  requestText(newFile("k" + std::to_string(i), secondsBefore(1))));

    // A second process drains the same folder at the same time and writes down what it kept.
    const fs::path theirs = dir / "theirs.txt";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char c;
        (void)!::read(go[0], &c, 1);
        std::ofstream out(theirs);
        for (int round = 0; round < 50; ++round)
            for (const auto& k : kinds(queue.drain(now))) out << k << "\n";
        out.close();
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    (void)!::write(go[1], "x", 1);
    std::vector<std::string> got;
    for (int round = 0; round < 50; ++round)
        for (auto& k : kinds(queue.drain(now))) got.push_back(k);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(go[0]);
    ::close(go[1]);
    std::ifstream in(theirs);
    for (std::string line; std::getline(in, line);) got.push_back(line);

    const std::set<std::string> unique(got.begin(), got.end());
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(got.size(), static_cast<std::size_t>(count)) << "some requests were carried out twice";
}

TEST(RequestQueue, SubmitRefusesTheFoldersThatDrainRefuses) {
    TempDir dir;
    fs::create_directory(dir / "real", dir.path());
    fs::permissions(dir / "real", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "real", dir / "linked");
    fs::create_directory(dir / "shared");
    fs::permissions(dir / "shared", fs::perms::owner_all | fs::perms::group_all);
    for (const char* name : {"linked", "shared"}) {
        const RequestQueue queue{dir / name};
        const auto error = queue.submit(newFile("lost", secondsBefore(1)));
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->step, RequestQueue::SubmitError::Step::createFolder) << name;
        EXPECT_TRUE(queue.drain(now).empty()) << name;
    }
    EXPECT_TRUE(entries(dir / "real").empty());
    EXPECT_TRUE(entries(dir / "shared").empty());
}

TEST(RequestQueue, FoldersAndFilesOthersMayChangeAreNotTrusted) {
    TempDir dir;
    const fs::path q = dir / "FinderRequests";
    fs::create_directory(q);
    fs::permissions(q, fs::perms::owner_all);
    const std::string valid = requestText(newFile("valid", secondsBefore(1)));
    writeText(q / (uuidA + ".json"), valid);
    fs::permissions(q / (uuidA + ".json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    writeText(q / (uuidB + ".json"), valid);
    fs::permissions(q / (uuidB + ".json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    const bool root = ::geteuid() == 0;
    if (root) {
        writeText(q / (uuidC + ".json"), valid);
        ASSERT_EQ(::chown((q / (uuidC + ".json")).c_str(), 65534, 65534), 0);
    }
    writeText(q / (uuidD + ".json"), requestText(newFile("own", secondsBefore(1))));
    // Dropped unread, and gone: only this user's private file counts.
    EXPECT_EQ(kinds(RequestQueue{q}.drain(now)), std::vector<std::string>{"own"});
    EXPECT_TRUE(entries(q).empty());

    // A folder that others may write into, or another user's, is not drained at all.
    writeText(q / (uuidE + ".json"), valid);
    fs::permissions(q, fs::perms::owner_all | fs::perms::group_write);
    EXPECT_TRUE(RequestQueue{q}.drain(now).empty());
    fs::permissions(q, fs::perms::owner_all);
    if (!root) GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::chown(q.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(RequestQueue{q}.drain(now).empty());
    EXPECT_TRUE(fs::exists(q / (uuidE + ".json")));
}
