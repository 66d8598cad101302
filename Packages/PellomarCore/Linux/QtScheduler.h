#pragma once
#include "PellomarCore/Core/Scheduler.h"

// Runs work on the Qt event loop of the main thread. post() may be called from
// any thread; timers are QTimers owned by their handles.
class QtScheduler final : public Scheduler {
public:
    void post(Task task) override;
    Timer after(Duration delay, Task task) override;
    Timer every(Duration interval, Task task) override;
};
