#pragma once
#include <memory>

#include "LockWhenAwayTool/Core/LockWhenAwayServices.h"
#include "LockWhenAwayTool/Testing/LockFakes.h"
#include "LockWhenAwayTool/UI/LockWhenAwayTool.h"
#include "PellomarCore/Testing/TestServices.h"

// The tool over fakes: a radio the test plays, a screen locker, an
// authorization, and time the test moves.
struct LockToolFixture {
    TestServices test;
    ManualMonotonicClock clock{test.clock};
    FakeBleCentralFactory bluetooth;
    FakeScreenLocker locker;
    FakeAuthorizer authorizer;
    SleepWatcher sleep;
    LockWhenAwayServices lock{&bluetooth, &locker, &authorizer, &clock, nullptr};
    std::unique_ptr<LockWhenAwayTool> tool;

    LockWhenAwayTool& make() {
        test.services.sleep = &sleep;
        tool = std::make_unique<LockWhenAwayTool>(test.services, lock);
        return *tool;
    }
    LockWhenAwayController& controller() { return tool->controller(); }
    // Chooses a device by its stored options, switched on, running, Bluetooth on.
    LockWhenAwayTool& watching(const std::string& id, const std::string& name) {
        test.standardDefaults.set(LockWhenAwayController::deviceIDKey, id);
        test.standardDefaults.set(LockWhenAwayController::deviceNameKey, name);
        test.standardDefaults.set(LockWhenAwayController::isOnKey, true);
        make().start();
        bluetooth.latest->report(BleState::poweredOn);
        return *tool;
    }
};
