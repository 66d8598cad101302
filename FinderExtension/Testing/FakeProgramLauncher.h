#pragma once
#include "FinderExtension/Core/ProgramLauncher.h"

// Counts the requests to start the main program.
class FakeProgramLauncher final : public ProgramLauncher {
public:
    void launchIfNotRunning() override { ++launches_; }
    int launches() const { return launches_; }

private:
    int launches_ = 0;
};
