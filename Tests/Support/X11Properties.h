#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"

// Reads of X window properties for desktop tests, through Qt's connection.
namespace X11Properties {
// The 32-bit items of a property of `type`; empty when absent or of another format.
inline std::vector<std::uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type) {
    xcb_connection_t* c = X11Support::connection();
    std::vector<std::uint32_t> out;
    auto cookie = xcb_get_property(c, 0, window, X11Support::atom(c, name), type, 0, 1024);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        if (reply->format == 32) out.assign(data, data + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    return out;
}
}  // namespace X11Properties
