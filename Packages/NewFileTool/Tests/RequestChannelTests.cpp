/*
 * Checks that RequestChannel::send puts the request file in the container's FinderRequests folder
 * before posting finderRequest once, that a failed send posts nothing and reports where it failed,
 * and that CrossProcessListener delivers a posted name to each listener of that name until it is
 * stopped or destroyed. LocalNotifier runs the handlers before post returns, so counts are checked
 * straight after each send or ring. ScopedXdgHome gives each test its own container.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/LocalNotifier.h"
#include "PellomarCore/Core/AppGroup.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {
const FinderRequest request{FinderRequest::NewFile{"txt"}, "/home/ann", FinderRequest::Date{1000}};

// Gives 0 for a folder that does not exist yet rather than letting directory_iterator throw.
std::size_t fileCount(const fs::path& dir) {
    if (!fs::exists(dir)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
}  // namespace

TEST(RequestChannel, SendQueuesTheRequestThenRingsOnce) {
    ScopedXdgHome home;
    auto queue = RequestChannel::queue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->directory(), *AppGroup::containerPath() / "FinderRequests");

    LocalNotifier notifier;
    std::size_t filesAtRing = 0;
    int rings = 0;
    // Counting files inside the handler shows the request was already in place when the ring
    // arrived.
    CrossProcessListener listener(notifier, RequestChannel::finderRequest, [&] {
        ++rings;
        filesAtRing = fileCount(queue->directory());
    });
    // An empty result means the send worked.
    EXPECT_FALSE(RequestChannel::send(request, notifier));
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(filesAtRing, 1u) << "the file exists under its final name before the ring";
    EXPECT_EQ(notifier.posted(), std::vector<std::string>{RequestChannel::finderRequest});
    // The drain time is built from the request's own Date{1000}, so the request is not stale and
    // comes back exactly once.
    EXPECT_EQ(queue->drain(Clock::TimePoint{std::chrono::seconds{978'307'200 + 1000}}), std::vector<FinderRequest>{request});
}

TEST(RequestChannel, AFailedSendWritesAndRingsNothing) {
    ScopedXdgHome home;
    LocalNotifier notifier;
    {
        // The container's folder is taken by a file: there is no container.
        std::ofstream(home.path() / "blocked") << "x";
        // The lambda scopes the ScopedEnv, so XDG_DATA_HOME is restored before the second block
        // uses the real container.
        auto error = [&] {
            const ScopedEnv blocked("XDG_DATA_HOME", (home.path() / "blocked").string());
            return RequestChannel::send(request, notifier);
        }();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->noContainer);
        EXPECT_EQ(error->description(), "shared data folder unavailable");
    }
    {
        // A container whose queue folder cannot be created.
        const auto container = AppGroup::containerPath();
        ASSERT_TRUE(container);
        // A file where the queue folder belongs makes the failure happen at createFolder while the
        // container itself exists.
        std::ofstream(*container / "FinderRequests") << "x";
        auto error = RequestChannel::send(request, notifier);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->noContainer);
        ASSERT_TRUE(error->submitError);
        EXPECT_EQ(error->submitError->step, RequestQueue::SubmitError::Step::createFolder);
    }
    // Neither failure posted anything.
    EXPECT_TRUE(notifier.posted().empty());
}

TEST(CrossProcessListener, HearsItsNameUntilStoppedOrReleased) {
    LocalNotifier notifier;
    int first = 0, second = 0;
    // Held on the heap so the test can destroy it after stopping it.
    auto a = std::make_unique<CrossProcessListener>(notifier, "n", [&] { ++first; });
    CrossProcessListener b(notifier, "n", [&] { ++second; });
    CrossProcessListener other(notifier, "other", [&] { ADD_FAILURE() << "wrong name"; });

    RequestChannel::ring("n", notifier);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    a->stop();
    RequestChannel::ring("n", notifier);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2) << "stopping one listener leaves the other observing";
    a->stop();
    a.reset();  // releasing a stopped listener is harmless
    // Only b still observes "n"; other listens under a different name.
    EXPECT_EQ(notifier.observerCount("n"), 1u);
    {
        CrossProcessListener scoped(notifier, "n", [] {});
        EXPECT_EQ(notifier.observerCount("n"), 2u);
    }
    EXPECT_EQ(notifier.observerCount("n"), 1u) << "release ends the observation";
}

TEST(CrossProcessListener, AHandlerMayStopItsOwnListener) {
    LocalNotifier notifier;
    int rings = 0;
    std::unique_ptr<CrossProcessListener> listener;
    // The pointer is set before any ring, so the handler always finds its listener; stopping from
    // inside the handler means the second ring reaches nobody.
    listener = std::make_unique<CrossProcessListener>(notifier, "n", [&] {
        ++rings;
        listener->stop();
    });
    RequestChannel::ring("n", notifier);
    RequestChannel::ring("n", notifier);
    EXPECT_EQ(rings, 1);
}
