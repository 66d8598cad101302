#pragma once
#include <map>
#include <mutex>
#include <vector>

#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/Scheduler.h"

// A clock that stands still until a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint{std::chrono::seconds{1'800'000'000}}) : now_(start) {}
    TimePoint now() const override { return now_; }
    void set(TimePoint t) { now_ = t; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    TimePoint now_;
};

// A deterministic scheduler for tests: nothing runs until the test calls
// runPending() or advance(). Timers fire in due order, each at its due time on
// the paired ManualClock.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}

    void post(Task task) override;
    Timer after(Duration delay, Task task) override;
    Timer every(Duration interval, Task task) override;

    // Runs every posted task, including tasks posted by those tasks.
    void runPending();
    // Moves the clock forward by `by`, firing every timer that falls due on the way.
    void advance(Duration by);
    // Number of armed timers.
    std::size_t activeTimers() const;

private:
    struct Entry {
        Clock::TimePoint due;
        Duration interval;  // zero for a one-shot timer
        Task task;
        bool cancelled = false;
    };
    class Impl;
    ManualClock& clock_;
    std::mutex postedMutex_;
    std::vector<Task> posted_;
    std::multimap<std::pair<Clock::TimePoint, std::uint64_t>, std::shared_ptr<Entry>> timers_;
    std::uint64_t sequence_ = 0;
    void arm(const std::shared_ptr<Entry>& entry);
};
