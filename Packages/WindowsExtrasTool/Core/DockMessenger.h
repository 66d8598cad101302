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
    // The tool that sends is on: a messenger that must follow the desktop to
    // answer a later send well may start doing so. Until stopFollowing, or
    // its end, it may follow; it follows nothing before.
    virtual void startFollowing() {}
    virtual void stopFollowing() {}
};
