#pragma once
#include <memory>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "KeepAwakeTool/Testing/FakePowerAssertions.h"
#include "KeepAwakeTool/Testing/FakeRunningApps.h"
#include "PellomarCore/Testing/ManualScheduler.h"

// Every port of the keep-awake controller as a fake: a clock that stands
// still at `now`, the scheduler that moves it, power assertions answered
// through that scheduler, a fixed list of applications, defaults in memory
// and a calendar in a fixed zone.
struct KeepAwakeFakes {
    KeepAwakeFakes(const char* zone, Clock::TimePoint now) : clock(now), scheduler(clock), power(scheduler), calendar(zone) {}

    std::unique_ptr<KeepAwakeController> makeController() {
        return std::make_unique<KeepAwakeController>(power, clock, apps, defaults, scheduler, calendar);
    }

    ManualClock clock;
    ManualScheduler scheduler;
    FakePowerAssertions power;
    FakeRunningApps apps;
    MemoryDefaults defaults;
    LocalCalendar calendar;
};
