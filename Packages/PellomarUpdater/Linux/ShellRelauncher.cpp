/*
 * Starts a detached /bin/sh that runs the fixed wait-then-exec script, with an environment built
 * from scratch: this process's id, the bundle's path and the program's path within it, plus the
 * session variables copied from this process.
 */
#include "PellomarUpdater/Linux/ShellRelauncher.h"

#include <unistd.h>

#include <string_view>
#include <vector>

#include "PellomarUpdater/Linux/Spawn.h"

extern char** environ;

namespace {
// The variables a desktop program needs to find its session.
bool isSessionVariable(std::string_view name) {
    static constexpr std::string_view exact[] = {
        "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "USER", "LOGNAME", "PATH",
        "LANG",    "LANGUAGE",        "SHELL"};
    for (auto known : exact)
        if (name == known) return true;
    // XDG_ and LC_ are matched as prefixes, so both XDG_RUNTIME_DIR and LC_ALL pass.
    return name.rfind("XDG_", 0) == 0 || name.rfind("LC_", 0) == 0;
}
}  // namespace

bool ShellRelauncher::relaunch(const std::filesystem::path& bundle) {
    std::vector<std::string> environment{"WAIT_PID=" + std::to_string(::getpid()), "APP_PATH=" + bundle.string(),
                                         "APP_PROGRAM=" + program_};
    for (char** item = environ; item && *item; ++item) {
        const std::string_view entry(*item);
        const auto equals = entry.find('=');
        // An entry without '=' is skipped.
        if (equals != std::string_view::npos && isSessionVariable(entry.substr(0, equals))) environment.emplace_back(entry);
    }
    // Only whether the shell started is reported (a pid such as 4321 gives true); the script's own
    // outcome is not waited for.
    return Spawn::start({"/bin/sh", "-c", script}, environment, true) > 0;
}
