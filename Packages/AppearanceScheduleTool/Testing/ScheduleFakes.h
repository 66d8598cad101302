#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "AppearanceScheduleTool/Testing/FakeAppearanceSwitcher.h"
#include "AppearanceScheduleTool/Testing/ManualBackgroundRunner.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Testing/ManualScheduler.h"

// Everything the schedule talks to, faked: an in-memory store, a fake
// appearance, a permission query that records its ask flags, a clock and
// scheduler that move only when told, fixed-zone local time and watchers the
// test fires itself. Starts at 10:00 UTC on 1 June 2026.
struct ScheduleFakes {
    static Clock::TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi) {
        using namespace std::chrono;
        return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi);
    }

    explicit ScheduleFakes(const char* zone = "UTC") : calendar(zone) {}

    MemoryDefaults defaults;
    FakeAppearanceSwitcher switcher;
    std::int32_t permissionStatus = 0;
    std::vector<bool> asks;  // every permission query, by its ask flag
    ManualClock clock{utc(2026, 6, 1, 10, 0)};
    ManualScheduler scheduler{clock};
    LocalCalendar calendar;
    SleepWatcher sleep;
    ClockWatcher clockWatcher;

    // The permission query as the program's automation service answers it.
    struct RecordingAutomation final : Automation {
        explicit RecordingAutomation(ScheduleFakes& fakes) : fakes(fakes) {}
        std::int32_t status(const std::string&, bool ask) override {
            fakes.asks.push_back(ask);
            return fakes.permissionStatus;
        }
        ScheduleFakes& fakes;
    } automation{*this};
    NotificationCenter notifications;
    MemoryDefaults sharedDefaults;

    // The services record over these fakes, as the tool is built over it.
    AppServices services() {
        return {.scheduler = scheduler,
                .clock = clock,
                .notifications = notifications,
                .standardDefaults = defaults,
                .sharedDefaults = sharedDefaults,
                .permissions = {nullptr, &automation},
                .calendar = &calendar,
                .sleep = &sleep,
                .clockWatcher = &clockWatcher};
    }

    AppearanceScheduleController::Ports ports() { return ports(switcher); }
    // The same over another appearance, such as the desktop's own.
    AppearanceScheduleController::Ports ports(AppearanceSwitching& appearance) {
        return {.defaults = defaults,
                .switcher = appearance,
                .permission = [this](bool ask) { return automation.status({}, ask); },
                .clock = clock,
                .calendar = calendar,
                .scheduler = scheduler,
                .sleep = sleep,
                .clockWatcher = clockWatcher};
    }

    // Runs main-thread tasks and the background work they start until nothing is left.
    void settle(ManualBackgroundRunner& background) {
        do {
            scheduler.runPending();
        } while (background.runNext());
        scheduler.runPending();
    }
};
