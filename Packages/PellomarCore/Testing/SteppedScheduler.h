#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "PellomarCore/Core/Scheduler.h"

// Keeps posted tasks until the caller runs them, one at a time, so that a test
// or a benchmark sees each main-loop task on its own. Tasks may be posted from
// any thread, as a worker hands back its results. Timers are not kept.
class SteppedScheduler final : public Scheduler {
public:
    void post(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }
    Timer after(Duration, Task) override { return {}; }
    Timer every(Duration, Task) override { return {}; }

    // Runs the oldest posted task; false when none was waiting.
    bool runNext() {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Waits until a task is waiting or `timeout` has passed; true when one is waiting.
    bool waitForTask(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
};
