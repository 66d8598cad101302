#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs blocking work away from the main thread. The work hands its result back
// through the Scheduler itself. Tests use ManualBackgroundRunner, which runs
// nothing until the test says so.
class BackgroundRunner {
public:
    using Task = std::function<void()>;
    virtual ~BackgroundRunner() = default;
    virtual void run(Task task) = 0;
};

// One worker thread that runs tasks in the order given. Destruction waits for
// the task under way and drops those not yet begun, so that no task outlives
// the objects its owner handed it. The thread starts with the first task: a
// program that never needs it pays for no thread at start or at quit.
class WorkerThread final : public BackgroundRunner {
public:
    WorkerThread() = default;
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void run(Task task) override;

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;  // started by the first task, under mutex_
};
