#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NewFileTool/Core/RequestBatches.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "PellomarCore/Testing/TestServices.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

// Batches over a private queue, a clock and scheduler the test moves and a
// file maker that runs when the test says. The owner's steps record the
// requests carried out (by their folder) and how many were told left behind;
// the request for `waitingFolder` cannot be carried out until `ready`.
struct RequestBatchesTest : ::testing::Test {
    ScopedXdgHome home;
    TestServices test;
    ManualBackgroundRunner maker;
    std::vector<std::string> carriedOut;
    std::size_t toldLeftBehind = 0;
    std::string waitingFolder = "/waits";
    bool ready = false;
    std::unique_ptr<RequestBatches> batches = make();

    // Batches as the program makes them at each start.
    std::unique_ptr<RequestBatches> make() {
        return std::make_unique<RequestBatches>(
            RequestBatches::Ports{.scheduler = test.scheduler, .clock = test.clock, .fileMaker = maker},
            RequestBatches::Steps{.carryOut =
                                      [this](const FinderRequest& request, auto&) {
                                          if (*request.folderPath == waitingFolder && !ready) return false;
                                          carriedOut.push_back(*request.folderPath);
                                          return true;
                                      },
                                  .leftBehind = [this](std::size_t count) { toldLeftBehind += count; },
                                  .showNewFile = [](const auto&) {},
                                  .finishBatch = [] { return true; }});
    }

    // Queues a request as Files does, made `age` before now, and rings.
    void ring(const std::string& folder, std::chrono::milliseconds age = 0ms) {
        FinderRequest request{FinderRequest::OpenTerminal{}, folder, FinderRequest::date(test.clock.now() - age)};
        ASSERT_FALSE(RequestChannel::queue()->submit(request));
        test.clock.advance(1ms);  // keeps the queue's order
        batches->run();
    }
    void settle() {
        do test.scheduler.runPending();
        while (maker.runNext());
    }
};

// What keeps a batch from running when Files rings: an alert that is open, or
// the batch before waiting at a request that cannot be carried out yet.
struct DeferredCase {
    const char* name;
    bool alert;
    friend void PrintTo(const DeferredCase& c, std::ostream* out) { *out << c.name; }
};

struct RingsWhileDeferred : RequestBatchesTest, ::testing::WithParamInterface<DeferredCase> {};

// The program heard the ring while it ran, so the request is carried out after
// the wait, however long it was; a request that was already more than a
// minute old when it rang was left behind all the same, and is told.
TEST_P(RingsWhileDeferred, AreCarriedOutAfterTheWaitWhateverItsLength) {
    std::vector<std::string> expected;
    if (GetParam().alert) {
        batches->hold();
    } else {
        ring(waitingFolder);
        settle();
        ASSERT_TRUE(carriedOut.empty()) << "the first request waits";
        expected.push_back(waitingFolder);
    }
    ring("/stale", 2min);
    ring("/fresh");
    settle();
    test.scheduler.advance(2min);
    settle();
    EXPECT_TRUE(carriedOut.empty());
    if (GetParam().alert) {
        batches->release();
    } else {
        ready = true;
        test.scheduler.advance(RequestBatches::maxRetryDelay);
    }
    settle();
    expected.push_back("/fresh");
    EXPECT_EQ(carriedOut, expected);
    EXPECT_EQ(toldLeftBehind, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(RequestChannel::queue()->directory()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RingsWhileDeferred,
                         ::testing::Values(DeferredCase{"BehindAnOpenAlert", true},
                                           DeferredCase{"BehindARequestThatWaits", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program quits (or is killed) while an alert holds the batch, and starts
// again two minutes later: the requests it heard ring are carried out all the
// same; one that was already stale when it rang is told as left behind.
TEST_F(RequestBatchesTest, RequestsHeardBehindAnOpenAlertSurviveAQuit) {
    batches->hold();
    ring("/stale", 2min);
    ring("/heard");
    settle();
    batches.reset();
    test.clock.advance(2min);
    batches = make();
    batches->run();
    settle();
    EXPECT_EQ(carriedOut, std::vector<std::string>{"/heard"});
    EXPECT_EQ(toldLeftBehind, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(RequestChannel::queue()->directory()));
}

}  // namespace
