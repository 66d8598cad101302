#pragma once
#include <memory>
#include <string>

#include "PellomarCore/Linux/XcbClient.h"
#include "WindowsExtrasTool/Core/DockMessenger.h"

// Shows the desktop, or brings the windows back, through the X11 window
// manager: it reads the root's _NET_SHOWING_DESKTOP and asks for the opposite.
// It then waits, for a bounded time, until the window manager has changed the
// property, so that a second quick press starts from the state the first one
// left. It knows only the show-desktop notification; without a display, or
// with a window manager that cannot show the desktop, a send fails and says so
// in the log.
class EwmhDockMessenger final : public DockMessenger {
public:
    EwmhDockMessenger();
    ~EwmhDockMessenger() override;
    bool send(const std::string& notification) override;

private:
    std::unique_ptr<XcbClient> x_;
    bool watchingRoot_ = false;
};
