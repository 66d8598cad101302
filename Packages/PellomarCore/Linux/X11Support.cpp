/*
 * Small helpers over an xcb connection: Qt's connection or a fresh one, a screen's root, atoms,
 * 32-bit properties, selection owners, visual depths and client messages. sendToRoot builds on
 * sendClientMessage, rootWindow and defaultScreenNumber to address the window manager in the way
 * EWMH expects.
 */
#include "PellomarCore/Linux/X11Support.h"

#include <QGuiApplication>
#include <cstdlib>

namespace X11Support {
xcb_connection_t* connection() {
    if (!qApp) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

Connection openConnection(int* screenNumber) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    int screen = 0;
    Connection c(xcb_connect(nullptr, &screen));
    // A connection with an error is not returned; on success the screen xcb picked from DISPLAY
    // goes to the caller.
    if (!c || xcb_connection_has_error(c.get())) return nullptr;
    if (screenNumber) *screenNumber = screen;
    return c;
}

int defaultScreenNumber() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name makes xcb parse DISPLAY; a name it cannot parse gives screen 0.
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) return 0;
    std::free(host);
    return screen;
}

xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) return it.data->root;
    }
    // A screen number past the last screen falls back to the first: asking for 3 on a one-screen
    // display gives screen 0's root.
    it = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (it.rem > 0) return it.data->root;
    return XCB_WINDOW_NONE;
}

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

std::vector<xcb_atom_t> atoms(xcb_connection_t* c, const std::vector<std::string>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    // All requests go out before any reply is awaited, so n atoms cost one round trip instead of
    // n.
    for (const std::string& name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()));
    std::vector<xcb_atom_t> result;
    result.reserve(names.size());
    for (const auto& cookie : cookies) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        // A failed request keeps its slot as XCB_ATOM_NONE, so the results line up with names by
        // index.
        result.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
        std::free(reply);
    }
    return result;
}

std::optional<xcb_window_t> selectionOwner(xcb_connection_t* c, const std::string& selection) {
    const xcb_atom_t a = atom(c, selection);
    if (a == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
    if (!reply) return std::nullopt;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    // An unowned selection reads the same as a failed query: no value.
    if (owner == XCB_WINDOW_NONE) return std::nullopt;
    return owner;
}

std::vector<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // 64 values are more than any property read here holds.
    auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr);
    std::vector<std::uint32_t> values;
    // A reply of another type or format gives an empty vector; a property longer than 64 values is
    // cut at 64.
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

int visualDepth(xcb_connection_t* c, xcb_visualid_t visual) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem > 0; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
                // The allowed depths of every screen are searched; a visual found nowhere gives
                // depth 0.
                if (visuals.data->visual_id == visual) return depths.data->depth;
            }
        }
    }
    return 0;
}

void sendClientMessage(xcb_connection_t* c, xcb_window_t destination, std::uint32_t eventMask, xcb_window_t window,
                       xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
    // Value-initialised, so data words 3 and 4 and every field not set below are zero.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    // With propagate 0 the event goes only to clients that selected eventMask on destination.
    xcb_send_event(c, 0, destination, eventMask, reinterpret_cast<const char*>(&ev));
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
    // Substructure redirect and notify on the root is how EWMH client messages reach the window
    // manager.
    sendClientMessage(c, rootWindow(c, defaultScreenNumber()),
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window, type, d0, d1, d2);
}

}  // namespace X11Support
