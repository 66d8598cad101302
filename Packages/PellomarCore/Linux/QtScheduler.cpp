/*
 * Carries Scheduler work onto the Qt event loop: post() queues a task as a call on the application
 * object, and after() and every() wrap a QTimer in a QtTimerImpl held by the returned Timer.
 * Cancelling or destroying it stops the timer and leaves the QTimer's deletion to the event loop.
 */
#include "PellomarCore/Linux/QtScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
class QtTimerImpl final : public Scheduler::TimerImpl {
public:
    QtTimerImpl(Scheduler::Duration interval, bool repeating, Scheduler::Task task) : timer_(new QTimer) {
        timer_->setSingleShot(!repeating);
        timer_->setInterval(static_cast<int>(interval.count()));
        // The timer is the connection's context, so the task stops being reachable once the QTimer
        // is deleted.
        QObject::connect(timer_, &QTimer::timeout, timer_, [t = std::move(task)] { t(); });
        timer_->start();
    }
    ~QtTimerImpl() override { cancel(); }
    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();  // the timer may be the one firing right now
            timer_ = nullptr;
        }
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    QPointer<QTimer> timer_;
};
}  // namespace

void QtScheduler::post(Task task) {
    // A queued call runs on a later turn of the loop, even when post() is called from the loop's
    // own thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [t = std::move(task)] { t(); }, Qt::QueuedConnection);
}

Scheduler::Timer QtScheduler::after(Duration delay, Task task) {
    return Timer(std::make_unique<QtTimerImpl>(delay, false, std::move(task)));
}

Scheduler::Timer QtScheduler::every(Duration interval, Task task) {
    return Timer(std::make_unique<QtTimerImpl>(interval, true, std::move(task)));
}
