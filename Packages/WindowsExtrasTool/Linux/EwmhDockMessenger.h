#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Linux/XcbClient.h"
#include "WindowsExtrasTool/Core/DockMessenger.h"

// Shows the desktop, or brings the windows back, through the X11 window
// manager's _NET_SHOWING_DESKTOP. The root's flag alone does not say what to
// do next: a window manager may clear it by itself, for instance when a window
// (the panel this was pressed from) appears while the desktop is shown, and
// openbox, marco and mutter then minimize the windows they had put aside. So
// the messenger remembers which windows were on screen when the desktop was
// shown, and the next send brings back whichever of them are still away, by
// clearing the flag and then activating each one the window manager left
// hidden. Window managers put windows aside differently: unmapped, iconic
// though still mapped, or under the desktop's own window, which is raised over
// them; a window counts as on screen when it is mapped and not iconic. The
// window that had the focus gets it back at the end, whatever the window
// manager chose to focus. Each request is confirmed by the flag's change,
// within a bounded time, and sent once more when the window manager let it
// pass unseen.
//
// The desktop may also be shown by another client (the desktop's own button
// or key). To know then which windows that put aside, the messenger follows
// the states (WM_STATE) of the managed windows while the tool is on: the
// windows in the normal state when the flag is seen set by another are those
// it put aside (a window the user had minimized is iconic already and stays
// so). It selects nothing on the windows themselves, where every property
// change (a terminal's title, many times a second) would wake the program:
// it reads the states again after the events that go with a change of state,
// seen on the root alone: a top-level window mapped or unmapped, a change of
// the window lists or of the active window (mutter keeps a minimized window
// mapped, but writes its lists again). Those reads wait until the events at
// hand are handled, so that the flag's change is taken with the states from
// before it, not the hiding that follows (marco and mutter make the windows
// iconic after they set the flag; openbox unmaps them before, leaving their
// state normal). The desktop already shown when the messenger first reads the
// windows is taken the same way: the windows still in the normal state are
// those put aside. A window put aside that is back on screen once the
// desktop is no longer shown leaves the record, so that a later send does not
// mistake one the user minimized since for one still put aside. Only once the
// desktop was seen shown: the events of the windows' last return may still be
// on their way when a send takes them for the record, and they do not say
// that the windows came back from this one. A window manager that answers a
// request late (a busy one took over half a second) answers it for the send
// that asked, not as another client.
//
// It knows only the show-desktop notification; without a display (or a
// connection), or with a window manager that cannot show the desktop, a send
// fails and says so in the log. It talks over the program's shared
// connection, which it opens at its first need. What it sees and does is
// logged at the debug level.
class EwmhDockMessenger final : public DockMessenger {
public:
    // How long after the tool starts the messenger first reads the windows:
    // the program's start is left to put its icon up (a send reads them at once).
    static constexpr std::chrono::milliseconds followAfterStart{1000};

    // `x`, when given, outlives the messenger. Nothing is asked of it until
    // the windows are first read or a send is made.
    explicit EwmhDockMessenger(XcbClient* x, std::chrono::milliseconds followAfter = followAfterStart);
    ~EwmhDockMessenger() override;
    bool send(const std::string& notification) override;
    // The windows are read `followAfter` from now, then followed until stopFollowing.
    void startFollowing() override;
    void stopFollowing() override;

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

    // Follows the managed windows from now on: their states, and the flag.
    void follow();
    void unfollow();
    void handle(const xcb_generic_event_t& event);
    // Reads the states of every managed window once the events at hand are handled.
    void refreshSoon();
    // Starts following the windows that joined _NET_CLIENT_LIST, stops
    // following those that left it.
    void followManagedWindows();
    // Reads the states of `windows` (all asked at once) into normal_.
    void readStates(const std::vector<xcb_window_t>& windows);
    // The flag was seen set by another client, or found set: the windows in
    // the normal state until then are those put aside, in their stacking order.
    void takeShownByAnother();
    // Leaves out of the record the windows put aside that are on screen
    // while the desktop is no longer shown: they came back by other means.
    void forgetReturned();

    XcbClient* x_;
    std::chrono::milliseconds followAfter_;
    Subscription events_;
    // Whether each managed window was in the normal state (not iconic, not
    // withdrawn) as last read.
    std::map<xcb_window_t, bool> normal_;
    bool following_ = false;
    bool refreshQueued_ = false;
    // The flag as last seen, or as this messenger last set it.
    bool showing_ = false;
    // While a send runs, the flag's changes are its own; so is the next
    // change to the value it asked for when the window manager had not
    // answered in time.
    bool sending_ = false;
    std::optional<bool> lateAnswer_;
    // The windows on screen when the desktop was last shown (by this
    // messenger or by another client); empty once they are back.
    std::vector<xcb_window_t> putAside_;
    // The desktop was seen shown since those were taken. Only then can one
    // of them come back by other means: before, a window on screen is one
    // that is yet to be put aside (the events of its last return may still
    // be on their way while a send takes the record).
    bool shownSinceAside_ = false;
    // The window to focus once they are back.
    xcb_window_t focusAfter_ = XCB_WINDOW_NONE;
    QObject context_;
    QTimer followTimer_;
};
