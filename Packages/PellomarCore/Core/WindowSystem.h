#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/Rect.h"
#include "PellomarCore/Core/Signal.h"

// Other programs' windows, as far as tools need them: the front window,
// its frame, the screens, and a way to move it. Window frames are in
// window-system coordinates (origin at the top-left corner of the first
// screen, y down) and include the window's title bar and borders; screens are
// in screen coordinates (y up, origin at the bottom-left of the first screen).
// On Linux an X11 window manager that follows EWMH does the moving
// (XcbWindowSystem, in WindowSnapTool/Linux); tests use FakeWindowSystem.
// Main thread only.
class WindowSystem {
public:
    // Identifies one window for as long as it exists; an identifier may be used
    // again for a later window once windowClosed reported it.
    using Window = std::uint32_t;
    // One screen: its whole frame, and the part that windows may use (without
    // panels and docks).
    struct Screen {
        Rect frame;
        Rect visibleFrame;
    };

    virtual ~WindowSystem() = default;
    // Whether this program may move other programs' windows; never asks the user.
    virtual bool isTrusted() const = 0;
    // The focused window of the front program, or none.
    virtual std::optional<Window> focusedWindow() = 0;
    // The window's frame, or none when it cannot be read (it is gone, say).
    virtual std::optional<Rect> frame(Window window) = 0;
    // Every screen, the first one first (the one whose top-left corner is the
    // origin of window frames); empty when the system reports none.
    virtual std::vector<Screen> screens() = 0;
    // Asks for the window to take `frame`; false only when the window no longer
    // exists. Whether the window complies is not observed.
    virtual bool setFrame(Window window, const Rect& frame) = 0;
    // The running window manager's name as it gives it ("IceWM 3.3.1 (Linux)"),
    // empty when none says. Tools use it for what one window manager does
    // with keys that others do not.
    virtual std::string windowManagerName() { return {}; }

    // A window that focusedWindow() gave has been destroyed.
    Signal<Window> windowClosed;
};
