#pragma once
#include <QDBusConnection>
#include <chrono>

#include "KeepAwakeTool/Linux/DBusPowerAssertions.h"
#include "KeepAwakeTool/Linux/RunningX11Apps.h"
#include "KeepAwakeTool/UI/KeepAwakeTool.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Linux/QtScheduler.h"

// The real Keep awake tool over the real adapters, with the session bus
// standing in for the system bus too (the test desktop has none), and
// defaults in memory.
struct RealKeepAwake {
    explicit RealKeepAwake(std::chrono::milliseconds timeout = std::chrono::seconds(3))
        : power(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), timeout),
          tool(std::make_unique<KeepAwakeController>(power, clock, apps, defaults, scheduler, calendar)) {}
    DBusPowerAssertions power;
    SystemClock clock;
    RunningX11Apps apps;
    MemoryDefaults defaults;
    QtScheduler scheduler;
    LocalCalendar calendar;
    KeepAwakeTool tool;
};
