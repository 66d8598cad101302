#pragma once
#include <string>

// Posts a named notification to the desktop shell that manages the windows.
// The one name in use asks it to toggle showing the desktop. On Linux the X11
// window manager does that (EwmhDockMessenger); tests use FakeDockMessenger.
class DockMessenger {
public:
    virtual ~DockMessenger() = default;
    // True when the notification could be posted; the shell's reaction is not observed.
    virtual bool send(const std::string& notification) = 0;
};
