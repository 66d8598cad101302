#pragma once
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Testing/FakeHotKeyBackend.h"
#include "PellomarCore/Testing/ManualScheduler.h"

// The services record over fakes: a clock and scheduler the test moves, stores
// in memory, a hot-key service in memory. Tests set the other members of
// `services` (layout, permissions, watchers) to fakes of their own as needed,
// and hand each tool its own record (`<Tool>Services`) beside it.
struct TestServices {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    NotificationCenter notifications;
    MemoryDefaults standardDefaults;
    MemoryDefaults sharedDefaults;
    FakeHotKeyBackend hotKeys;
    AppServices services{scheduler, clock, notifications, standardDefaults, sharedDefaults, &hotKeys};
};
