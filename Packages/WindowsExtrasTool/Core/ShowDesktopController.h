#pragma once
#include <memory>
#include <optional>
#include <string>

#include "PellomarCore/Core/Signal.h"
#include "WindowsExtrasTool/Core/DockMessenger.h"

// Moves every window aside, or brings them back, through the messenger, and
// remembers whether the last attempt failed. Main thread only.
class ShowDesktopController {
public:
    // The notification that toggles showing the desktop.
    static constexpr const char* notification = "com.apple.showdesktop.awake";

    explicit ShowDesktopController(std::unique_ptr<DockMessenger> dock) : dock_(std::move(dock)) {}

    // The last attempt did not reach the window manager.
    bool failed() const { return failed_; }
    // Emitted after every attempt.
    Signal<> changed;

    void toggle();
    // While the tool is on, the messenger may follow the desktop (see DockMessenger).
    void start() { dock_->startFollowing(); }
    void stop() { dock_->stopFollowing(); }
    // "Could not show the desktop. Try again." while failed.
    std::optional<std::string> problemText() const;

private:
    std::unique_ptr<DockMessenger> dock_;
    bool failed_ = false;
};
