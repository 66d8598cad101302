#pragma once
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Linux/XcbClient.h"
#include "WindowsExtrasTool/Core/DockMessenger.h"

// Shows the desktop, or brings the windows back, through the X11 window
// manager's _NET_SHOWING_DESKTOP. The root's flag alone does not say what to
// do next: a window manager may clear it by itself, for instance when a window
// (the panel this was pressed from) appears while the desktop is shown, and
// openbox then minimizes the windows it had put aside. So the messenger
// remembers which windows were on screen when it showed the desktop, and the
// next send brings back whichever of them are still away, by clearing the flag
// and then activating each one the window manager left hidden. Window managers
// put windows aside differently: unmapped, iconic though still mapped, or
// under the desktop's own window, which is raised over them; a window counts
// as on screen when it is mapped and not iconic. The window that had the
// focus gets it back at the end, whatever the window manager chose to focus.
// Each request is confirmed by the flag's change, within a bounded time, and
// sent once more when the window manager let it pass unseen. It knows only the
// show-desktop notification; without a display (or a connection), or with a
// window manager that cannot show the desktop, a send fails and says so in the
// log. It talks over the program's shared connection.
class EwmhDockMessenger final : public DockMessenger {
public:
    // `x`, when given, outlives the messenger.
    explicit EwmhDockMessenger(XcbClient* x);
    ~EwmhDockMessenger() override;
    bool send(const std::string& notification) override;

private:
    bool showingDesktop();
    // Asks for the flag to become `on` and waits until it has.
    void requestShowingDesktop(bool on);
    // The managed windows on screen, bottom first, the focused one last.
    std::vector<xcb_window_t> windowsOnScreen();
    // The window among `onScreen` to give the focus back to: the focused one,
    // unless it is one of this program's own (the panel whose button was
    // pressed is closing), then the topmost one of another program that takes
    // the focus; none when there is no such window.
    xcb_window_t focusToGiveBack(const std::vector<xcb_window_t>& onScreen);
    // Those of the windows put aside that still exist and are not on screen.
    std::vector<xcb_window_t> stillAway();
    // _NET_CLIENT_LIST.
    std::vector<xcb_window_t> managedWindows();
    // Mapped and not iconic.
    bool isOnScreen(xcb_window_t window);
    void activate(xcb_window_t window);

    XcbClient* x_;
    bool watchingRoot_ = false;
    // The windows on screen when this messenger last showed the desktop; empty
    // once it has brought them back.
    std::vector<xcb_window_t> putAside_;
    // The window to focus once they are back.
    xcb_window_t focusAfter_ = XCB_WINDOW_NONE;
};
