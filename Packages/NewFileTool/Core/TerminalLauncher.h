#pragma once
#include <filesystem>

// Opens the user's terminal in a folder. On Linux DesktopTerminalLauncher
// starts the desktop's terminal with an argument list and the folder as its
// working directory, never through a shell; tests use FakeTerminalLauncher.
class TerminalLauncher {
public:
    virtual ~TerminalLauncher() = default;
    // Whether a terminal program is there at all.
    virtual bool isAvailable() const = 0;
    // Starts the terminal in `folder`; false when it could not be started.
    virtual bool open(const std::filesystem::path& folder) = 0;
};
