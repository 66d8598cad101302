#pragma once
#include <filesystem>

// Starts the bundle's program again once this process has ended. Returns
// whether the waiting helper started; it does not wait for it.
class Relauncher {
public:
    virtual ~Relauncher() = default;
    virtual bool relaunch(const std::filesystem::path& bundle) = 0;
};
