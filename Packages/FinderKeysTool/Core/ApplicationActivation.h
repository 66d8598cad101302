#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PellomarCore/Core/Signal.h"

// A running program as the desktop names it.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;  // none when the program has no identifier
};

// Which program is in front, and when another comes to the front. On Linux:
// the program of the window in _NET_ACTIVE_WINDOW (X11FrontApplications), the
// desktop's file manager named by the file manager's bundle identifier.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;
    virtual std::optional<RunningApplication> frontmost() const = 0;
    // Calls `observer` on the main thread with each program that comes to the
    // front (none when the desktop names none), until the subscription ends.
    [[nodiscard]] virtual Subscription observe(std::function<void(std::optional<RunningApplication>)> observer) = 0;
};
