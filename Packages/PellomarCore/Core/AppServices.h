#pragma once
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/ClockWatcher.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/HotKeyBackend.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/ProgramWindows.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/SleepWatcher.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Core/WindowSystem.h"

class XcbClient;

// The services several tools are built over. The composition root fills it
// once with the platform's implementations, tests with fakes (TestServices);
// a tool takes what it uses at construction and never reaches for a
// process-wide instance. What only one tool uses is in that tool's own record
// (`<Tool>Services`, in its Core), handed to it beside this one. Every service
// outlives the tools. A service this build or this session cannot offer is
// none, and the tools that need it take their failure path.
struct AppServices {
    Scheduler& scheduler;
    Clock& clock;
    NotificationCenter& notifications;
    Defaults& standardDefaults;  // the program's own settings
    Defaults& sharedDefaults;    // the application group's suite, read by the file-manager extension too
    HotKeyBackend* hotKeys = nullptr;
    const KeyboardLayout* keyboardLayout = nullptr;
    PermissionServices permissions;
    // Local wall time in the user's zone, following its changes; none: the
    // tools use the system zone.
    const LocalCalendar* calendar = nullptr;
    SleepWatcher* sleep = nullptr;             // wakes from sleep
    ClockWatcher* clockWatcher = nullptr;      // clock sets and time-zone changes
    WindowSystem* windowSystem = nullptr;      // other programs' windows
    ProgramWindows* programWindows = nullptr;  // how the desktop lists and places its own
    // The program's one X connection of its own, shared by its X11 adapters
    // (opaque here); none outside the program (tests).
    XcbClient* x11 = nullptr;
    // The one worker for blocking jobs (file moves, desktop questions), joined
    // at quit before the scheduler goes. None: a tool runs a worker of its own.
    BackgroundRunner* background = nullptr;
    // The program runs confined, inside a Flatpak sandbox: the report says so
    // and the tools that cannot reach outside it offer their manual steps.
    bool confined = false;
};
