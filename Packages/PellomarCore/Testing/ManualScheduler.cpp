/*
 * Runs posted tasks and timers only when a test calls runPending or advance, on the caller's
 * thread. post queues tasks under a mutex. after and every arm a shared Entry in a map ordered by
 * due time, then by arrival sequence, and advance fires due entries in that order, setting the
 * ManualClock to each due time before the task runs. Timer handles keep only a weak pointer:
 * cancel marks the entry, and advance drops marked entries later.
 */
#include "PellomarCore/Testing/ManualScheduler.h"

class ManualScheduler::Impl final : public Scheduler::TimerImpl {
public:
    explicit Impl(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
    void cancel() override {
        if (auto e = entry_.lock()) e->cancelled = true;
    }
    bool isActive() const override {
        auto e = entry_.lock();
        return e && !e->cancelled;
    }

private:
    std::weak_ptr<Entry> entry_;
};

void ManualScheduler::post(Task task) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
}

void ManualScheduler::arm(const std::shared_ptr<Entry>& entry) {
    // The sequence number breaks ties, so timers due at the same moment fire in the order they
    // were armed.
    timers_.emplace(std::make_pair(entry->due, sequence_++), entry);
}

Scheduler::Timer ManualScheduler::after(Duration delay, Task task) {
    auto entry = std::make_shared<Entry>(Entry{clock_.now() + delay, Duration::zero(), std::move(task)});
    arm(entry);
    return Timer(std::make_unique<Impl>(entry));
}

Scheduler::Timer ManualScheduler::every(Duration interval, Task task) {
    // A non-positive interval becomes one Duration tick, so each firing moves the due time forward
    // and advance cannot loop forever at one instant.
    if (interval <= Duration::zero()) interval = Duration{1};
    auto entry = std::make_shared<Entry>(Entry{clock_.now() + interval, interval, std::move(task)});
    arm(entry);
    return Timer(std::make_unique<Impl>(entry));
}

void ManualScheduler::runPending() {
    for (;;) {
        std::vector<Task> batch;
        {
            std::lock_guard lock(postedMutex_);
            // Swapping the queue out lets running tasks post more; the loop picks those up in its
            // next round.
            batch.swap(posted_);
        }
        if (batch.empty()) return;
        for (auto& task : batch) task();
    }
}

void ManualScheduler::advance(Duration by) {
    const auto target = clock_.now() + by;
    runPending();
    for (;;) {
        // Drop cancelled timers, then fire the earliest one that is due.
        while (!timers_.empty() && timers_.begin()->second->cancelled) timers_.erase(timers_.begin());
        if (timers_.empty() || timers_.begin()->first.first > target) break;
        auto node = timers_.extract(timers_.begin());
        auto entry = node.mapped();
        if (entry->due > clock_.now()) clock_.set(entry->due);
        if (entry->interval > Duration::zero()) {
            entry->due += entry->interval;
            arm(entry);
        } else {
            entry->cancelled = true;
        }
        auto task = entry->task;  // the task may cancel or replace its own timer
        task();
        runPending();
    }
    if (clock_.now() < target) clock_.set(target);
}

std::size_t ManualScheduler::activeTimers() const {
    std::size_t n = 0;
    for (const auto& [key, entry] : timers_) n += entry->cancelled ? 0 : 1;
    return n;
}
