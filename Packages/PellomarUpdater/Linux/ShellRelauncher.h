#pragma once
#include <string>

#include "PellomarUpdater/Core/Relauncher.h"

// Starts, in a session of its own, /bin/sh with a fixed script that waits for
// this process to end and then runs the bundle's program. The process id and
// the bundle's path reach the script only through its environment, never its
// text. The desktop session's variables (display, bus, XDG folders, home,
// language) are passed on too, since a program started without them cannot
// reach the desktop; nothing else is.
class ShellRelauncher final : public Relauncher {
public:
    static constexpr const char* script =
        "while kill -0 \"$WAIT_PID\" 2>/dev/null; do sleep 0.2; done; exec \"$APP_PATH/$APP_PROGRAM\"";

    explicit ShellRelauncher(std::string program = "bin/pellomar-kit") : program_(std::move(program)) {}
    bool relaunch(const std::filesystem::path& bundle) override;

private:
    std::string program_;
};
