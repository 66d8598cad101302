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

inline xcb_window_t root() {
    return X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber());
}

// The window the window manager says is active (_NET_ACTIVE_WINDOW); none when it names none.
inline xcb_window_t activeWindow() {
    const auto active = property(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

// Gives a root-window property another value for as long as it lives, then
// puts the former one back (or removes the property when there was none), as
// a desktop without that support would show it.
class RootPropertyOverride {
public:
    RootPropertyOverride(const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& value)
        : connection_(X11Support::connection()),
          root_(X11Support::rootWindow(connection_, X11Support::defaultScreenNumber())),
          name_(X11Support::atom(connection_, name)) {
        auto cookie = xcb_get_property(connection_, 0, root_, name_, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        if (auto* reply = xcb_get_property_reply(connection_, cookie, nullptr)) {
            if (reply->type != XCB_ATOM_NONE && reply->format == 32) {
                formerType_ = reply->type;
                auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
                former_.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        write(type, value);
    }
    ~RootPropertyOverride() {
        if (formerType_ == XCB_ATOM_NONE) {
            xcb_delete_property(connection_, root_, name_);
            sync();
        } else {
            write(formerType_, former_);
        }
    }
    RootPropertyOverride(const RootPropertyOverride&) = delete;
    RootPropertyOverride& operator=(const RootPropertyOverride&) = delete;

private:
    void write(xcb_atom_t type, const std::vector<std::uint32_t>& value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, name_, type, 32, static_cast<std::uint32_t>(value.size()),
                            value.data());
        sync();
    }
    // A round trip, so the change is in place before the test goes on.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t name_;
    xcb_atom_t formerType_ = XCB_ATOM_NONE;
    std::vector<std::uint32_t> former_;
};
}  // namespace X11Properties
