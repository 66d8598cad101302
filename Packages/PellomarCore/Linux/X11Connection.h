#pragma once
#include <xcb/xcb.h>

#include <optional>
#include <string>

// Qt's own connection to the X server, for the ports that talk to X directly.
// None on Wayland and on the offscreen platform: such ports report that they cannot work.
namespace X11Connection {
xcb_connection_t* get();
xcb_window_t rootWindow();
// The atom of `name`, created when missing; 0 without a connection.
xcb_atom_t atom(const char* name);
}  // namespace X11Connection
