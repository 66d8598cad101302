#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/Scheduler.h"

// Writes what settings stores kept while another process held their lock. Its
// timer runs only while some change is kept, so an idle program does not wake
// up for it: every `interval` it tries each store's lock once, without
// waiting, and a kept change is on disk within about an interval of the lock
// coming free.
class KeptChangesWriter {
public:
    static constexpr std::chrono::milliseconds interval{250};

    // The stores outlive this object; changes may be kept on any thread.
    KeptChangesWriter(Scheduler& scheduler, std::vector<FileDefaults*> stores);
    ~KeptChangesWriter();
    KeptChangesWriter(const KeptChangesWriter&) = delete;
    KeptChangesWriter& operator=(const KeptChangesWriter&) = delete;

    // Called when the timer has written (or dropped) the last kept change.
    void onWritten(std::function<void()> handler) { onWritten_ = std::move(handler); }
    // The last attempt, at quit: waits up to `wait` in all for the stores'
    // locks. The keys whose changes are still kept; the timer goes on trying
    // for as long as some are.
    std::vector<std::string> finish(std::chrono::milliseconds wait);
    bool retrying() const { return timer_.isActive(); }

private:
    void start();
    void tick();
    Scheduler& scheduler_;
    std::vector<FileDefaults*> stores_;
    Scheduler::Timer timer_;
    std::function<void()> onWritten_;
    // Lets a change kept on another thread start the timer on the main thread, unless this object is gone by then.
    std::shared_ptr<KeptChangesWriter*> self_ = std::make_shared<KeptChangesWriter*>(this);
};
