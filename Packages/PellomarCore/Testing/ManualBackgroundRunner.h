#pragma once
#include <deque>

#include "PellomarCore/Core/BackgroundRunner.h"

// Background work that waits until the test runs it, on the test's thread, so
// that a test can look at everything while an apply is under way.
class ManualBackgroundRunner final : public BackgroundRunner {
public:
    void run(Task task) override { tasks_.push_back(std::move(task)); }
    std::size_t pending() const { return tasks_.size(); }
    // Runs the oldest task; false when there was none.
    bool runNext() {
        if (tasks_.empty()) return false;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }

private:
    std::deque<Task> tasks_;
};
