#pragma once
#include <chrono>
#include <functional>
#include <memory>

// Runs work on the main thread: soon, after a delay, or repeatedly. Timers are
// handles that cancel their work when destroyed or reset, so an owner that
// keeps its timers as members can never be called back after it is gone.
// Implemented over the Qt event loop in the program and by ManualScheduler in tests.
class Scheduler {
public:
    using Duration = std::chrono::milliseconds;
    using Task = std::function<void()>;

    // What a timer implementation keeps to be able to cancel itself.
    class TimerImpl {
    public:
        virtual ~TimerImpl() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    class Timer {
    public:
        Timer() = default;
        explicit Timer(std::unique_ptr<TimerImpl> impl) : impl_(std::move(impl)) {}
        Timer(Timer&&) noexcept = default;
        Timer& operator=(Timer&& other) noexcept {
            if (this != &other) {
                reset();
                impl_ = std::move(other.impl_);
            }
            return *this;
        }
        ~Timer() { reset(); }
        void reset() {
            if (impl_) impl_->cancel();
            impl_.reset();
        }
        bool isActive() const { return impl_ && impl_->isActive(); }

    private:
        std::unique_ptr<TimerImpl> impl_;
    };

    virtual ~Scheduler() = default;

    // Runs `task` on the main thread after the current event is handled. May be
    // called from any thread: this is how work done elsewhere hands back its result.
    virtual void post(Task task) = 0;
    // Runs `task` once after `delay`.
    [[nodiscard]] virtual Timer after(Duration delay, Task task) = 0;
    // Runs `task` every `interval`, first after one interval.
    [[nodiscard]] virtual Timer every(Duration interval, Task task) = 0;
};
