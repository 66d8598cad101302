#pragma once
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "PellomarCore/Core/WindowSystem.h"
#include "PellomarCore/Linux/XcbClient.h"
#include "WindowSnapTool/Core/WorkAreas.h"

// Other programs' windows through an EWMH window manager, on the program's
// shared X connection (not Qt's, so a slow window manager never blocks Qt):
// - the front window is the root's _NET_ACTIVE_WINDOW (desktop and dock windows excluded);
// - a window's frame is its client area grown by _NET_FRAME_EXTENTS and shrunk by
//   _GTK_FRAME_EXTENTS (the invisible shadow of windows that draw their own title bar);
// - screens are the RandR monitors, the primary one first; each one's visible part is the
//   window manager's per-monitor work area (_GTK_WORKAREAS_D<n>) where it sets one, else the
//   monitor less the struts of panels and docks and less what _NET_WORKAREA keeps beyond them
//   along the root's edges (IceWM's taskbar has no strut), else the monitor within _NET_WORKAREA;
// - a move first takes the maximized state away (window managers ignore moves of maximized
//   windows) and waits, for a bounded time, until the window manager has done so, since the
//   frame changes with it; then it asks with _NET_MOVERESIZE_WINDOW and north-west gravity,
//   which names the position of the window manager's frame (static gravity names the client's,
//   and openbox and fluxbox shift that by the border width the window was made with, so each
//   round trip drifted). It reads back where the frame landed and moves it once more when it
//   landed elsewhere: a window that sizes in steps (a terminal) comes out smaller than asked,
//   and one placed against the right edge of a screen is moved back against it;
// - a window asked to fill a screen's visible part that comes out short of it (one that
//   sizes in steps) is maximized by the window manager, which ignores its steps then.
// Trusted means: an X display and a window manager that supports reading the
// active window and moving windows. Destroyed windows are reported, since X
// gives their identifiers to later windows.
class XcbWindowSystem final : public WindowSystem {
public:
    // `x` outlives the window system.
    explicit XcbWindowSystem(XcbClient& x);
    ~XcbWindowSystem() override;

    bool isTrusted() const override;
    std::optional<Window> focusedWindow() override;
    std::optional<Rect> frame(Window window) override;
    std::vector<Screen> screens() override;
    bool setFrame(Window window, const Rect& frame) override;
    // _NET_WM_NAME of the window that _NET_SUPPORTING_WM_CHECK names.
    std::string windowManagerName() override;

private:
    // A rectangle in X root coordinates (y down).
    using Box = WorkAreas::Box;
    // What lies between the client area and the visible frame, on each side.
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Extents&) const = default;
    };
    std::vector<Box> monitors();
    std::vector<Box> visibleAreas(const std::vector<Box>& monitors);
    std::optional<Box> client(Window window);
    // The window manager's frame around the client area (_NET_FRAME_EXTENTS).
    Extents decorations(Window window);
    // The invisible shadow inside the client area of a window that draws its own frame.
    Extents shadow(Window window);
    Extents extents(Window window);
    // The visible frame in root coordinates.
    std::optional<Box> visibleFrame(Window window);
    bool isMaximized(Window window);
    // Asks the window manager to maximize the window, or to take that state
    // away, and waits, for a bounded time, until it has.
    void setMaximized(Window window, bool maximized);
    // Moves the window so its visible frame becomes `wanted` (root coordinates),
    // keeping its right edge there when it comes out narrower.
    void place(Window window, const Box& wanted, bool keepRightEdge);
    // Waits, for a bounded time, until the window manager has configured the window.
    void settle(Window window);
    void watch(Window window);
    void handle(const xcb_generic_event_t& event);

    XcbClient& x_;
    std::set<Window> watched_;
    Subscription events_;
};
