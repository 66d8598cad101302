#pragma once
#include <cstdint>

// How the desktop treats the program's own secondary windows: the panel at the
// tray icon, the shelf and short confirmations are not tasks of their own in a
// taskbar or a pager, and the shelf follows the user from workspace to
// workspace. Each call is made just before the window maps, every time it maps,
// because window managers drop these states when a window is hidden.
// Implemented on Linux over X11 (EWMH); without one the desktop decides.
class ProgramWindows {
public:
    // The window system's identifier of a top-level window (QWidget::winId()).
    using NativeWindow = std::uint64_t;

    virtual ~ProgramWindows() = default;
    // Keeps the window out of taskbars and pagers.
    virtual void keepOutOfTaskbars(NativeWindow window) = 0;
    // Shows the window on every workspace.
    virtual void showOnEveryWorkspace(NativeWindow window) = 0;
};
