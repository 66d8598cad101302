#pragma once
#include <algorithm>

#include "KeepAwakeTool/Core/RunningAppsProvider.h"

// Running applications for tests: exactly the list the test sets.
class FakeRunningApps final : public RunningAppsProvider {
public:
    bool isRunning(const std::string& bundleID) const override {
        return std::any_of(apps.begin(), apps.end(), [&](const WatchedApp& a) { return a.bundleID == bundleID; });
    }
    std::vector<WatchedApp> running() const override { return apps; }

    std::vector<WatchedApp> apps;
};
