/*
 * Runs queued jobs on one thread started by the first job, and wraps jobs so that a throw reaches
 * their owner. run() appends under mutex_ and wakes loop(), which takes jobs front-first and runs
 * each outside the lock. The destructor sets stopping_, drops queued jobs and joins, so a job
 * under way finishes but none starts after.
 */
#include "PellomarCore/Core/BackgroundRunner.h"

#include <exception>

#include "PellomarCore/Core/BackgroundJob.h"
#include "PellomarCore/Core/Log.h"

namespace {
// What a task threw, as far as it can be told.
std::string whatOf(const std::exception_ptr& thrown) {
    try {
        // Rethrowing is the only way to read what an exception_ptr holds; anything not derived
        // from std::exception gets a fixed text.
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}
}  // namespace

BackgroundRunner::Task reportingFailure(BackgroundRunner::Task task, std::function<void(const std::string& what)> failed) {
    return [task = std::move(task), failed = std::move(failed)] {
        try {
            task();
        } catch (...) {
            // The exception ends here, on the worker's thread; if `failed` throws in turn, the
            // worker loop logs that.
            if (failed) failed(whatOf(std::current_exception()));
        }
    };
}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::run(Task task) {
    {
        std::lock_guard lock(mutex_);
        // Once the destructor has begun, new jobs are dropped unrun.
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
}

void WorkerThread::loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Checked before the queue, so queued jobs never run once stopping_ is set.
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A job that throws must not end the program: it is logged, and the
        // worker goes on with the next one.
        try {
            task();
        } catch (...) {
            Log(LogCategory::tools).fault("A background job failed: %s", whatOf(std::current_exception()));
        }
    }
}
