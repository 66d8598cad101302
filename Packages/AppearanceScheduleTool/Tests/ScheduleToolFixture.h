#pragma once
#include <memory>

#include "AppearanceScheduleTool/Testing/ScheduleFakes.h"
#include "AppearanceScheduleTool/UI/AppearanceScheduleTool.h"

// The tool over ScheduleFakes in Amsterdam (noon local time at the start),
// for view tests and pictures. Nothing runs until settle().
struct ScheduleToolFixture : ScheduleFakes {
    ScheduleToolFixture() : ScheduleFakes("Europe/Amsterdam") {}

    int settingsOpened = 0;
    ManualBackgroundRunner* background = nullptr;
    std::unique_ptr<AppearanceScheduleTool> tool;

    AppearanceScheduleTool& make() {
        auto runner = std::make_unique<ManualBackgroundRunner>();
        background = runner.get();
        auto appServices = services();
        tool = std::make_unique<AppearanceScheduleTool>(appServices, AppearanceScheduleServices{&switcher}, std::move(runner),
                                                        [this] { ++settingsOpened; });
        return *tool;
    }

    void settle() { ScheduleFakes::settle(*background); }

    // Moves the clock as a user setting it would, and lets the schedule catch up.
    void setClock(Clock::TimePoint t) {
        clock.set(t);
        clockWatcher.clockChanged.emit();
        settle();
    }
};
