#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/NewFileController.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "NewFileTool/Testing/LocalNotifier.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Testing/SteppedScheduler.h"
#include "PellomarCore/Testing/TestServices.h"
#include "ScopedEnv.h"
#include "SettingsLockHolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The controller over fakes, a private request queue and a folder tree; its
// background work and its file maker wait in manual runners until the test
// runs them.
struct NewFileControllerTest : ::testing::Test {
    fs::path root;
    std::optional<ScopedEnv> dataHome;
    TestServices test;
    LocalNotifier notifier;
    FakeFileManager fileManager;
    FakeKeyPoster keys;
    FakeFileClipboard clipboard;
    FakeTerminalLauncher terminal;
    FakeNewFileAlerts alerts;
    FinderAssist assist{test.standardDefaults, &keys, &clipboard, test.scheduler};
    FolderAccess folderAccess{test.standardDefaults, false, nullptr, [](const fs::path&) { return std::nullopt; }};
    ManualBackgroundRunner maker;
    // The shared store the next controller is made with; none: the test's shared defaults.
    Defaults* shared = nullptr;
    // The terminal and the move steps the next controller is made with.
    TerminalLauncher* launcher = &terminal;
    const MoveSteps* moveSteps = nullptr;
    std::unique_ptr<NewFileController> controller;

    void SetUp() override {
        Localization::setLanguage("en");
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        root = fs::temp_directory_path() / ("newfilecontroller-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "docs" / "inner");
        dataHome.emplace("XDG_DATA_HOME", (root / "data").string());
        keys.front = FinderAssist::fileManagerID;
    }
    void TearDown() override {
        controller.reset();
        dataHome.reset();
        fs::remove_all(root);
    }
    NewFileController& make(BackgroundRunner& background, Scheduler* scheduler = nullptr, FileManager* files = nullptr,
                            const ImageEncoder* encoder = nullptr) {
        controller =
            std::make_unique<NewFileController>(NewFileController::Ports{.scheduler = scheduler ? *scheduler : test.scheduler,
                                                                         .clock = test.clock,
                                                                         .sharedDefaults = shared ? *shared : test.sharedDefaults,
                                                                         .background = background,
                                                                         .fileMaker = maker,
                                                                         .alerts = alerts,
                                                                         .assist = assist,
                                                                         .folderAccess = folderAccess,
                                                                         .imageEncoder = encoder,
                                                                         .fileManager = files ? files : &fileManager,
                                                                         .terminal = launcher,
                                                                         .notifier = &notifier,
                                                                         .moveSteps = moveSteps});
        return *controller;
    }
    NewFileController& make() { return make(test.background); }
    // Runs the main loop and the file maker until neither has work left (moves stay in their runner).
    void settle() {
        do test.scheduler.runPending();
        while (maker.runNext());
    }
    // Queues a request as Files does, made `age` before now.
    void submit(FinderRequest::Action action, std::optional<fs::path> folder, std::chrono::milliseconds age = 0ms) {
        std::optional<std::string> path;
        if (folder) path = folder->string();
        FinderRequest request{std::move(action), std::move(path), FinderRequest::date(test.clock.now() - age)};
        ASSERT_FALSE(RequestChannel::queue()->submit(request));
        test.clock.advance(1ms);  // keeps the queue's order
    }
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }
    void cut(const std::vector<fs::path>& items) {
        std::vector<std::string> paths;
        for (const auto& item : items) paths.push_back(item.string());
        CutList{test.sharedDefaults}.set(paths);
    }
    std::vector<fs::path> cutPaths() {
        std::vector<fs::path> paths;
        for (const auto& path : CutList{test.sharedDefaults}.paths()) paths.emplace_back(path);
        return paths;
    }
    // A paste of what is cut into `folder`, drained: its move waits in the runner.
    void pasteInto(const fs::path& folder, bool merging = false) {
        if (merging)
            submit(FinderRequest::PasteMerging{}, folder);
        else
            submit(FinderRequest::Paste{false}, folder);
        controller->processPending();
        settle();
    }
};

// Each paste: the cut list is cleared when the move is handed to the worker;
// nothing is moved until the worker runs, nothing reported until the main loop
// runs; then the moved items are shown, what failed is cut again and every
// problem is named in one alert.
struct PasteCase {
    const char* name;
    std::vector<const char*> cut;  // relative to the test's folder; "b.txt" is never made
    const char* destination;       // empty: the test's folder
    bool merging;
    std::vector<const char*> moved;  // as shown in the file manager
    const char* problems;            // the alert's text; empty: no alert
    std::vector<const char*> cutAfter;
};

struct PasteFlows : NewFileControllerTest, ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteFlows, MoveOnTheWorkerThenReportOnTheMainLoop) {
    const auto& c = GetParam();
    touch(root / "a.txt");
    fs::create_directories(root / "merge" / "docs");
    touch(root / "merge" / "docs" / "m.txt");
    auto at = [this](const std::vector<const char*>& names) {
        std::vector<fs::path> paths;
        for (const char* name : names) paths.push_back(root / name);
        return paths;
    };
    cut(at(c.cut));
    make();
    pasteInto(*c.destination ? root / c.destination : root, c.merging);
    EXPECT_TRUE(cutPaths().empty());
    ASSERT_EQ(test.background.pending(), 1u);
    EXPECT_TRUE(fs::exists(root / "a.txt")) << "moved before the worker ran";

    ASSERT_TRUE(test.background.runNext());
    EXPECT_TRUE(fileManager.shown.empty()) << "reported off the main loop";
    EXPECT_TRUE(alerts.shown.empty());

    test.scheduler.runPending();
    const auto moved = at(c.moved);
    std::vector<std::vector<fs::path>> shown;
    if (!moved.empty()) shown.push_back(moved);
    EXPECT_EQ(fileManager.shown, shown);
    for (const auto& item : moved) EXPECT_TRUE(fs::exists(item)) << item;
    if (*c.problems) {
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "Not everything could be moved");
        EXPECT_EQ(alerts.shown[0].informativeText, c.problems);
    } else {
        EXPECT_TRUE(alerts.shown.empty());
    }
    EXPECT_EQ(cutPaths(), at(c.cutAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteFlows,
    ::testing::Values(PasteCase{"Moved", {"a.txt"}, "docs", false, {"docs/a.txt"}, "", {}},
                      PasteCase{"MergedIntoTheSameName", {"merge/docs"}, "", true, {"docs"}, "", {}},
                      PasteCase{"OneMissing",
                                {"a.txt", "b.txt"},
                                "docs",
                                false,
                                {"docs/a.txt"},
                                "Not found (moved or removed since you cut them): b.txt\n\nThe other items were moved.",
                                {}},
                      // A folder into itself fails and stays cut.
                      PasteCase{
                          "FolderIntoItself",
                          {"a.txt", "docs"},
                          "docs/inner",
                          false,
                          {"docs/inner/a.txt"},
                          "Could not be moved (no permission, or a folder into itself): docs\n\nThe other items were moved.",
                          {"docs"}},
                      PasteCase{"NothingMoved",
                                {"docs"},
                                "docs/inner",
                                false,
                                {},
                                "Could not be moved (no permission, or a folder into itself): docs",
                                {"docs"}}),
    [](const auto& info) { return std::string(info.param.name); });

// While a move runs, the next requests are carried out at once; a second paste
// finds nothing cut (the items are spoken for) and starts no second move.
TEST_F(NewFileControllerTest, RequestsAreCarriedOutWhileAMoveIsPending) {
    touch(root / "a.txt");
    cut({root / "a.txt"});
    auto& c = make();
    pasteInto(root / "docs");
    ASSERT_EQ(test.background.pending(), 1u);

    submit(FinderRequest::NewFile{"txt"}, root / "docs");
    submit(FinderRequest::Paste{false}, root / "docs" / "inner");
    c.processPending();
    settle();
    const fs::path created = root / "docs" / "New text document.txt";
    EXPECT_TRUE(fs::exists(created));
    EXPECT_EQ(c.lastCreated(), "New text document.txt");
    EXPECT_EQ(fileManager.shown, std::vector<std::vector<fs::path>>{{created}});
    EXPECT_EQ(test.background.pending(), 1u);

    ASSERT_TRUE(test.background.runNext());
    test.scheduler.runPending();
    EXPECT_EQ(fileManager.shown, (std::vector<std::vector<fs::path>>{{created}, {root / "docs" / "a.txt"}}));
    EXPECT_FALSE(fs::exists(root / "docs" / "inner" / "a.txt"));
    EXPECT_TRUE(alerts.shown.empty());
}

// Files queues a new file that fails and a cut in one batch, then a paste while
// the failure's alert is open (its nested event loop runs the ring): the paste
// waits for the batch and its alert, so it finds the item cut and moves it.
TEST_F(NewFileControllerTest, ARingWhileABatchsAlertIsOpenIsServedAfterTheBatch) {
    touch(root / "a.txt");
    make().start();
    settle();
    submit(FinderRequest::NewFile{"txt"}, root / "gone");
    submit(FinderRequest::Cut{{(root / "a.txt").string()}}, std::nullopt);
    alerts.whileShown = [&] {
        alerts.whileShown = nullptr;
        submit(FinderRequest::Paste{false}, root / "docs");
        notifier.post(RequestChannel::finderRequest);
        test.scheduler.runPending();
    };
    notifier.post(RequestChannel::finderRequest);
    settle();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, NewFileErrorText::sentence(NewFileError::notAFolder));
    ASSERT_EQ(test.background.pending(), 1u) << "the paste found nothing cut";
    ASSERT_TRUE(test.background.runNext());
    test.scheduler.runPending();
    EXPECT_TRUE(fs::exists(root / "docs" / "a.txt"));
    EXPECT_TRUE(alerts.shown.size() == 1u);
}

// A file manager whose every reveal takes 3 ms of the test's clock, as
// creating and showing a file takes time on a real one.
struct SlowFileManager final : FileManager {
    ManualClock& clock;
    std::vector<fs::path> shown;
    explicit SlowFileManager(ManualClock& c) : clock(c) {}
    void showItems(const std::vector<fs::path>& items) override {
        shown.insert(shown.end(), items.begin(), items.end());
        clock.advance(3ms);
    }
    void frontWindowFolder(std::function<void(FrontWindowAnswer)>) override {}
};

// A flood of requests in one batch is carried out in slices, each its own
// main-loop task of about the slice budget, every request once and in the
// order queued; a ring and a request that come during the slices are served
// after the batch; the failures are told in one alert, naming each reason once.
TEST_F(NewFileControllerTest, AFloodIsCarriedOutInSlicesOnceEachInOrderWithOneAlert) {
    SteppedScheduler loop;
    SlowFileManager files(test.clock);
    auto& c = make(test.background, &loop, &files);
    c.start();
    std::vector<fs::path> expected;
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("f" + std::to_string(i));
        if (i % 10 != 9) {  // every tenth folder is missing
            fs::create_directories(folder);
            expected.push_back(folder / "New text document.txt");
        }
        submit(FinderRequest::NewFile{"txt"}, folder);
    }
    c.processPending();
    std::size_t slices = 0;
    while (files.shown.size() < expected.size()) {
        const auto before = files.shown.size();
        const auto start = test.clock.now();
        if (!loop.runNext()) {
            ASSERT_TRUE(maker.runNext());
            continue;
        }
        if (files.shown.size() == before) continue;  // the ring's task, between two slices
        ++slices;
        EXPECT_LE(test.clock.now() - start, RequestBatches::sliceBudget + 3ms) << "slice " << slices;
        if (slices == 2) {
            submit(FinderRequest::NewFile{"md"}, root / "f0");
            notifier.post(RequestChannel::finderRequest);
        }
    }
    EXPECT_GE(slices, 8u);
    EXPECT_EQ(files.shown, expected);
    EXPECT_TRUE(alerts.shown.empty()) << "told once the batch is done";
    while (loop.runNext() || maker.runNext()) {
    }
    expected.push_back(root / "f0" / "New Markdown document.md");
    EXPECT_EQ(files.shown, expected) << "the later request after the flood, once";
    for (int i = 0; i < count; i += 10) {
        const fs::path folder = root / ("f" + std::to_string(i));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), i ? 1 : 2) << folder;
    }
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "4 new files could not be created");
    EXPECT_EQ(alerts.shown[0].informativeText, NewFileErrorText::sentence(NewFileError::notAFolder));
}

// An image encoder that takes 2 ms of the test's clock per image, as encoding
// takes time on a real one; it runs on the file maker.
struct SlowEncoder final : ImageEncoder {
    ManualClock& clock;
    explicit SlowEncoder(ManualClock& c) : clock(c) {}
    std::optional<std::string> encode(const Bitmap&, const std::string&, const Properties&) const override {
        clock.advance(2ms);
        return "image";
    }
};

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The requests in a queue folder, without their journals.
std::size_t requests(const fs::path& queue) {
    return static_cast<std::size_t>(std::count_if(fs::directory_iterator(queue), fs::directory_iterator(),
                                                  [](const auto& entry) { return entry.path().extension() == ".json"; }));
}

// The queue is drained and new files are made on the file maker, never in a
// main-loop task, and the files are handed back in parts of about the slice
// budget; the main loop reveals them in the order queued and carries out the
// other requests between them in their turn: the cut takes the first file once
// it is made, the later new files are made before the paste moves it (so their
// names go on from 6), each request once. The main loop reads nothing from the
// queue: it only removes the cut's file; the paste's leaves with its move.
TEST_F(NewFileControllerTest, NewFilesAreMadeOnTheFileMakerInTheOrderQueued) {
    SteppedScheduler loop;
    SlowEncoder encoder(test.clock);
    auto& c = make(test.background, &loop, &fileManager, &encoder);
    const fs::path folder = root / "docs";
    const auto image = [&](int n) { return folder / (n == 1 ? "New image.png" : "New image " + std::to_string(n) + ".png"); };
    for (int i = 0; i < 5; ++i) submit(FinderRequest::NewFile{"png"}, folder);
    submit(FinderRequest::Cut{{image(1).string()}}, std::nullopt);
    for (int i = 0; i < 5; ++i) submit(FinderRequest::NewFile{"png"}, folder);
    submit(FinderRequest::Paste{false}, folder / "inner");
    const fs::path queue = RequestChannel::queue()->directory();
    c.processPending();
    int makerJobs = 0;
    std::size_t takenOnTheMainLoop = 0;
    std::size_t takenWithTheMove = 0;
    for (;;) {
        const auto before = std::pair(entries(folder), requests(queue));
        if (loop.runNext()) {
            EXPECT_EQ(entries(folder), before.first) << "a main-loop task made a file";
            takenOnTheMainLoop += before.second - requests(queue);
        } else if (maker.runNext()) {
            ++makerJobs;
        } else if (test.background.runNext()) {
            takenWithTheMove += before.second - requests(queue);
        } else {
            break;
        }
    }
    EXPECT_GE(makerJobs, 5) << "the drain, then three images take the budget";
    EXPECT_EQ(takenOnTheMainLoop, 1u) << "the cut";
    EXPECT_EQ(takenWithTheMove, 1u) << "the paste leaves once its item is moved";
    EXPECT_EQ(entries(queue), 0u);
    std::vector<std::vector<fs::path>> shown;
    for (int n = 1; n <= 10; ++n) shown.push_back({image(n)});
    shown.push_back({folder / "inner" / "New image.png"});
    EXPECT_EQ(fileManager.shown, shown);
    EXPECT_EQ(entries(folder), 10u) << "nine images and the inner folder";
    EXPECT_EQ(c.lastCreated(), "New image 10.png");
    EXPECT_TRUE(alerts.shown.empty());
}

// The program quits (the controller is stopped and goes, the file maker is
// joined) at a moment of a batch: the requests not yet carried out stay in the
// queue, and the next controller on the queue carries out each of them once,
// in the order queued: the images are numbered in the order they were made, a
// repeated request would make one file too many, and the paste finds the item
// only when the cut came first.
struct QuitCase {
    const char* name;
    // When to quit, looked at after each step of the main loop and the file maker.
    std::function<bool(NewFileControllerTest&)> now;
    std::size_t left;  // requests still queued after the quit
    friend void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }
};

struct QuitInABatch : NewFileControllerTest, ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitInABatch, LeavesTheRestQueuedForTheNextStart) {
    const auto& c = GetParam();
    SteppedScheduler loop;
    SlowEncoder encoder(test.clock);  // three images take the file maker's budget
    const fs::path docs = root / "docs";
    touch(root / "a.txt");
    for (int i = 0; i < 4; ++i) submit(FinderRequest::NewFile{"png"}, docs);
    submit(FinderRequest::Cut{{(root / "a.txt").string()}}, std::nullopt);
    submit(FinderRequest::NewFile{"txt"}, docs);
    submit(FinderRequest::Paste{false}, docs / "inner");
    const fs::path queue = RequestChannel::queue()->directory();

    auto& first = make(test.background, &loop, &fileManager, &encoder);
    first.start();
    while (!c.now(*this)) ASSERT_TRUE(loop.runNext() || maker.runNext()) << "the batch ended before the quit";
    first.stop();
    controller.reset();
    while (loop.runNext() || maker.runNext()) {
    }
    EXPECT_EQ(entries(queue), c.left);
    const auto shownBefore = fileManager.shown.size();

    make(test.background, &loop, &fileManager, &encoder).start();
    while (loop.runNext() || maker.runNext() || test.background.runNext()) {
    }
    const std::vector<std::vector<fs::path>> expected{{docs / "New image.png"},         {docs / "New image 2.png"},
                                                      {docs / "New image 3.png"},       {docs / "New image 4.png"},
                                                      {docs / "New text document.txt"}, {docs / "inner" / "a.txt"}};
    for (const auto& file : expected) EXPECT_TRUE(fs::exists(file[0])) << file[0];
    EXPECT_EQ(entries(docs), 6u) << "five new files and the inner folder";
    EXPECT_EQ(entries(docs / "inner"), 1u);
    EXPECT_EQ(entries(queue), 0u);
    // The second controller shows what it carried out, in the order queued.
    const std::vector<std::vector<fs::path>> shown(fileManager.shown.begin() + static_cast<std::ptrdiff_t>(shownBefore),
                                                   fileManager.shown.end());
    ASSERT_LE(shown.size(), expected.size());
    EXPECT_TRUE(std::equal(shown.rbegin(), shown.rend(), expected.rbegin()));
    EXPECT_TRUE(alerts.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitInABatch,
    ::testing::Values(QuitCase{"BeforeTheDrain", [](NewFileControllerTest&) { return true; }, 7},
                      QuitCase{"WhileFilesAreMade", [](NewFileControllerTest& t) { return entries(t.root / "docs") > 1; }, 4},
                      QuitCase{"BetweenACutAndItsPaste", [](NewFileControllerTest& t) { return !t.cutPaths().empty(); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller goes while its move is queued or done but not yet reported:
// the move runs on its own copies and its report is dropped, not delivered to
// a dead object (the sanitizer lane would see that).
struct OwnerGoneCase {
    const char* name;
    bool moveRanBeforeTheOwnerWent;
};

struct OwnerGone : NewFileControllerTest, ::testing::WithParamInterface<OwnerGoneCase> {};

TEST_P(OwnerGone, TheReportIsDropped) {
    touch(root / "a.txt");
    cut({root / "a.txt", root / "docs"});  // the folder fails: its report would cut it again and alert
    make();
    pasteInto(root / "docs" / "inner");
    if (GetParam().moveRanBeforeTheOwnerWent) {
        ASSERT_TRUE(test.background.runNext());
    }
    controller.reset();
    while (test.background.runNext()) {
    }
    test.scheduler.runPending();
    EXPECT_TRUE(fs::exists(root / "docs" / "inner" / "a.txt"));
    EXPECT_TRUE(fileManager.shown.empty());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(cutPaths().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerGone,
                         ::testing::Values(OwnerGoneCase{"BeforeTheMoveRan", false}, OwnerGoneCase{"BeforeTheReport", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quitting with a paste in flight on the real worker: the tool goes first, then
// the worker finishes the move under way (or drops one not yet begun), then the
// scheduler; no report arrives and no item is half moved.
TEST_F(NewFileControllerTest, QuitWithAMoveInFlightJoinsTheWorkerAndDropsTheReport) {
    fs::create_directories(root / "tree" / "sub");
    for (int i = 0; i < 50; ++i) touch(root / "tree" / "sub" / ("f" + std::to_string(i)));
    cut({root / "tree"});
    auto worker = std::make_unique<WorkerThread>();
    SteppedScheduler loop;
    make(*worker, &loop);
    submit(FinderRequest::Paste{false}, root / "docs");
    controller->processPending();
    ASSERT_TRUE(maker.runNext());
    ASSERT_TRUE(loop.runNext());  // the paste hands the move to the worker
    controller.reset();
    worker.reset();
    while (loop.runNext()) {
    }
    const bool moved = fs::exists(root / "docs" / "tree" / "sub" / "f49");
    EXPECT_NE(moved, fs::exists(root / "tree")) << "the folder is in one place, whole";
    EXPECT_TRUE(fileManager.shown.empty());
    EXPECT_TRUE(alerts.shown.empty());
}

// Requests Files made long before the program read them are left out, and the
// user is told how many and why; a request that a batch had read before it was
// stopped (a quit, or a kill) was not left behind and is made at the next
// start, whatever its age.
struct AgeCase {
    const char* name;
    int fresh;     // made just now
    int stale;     // made two minutes ago, never read
    int readOnce;  // read by a batch that was stopped two minutes ago
    std::size_t made;
    const char* told;  // the alert's message; empty: none
    friend void PrintTo(const AgeCase& c, std::ostream* out) { *out << c.name; }
};

struct RequestAges : NewFileControllerTest, ::testing::WithParamInterface<AgeCase> {};

TEST_P(RequestAges, WhatIsMadeAndWhatIsTold) {
    const auto& c = GetParam();
    const fs::path docs = root / "docs";
    for (int i = 0; i < c.readOnce; ++i) submit(FinderRequest::NewFile{"txt"}, docs);
    if (c.readOnce > 0) {
        // A batch reads the queue, then the program quits before it made anything.
        make().start();
        ASSERT_TRUE(maker.runNext());
        controller->stop();
        controller.reset();
        settle();
        ASSERT_EQ(entries(docs), 1u) << "nothing made; the inner folder";
    }
    test.clock.advance(2min);
    for (int i = 0; i < c.stale; ++i) submit(FinderRequest::NewFile{"txt"}, docs, 2min);
    for (int i = 0; i < c.fresh; ++i) submit(FinderRequest::NewFile{"txt"}, docs);

    make().start();
    settle();
    EXPECT_EQ(entries(docs) - 1, c.made);
    EXPECT_EQ(entries(RequestChannel::queue()->directory()), 0u);
    if (!*c.told) {
        EXPECT_TRUE(alerts.shown.empty());
        return;
    }
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, c.told);
    EXPECT_NE(alerts.shown[0].informativeText.find("more than a minute before Pellomar Kit could read them"), std::string::npos)
        << alerts.shown[0].informativeText;
    // Told once: the next batch has nothing more to tell.
    submit(FinderRequest::NewFile{"txt"}, docs);
    controller->processPending();
    settle();
    EXPECT_EQ(alerts.shown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestAges,
    ::testing::Values(AgeCase{"Fresh", 1, 0, 0, 1, ""}, AgeCase{"Stale", 0, 1, 0, 0, "A request from Files was not carried out"},
                      AgeCase{"StaleButReadByABatchThatWasStopped", 0, 0, 3, 3, ""},
                      AgeCase{"FiveStaleAndFiveFresh", 5, 5, 0, 5, "5 requests from Files could not be carried out"},
                      AgeCase{"OneOfEach", 1, 1, 1, 2, "A request from Files was not carried out"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a cut meets in the settings, through the program's own shared store:
// another process holds their lock, and lets go of it, or the program is
// killed first; or the store refuses the list (the settings file is a link
// that does not lead to a file of this user), at once or once the lock frees.
struct CutStoreCase {
    const char* name;
    enum class Settings { lockedThenFreed, lockedThenKilled, refusing, lockedThenRefusing } settings;
    friend void PrintTo(const CutStoreCase& c, std::ostream* out) { *out << c.name; }
};

struct CutStore : NewFileControllerTest, ::testing::WithParamInterface<CutStoreCase> {};

// A cut that finds the settings' lock held stays queued until its list is
// stored, the main loop free meanwhile, the requests after it waiting for it
// in their order and New file's status saying so. Killed meanwhile, the
// program finds the cut queued at its next start and stores its list then. A
// cut whose list the store refuses fails at once: it leaves the queue, the
// user is told why, and the requests after it are carried out. A cut told
// failed is never stored later, once the settings file is mended.
TEST_P(CutStore, ACutStaysQueuedUntilItsListIsStoredOrFailsWhenRefused) {
    using Settings = CutStoreCase::Settings;
    const auto settings = GetParam().settings;
    const fs::path docs = root / "docs";
    const fs::path made = docs / "New text document.txt";
    const fs::path suite = root / "settings" / "suite.json";
    fs::create_directories(suite.parent_path());
    if (settings == Settings::refusing) fs::create_directory_symlink(root / "docs", suite);
    const fs::path queue = RequestChannel::queue()->directory();
    std::unique_ptr<FileDefaults> store;
    std::vector<bool> waits;  // each new answer of waitsForSettings() when the controller says it changed
    Subscription watching;
    auto start = [&] {
        store = std::make_unique<FileDefaults>(suite);
        shared = store.get();
        make();
        watching = controller->changed.connect([&] {
            if (waits.empty() ? controller->waitsForSettings() : waits.back() != controller->waitsForSettings())
                waits.push_back(controller->waitsForSettings());
        });
        controller->start();
    };
    std::optional<SettingsLockHolder> other;
    if (settings != Settings::refusing) {
        other.emplace(suite);
        ASSERT_TRUE(other->holding());
    }
    submit(FinderRequest::Cut{{(root / "a.txt").string()}}, std::nullopt);
    submit(FinderRequest::NewFile{"txt"}, docs);

    const auto toldFailed = [&] {
        EXPECT_EQ(entries(queue), 0u);
        EXPECT_TRUE(fs::exists(made));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "The items could not be cut");
        // Mended, the settings are written again: they hold no cut list.
        fs::remove(suite);
        store->writeKept(0ms);
        EXPECT_EQ(FileDefaults(suite).textList(CutList::key), std::nullopt) << "stored after the cut was told failed";
    };
    if (settings == Settings::refusing) {
        start();
        settle();
        EXPECT_EQ(entries(queue), 0u);
        EXPECT_TRUE(fs::exists(made));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "The items could not be cut");
        EXPECT_NE(alerts.shown[0].informativeText.find("settings file cannot be read or written"), std::string::npos)
            << alerts.shown[0].informativeText;
        EXPECT_TRUE(waits.empty()) << "said to wait for a store that refuses";
        return;
    }
    const auto tryWhileLocked = [&] {
        start();
        const auto began = std::chrono::steady_clock::now();
        settle();
        test.scheduler.advance(RequestBatches::retryDelay);
        settle();
        // A store that waited for the lock would hold the loop 2 s, twice.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << "the main loop waited for the lock";
        EXPECT_EQ(entries(queue), 2u) << "the cut and what follows it stay queued";
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(controller->waitsForSettings());
    };
    if (settings == Settings::lockedThenRefusing) {
        tryWhileLocked();
        fs::create_directory_symlink(root / "docs", suite);
        ASSERT_TRUE(other->release());
        test.scheduler.advance(RequestBatches::maxRetryDelay);
        settle();
        toldFailed();
        EXPECT_EQ(waits, (std::vector<bool>{true, false}));
        return;
    }
    if (settings == Settings::lockedThenKilled) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            tryWhileLocked();
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(entries(queue), 2u);
        ASSERT_TRUE(other->release());
        start();
    } else {
        tryWhileLocked();
        ASSERT_TRUE(other->release());
        EXPECT_EQ(FileDefaults(suite).textList(CutList::key), std::nullopt) << "stored before the cut was tried again";
        test.scheduler.advance(RequestBatches::maxRetryDelay);
    }
    settle();
    EXPECT_EQ(FileDefaults(suite).textList(CutList::key), std::vector<std::string>{(root / "a.txt").string()});
    EXPECT_EQ(entries(queue), 0u);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(controller->waitsForSettings());
    // Told once that they wait, and once that they no longer do (the killed program's own told its waiting).
    const std::vector<bool> told = settings == Settings::lockedThenFreed ? std::vector<bool>{true, false} : std::vector<bool>{};
    EXPECT_EQ(waits, told);
}

// Where a run is killed while it carries out a request: just before a step,
// just after it, or not at all.
enum class Kill { before, after, never };

[[noreturn]] void killNow() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

// Runs `run` in a child process, which the test expects to die by a kill unless `kill` is never.
void runKilled(Kill kill, const std::function<void()>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        run();
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WIFSIGNALED(status), kill != Kill::never) << "the run did not reach its step";
}

// A terminal that notes each window it opens in a file (a killed process
// keeps no memory) and kills its process just before or just after it starts one.
struct KillingTerminal final : TerminalLauncher {
    fs::path windows;
    Kill kill;
    bool isAvailable() const override { return true; }
    bool open(const fs::path& folder) override {
        if (kill == Kill::before) killNow();
        std::ofstream(windows, std::ios::app) << folder.string() << '\n';
        if (kill == Kill::after) killNow();
        return true;
    }
};

struct TerminalKillCase {
    const char* name;
    Kill kill;
    std::size_t windows;  // opened by the killed run and the next start together
    friend void PrintTo(const TerminalKillCase& c, std::ostream* out) { *out << c.name; }
};

struct TerminalAcrossAKill : NewFileControllerTest, ::testing::WithParamInterface<TerminalKillCase> {};

// Open in Terminal opens at most one window, wherever a kill falls: a terminal
// started before the request left the queue is not started again at the next
// start. A kill between the note and the start loses the window rather than
// risk a second one.
TEST_P(TerminalAcrossAKill, OpensAtMostOneWindow) {
    const auto& c = GetParam();
    KillingTerminal killing;
    killing.windows = root / "windows";
    killing.kill = c.kill;
    launcher = &killing;
    submit(FinderRequest::OpenTerminal{}, root / "docs");
    runKilled(c.kill, [&] {
        make().processPending();
        settle();
    });
    // The next start.
    killing.kill = Kill::never;
    make().processPending();
    settle();
    std::ifstream windows(killing.windows);
    const auto opened =
        static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(windows), std::istreambuf_iterator<char>(), '\n'));
    EXPECT_EQ(opened, c.windows);
    EXPECT_EQ(entries(RequestChannel::queue()->directory()), 0u) << "no request and no journal left";
    EXPECT_TRUE(alerts.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalAcrossAKill,
                         ::testing::Values(TerminalKillCase{"BeforeItStarts", Kill::before, 0},
                                           TerminalKillCase{"OnceItStarted", Kill::after, 1},
                                           TerminalKillCase{"NotKilled", Kill::never, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Move steps that kill the process just before or just after its rename number `rename`.
struct KillingMoveSteps final : MoveSteps {
    Kill kill = Kill::never;
    int rename = 0;
    mutable int made = 0;
    bool renameNoReplace(const fs::path& from, const fs::path& to) const override {
        const bool at = ++made == rename;
        if (at && kill == Kill::before) killNow();
        const bool renamed = MoveSteps::renameNoReplace(from, to);
        if (at && kill == Kill::after) killNow();
        return renamed;
    }
};

struct PasteKillCase {
    const char* name;
    Kill kill;
    int rename;  // of the three items' renames
    friend void PrintTo(const PasteKillCase& c, std::ostream* out) { *out << c.name; }
};

struct PasteAcrossAKill : NewFileControllerTest, ::testing::WithParamInterface<PasteKillCase> {};

// A paste killed during its moves is finished at the next start: every item
// ends in the destination once, none stays behind, and nothing is told
// missing (the items gone from where they were are those already moved).
TEST_P(PasteAcrossAKill, TheNextStartFinishesTheMovesOnce) {
    const auto& c = GetParam();
    const std::vector<std::string> items{"a.txt", "b.txt", "c.txt"};
    std::vector<std::string> cut;
    for (const auto& item : items) {
        touch(root / item);
        cut.push_back((root / item).string());
    }
    const fs::path suite = root / "settings" / "suite.json";
    fs::create_directories(suite.parent_path());
    auto store = std::make_unique<FileDefaults>(suite);
    shared = store.get();
    CutList{*store}.set(cut);
    KillingMoveSteps killing;
    killing.kill = c.kill;
    killing.rename = c.rename;
    runKilled(c.kill, [&] {
        moveSteps = &killing;
        make();
        pasteInto(root / "docs");
        test.background.runNext();
        test.scheduler.runPending();
    });
    // The next start.
    store = std::make_unique<FileDefaults>(suite);
    shared = store.get();
    make().processPending();
    settle();
    while (test.background.runNext()) test.scheduler.runPending();
    std::set<std::string> inDocs;
    for (const auto& entry : fs::directory_iterator(root / "docs")) inDocs.insert(entry.path().filename().string());
    EXPECT_EQ(inDocs, (std::set<std::string>{"a.txt", "b.txt", "c.txt", "inner"})) << "each item moved once";
    for (const auto& item : items) EXPECT_FALSE(fs::exists(root / item)) << item << " stayed behind";
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(CutList{*store}.paths().empty());
    EXPECT_EQ(entries(RequestChannel::queue()->directory()), 0u) << "no request and no journal left";
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteAcrossAKill,
                         ::testing::Values(PasteKillCase{"BeforeTheFirstMove", Kill::before, 1},
                                           PasteKillCase{"AfterOneMove", Kill::after, 1},
                                           PasteKillCase{"AfterTheLastMove", Kill::after, 3},
                                           PasteKillCase{"NotKilled", Kill::never, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, CutStore,
                         ::testing::Values(CutStoreCase{"TheLockFrees", CutStoreCase::Settings::lockedThenFreed},
                                           CutStoreCase{"KilledWhileTheLockIsHeld", CutStoreCase::Settings::lockedThenKilled},
                                           CutStoreCase{"TheStoreRefuses", CutStoreCase::Settings::refusing},
                                           CutStoreCase{"TheStoreRefusesOnceTheLockFrees",
                                                        CutStoreCase::Settings::lockedThenRefusing}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
