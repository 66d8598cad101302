#include "PellomarCore/Linux/X11ProgramWindows.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"

namespace {
// _NET_WM_DESKTOP's value for a window on every workspace.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
}  // namespace

std::unique_ptr<X11ProgramWindows> X11ProgramWindows::create() {
    xcb_connection_t* connection = X11Support::connection();
    if (!connection) return nullptr;
    return std::unique_ptr<X11ProgramWindows>(new X11ProgramWindows(connection));
}

X11ProgramWindows::X11ProgramWindows(xcb_connection_t* connection) : connection_(connection) {
    const auto atoms = X11Support::atoms(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                                      "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP"});
    state_ = atoms[0];
    skipTaskbar_ = atoms[1];
    skipPager_ = atoms[2];
    sticky_ = atoms[3];
    desktop_ = atoms[4];
}

void X11ProgramWindows::keepOutOfTaskbars(NativeWindow window) {
    addStates(window, {skipTaskbar_, skipPager_});
}

// Window managers differ in what they read for "every workspace" as they
// first manage a window: openbox, IceWM and marco the desktop, xfwm4 the
// sticky state, so both are set. KWin keeps a window that Qt makes transient
// for the program (a tool window) on the workspace it maps on, and takes
// "every workspace" for it only as a request once it manages it: the request
// follows on the next turn, on the same connection and so after Qt's map.
void X11ProgramWindows::showOnEveryWorkspace(NativeWindow window) {
    if (desktop_ == XCB_ATOM_NONE) return;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, desktop_, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    addStates(window, {sticky_});
    QTimer::singleShot(0, [connection = connection_, id, desktop = desktop_] {
        X11Support::sendToRoot(connection, id, desktop, allDesktops, X11Support::sourcePager);
        xcb_flush(connection);
    });
}

void X11ProgramWindows::addStates(NativeWindow window, std::initializer_list<xcb_atom_t> added) {
    if (state_ == XCB_ATOM_NONE) return;
    const auto id = static_cast<xcb_window_t>(window);
    std::vector<std::uint32_t> states = X11Support::property32(connection_, id, state_, XCB_ATOM_ATOM);
    for (const xcb_atom_t wanted : added) {
        if (wanted != XCB_ATOM_NONE && std::find(states.begin(), states.end(), wanted) == states.end()) {
            states.push_back(wanted);
        }
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, state_, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                        states.data());
    xcb_flush(connection_);
}
