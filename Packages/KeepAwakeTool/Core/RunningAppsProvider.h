#pragma once
#include <string>
#include <vector>

#include "KeepAwakeTool/Core/WatchedApp.h"

// The applications that run now. Implemented on Linux from the window
// manager's client list (RunningX11Apps); tests use FakeRunningApps.
class RunningAppsProvider {
public:
    virtual ~RunningAppsProvider() = default;
    // At least one running application has exactly this identifier.
    virtual bool isRunning(const std::string& bundleID) const = 0;
    // The applications the user can choose from, without the program itself,
    // one entry per identifier and name, sorted by name as people sort file names.
    virtual std::vector<WatchedApp> running() const = 0;
};
