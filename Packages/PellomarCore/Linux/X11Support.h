#pragma once
#include <xcb/xcb.h>

#include <optional>
#include <string>

// Small helpers over Qt's own X connection, shared by the tray icon and the panel.
namespace X11Support {
// Qt's connection to the X server; null on other platforms (offscreen, Wayland).
xcb_connection_t* connection();
// The default screen number of $DISPLAY (the N of _NET_SYSTEM_TRAY_S<N>).
int defaultScreenNumber();
xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber);
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name);
// The owner of a selection, or nothing when no one owns it.
std::optional<xcb_window_t> selectionOwner(xcb_connection_t* connection, const std::string& selection);
}  // namespace X11Support
