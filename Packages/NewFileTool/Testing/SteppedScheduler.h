#pragma once
#include <deque>
#include <utility>

#include "PellomarCore/Core/Scheduler.h"

// Keeps posted tasks until the caller runs them, one at a time, so that a test
// or a benchmark sees each main-loop task on its own. Timers are not kept.
class SteppedScheduler final : public Scheduler {
public:
    void post(Task task) override { tasks_.push_back(std::move(task)); }
    Timer after(Duration, Task) override { return {}; }
    Timer every(Duration, Task) override { return {}; }

    // Runs the oldest posted task; false when none was waiting.
    bool runNext() {
        if (tasks_.empty()) return false;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }
    std::size_t pending() const { return tasks_.size(); }

private:
    std::deque<Task> tasks_;
};
