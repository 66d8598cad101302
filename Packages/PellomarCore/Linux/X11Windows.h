#pragma once
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

// Reading other programs' top-level windows through EWMH and the properties
// GTK sets on its application windows. Works on any xcb connection (Qt's on
// the main thread, a connection of its own on a worker).
namespace X11Windows {
xcb_window_t root(xcb_connection_t* connection);
// The window of _NET_ACTIVE_WINDOW; none when no window has the focus.
std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection);
// _NET_CLIENT_LIST_STACKING, bottom first.
std::vector<xcb_window_t> stacking(xcb_connection_t* connection);
// A text property (STRING or UTF8_STRING) as its raw bytes; none when absent.
std::optional<std::string> text(xcb_connection_t* connection, xcb_window_t window, const char* property);
// The program a window belongs to: its GTK application id, else the class part of WM_CLASS.
std::optional<std::string> applicationID(xcb_connection_t* connection, xcb_window_t window);
}  // namespace X11Windows
