#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Small helpers over X connections: Qt's own, and the ones adapters open for
// themselves (every connection of the program's own is opened here).
namespace X11Support {
// The source named in a window manager request: a pager or tool acting for the user.
constexpr std::uint32_t sourcePager = 2;
// The window states of WM_STATE (ICCCM): hidden by its owner, shown, iconified.
enum WindowState : std::uint32_t { withdrawnState = 0, normalState = 1, iconicState = 3 };

// Qt's connection to the X server; null on other platforms (offscreen, Wayland).
xcb_connection_t* connection();

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
// A connection of the caller's own, closed when it goes.
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
// Opens a connection to $DISPLAY and sets `screenNumber` (when given) to its
// default screen; null without a display or when the server cannot be reached.
Connection openConnection(int* screenNumber = nullptr);
// The default screen number of $DISPLAY (the N of _NET_SYSTEM_TRAY_S<N>).
int defaultScreenNumber();
xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber);
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name);
// Several atoms in one round trip, in the order named; XCB_ATOM_NONE for any
// the server did not answer.
std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, const std::vector<std::string>& names);
// The owner of a selection, or nothing when no one owns it.
std::optional<xcb_window_t> selectionOwner(xcb_connection_t* connection, const std::string& selection);
// The 32-bit values of a window's property of the given type; empty when the
// window has no such property (or it has another type or format).
std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// The depth of a visual of the server, 0 when no screen has it.
int visualDepth(xcb_connection_t* connection, xcb_visualid_t visual);
// Sends a 32-bit client message about `window`, of `type` with up to three
// data words, to `destination` for the events of `eventMask`.
void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination, std::uint32_t eventMask, xcb_window_t window,
                       xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0);
// Sends a 32-bit client message about `window` to the root window, as window
// managers expect requests (substructure redirect and notify).
void sendToRoot(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                std::uint32_t d2 = 0);
}  // namespace X11Support
