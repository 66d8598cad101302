#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PellomarCore/Core/BackgroundJob.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Log.h"

namespace {

using namespace std::chrono_literals;

// A latch the test opens; waiting gives up after a deadline so that a fault
// fails the test instead of hanging it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, 10s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(WorkerThread, RunsTasksInTheOrderGivenAwayFromTheCallersThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Gate done;
    WorkerThread worker;
    for (int i = 0; i < 3; ++i) {
        worker.run([&, i] {
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }
            if (i == 2) done.open();
        });
    }
    ASSERT_TRUE(done.wait());
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const auto& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
}

// The thread comes with the first task: a program that never needs the
// worker starts and quits without one.
TEST(WorkerThread, StartsItsThreadWithTheFirstTask) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
    };
    // An earlier test's thread stays listed for a moment after its join
    // returned: count once the list has stopped changing.
    auto before = threads();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = threads();
        if (now == before) break;
        before = now;
    }
    Gate done;
    {
        WorkerThread idle;
        EXPECT_EQ(threads(), before);
    }
    WorkerThread worker;
    EXPECT_EQ(threads(), before);
    worker.run([&] { done.open(); });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(threads(), before + 1);
}

// Destruction waits for the task under way, so nothing it uses may go before it.
TEST(WorkerThread, DestructionWaitsForTheTaskUnderWay) {
    Gate started;
    Gate release;
    std::atomic<bool> finished{false};
    auto worker = std::make_unique<WorkerThread>();
    worker->run([&] {
        started.open();
        release.wait();
        finished = true;
    });
    ASSERT_TRUE(started.wait());
    std::atomic<bool> finishedWhenDestroyed{false};
    std::thread quitting([&] {
        worker.reset();
        finishedWhenDestroyed = finished.load();
    });
    release.open();
    quitting.join();
    EXPECT_TRUE(finishedWhenDestroyed);
}

// A job that throws neither ends the program nor stops the worker: it is
// logged, the owner that asked for it hears of the failure, and the next job runs.
TEST(WorkerThread, AJobThatThrowsIsLoggedItsOwnerToldAndTheNextJobRuns) {
    std::mutex mutex;
    std::vector<std::string> faults;
    Log::setSink([&](const LogRecord& r) {
        std::lock_guard lock(mutex);
        if (r.level == LogRecord::Level::fault) faults.push_back(r.message);
    });
    std::string failure;
    Gate done;
    {
        WorkerThread worker;
        worker.run([] { throw std::runtime_error("disk on fire"); });
        worker.run([] { throw 42; });
        worker.run(reportingFailure([] { throw std::runtime_error("no space left"); },
                                    [&](const std::string& what) { failure = what; }));
        worker.run([&] { done.open(); });
        EXPECT_TRUE(done.wait()) << "the worker went on after the jobs that threw";
    }
    Log::setSink({});
    EXPECT_EQ(failure, "no space left");
    EXPECT_EQ(faults, (std::vector<std::string>{"A background job failed: disk on fire",
                                                "A background job failed: an exception of unknown type"}));
}

}  // namespace
