/*
 * Reads the window manager's view of other programs' windows over any xcb connection. Two private
 * helpers intern an atom and fetch a property's raw bytes of a given format. Each public function
 * builds on them: the active window, the stacking list reinterpreted as window ids, text
 * properties and an application id. Every call makes its own round trips; nothing is cached
 * between calls.
 */
#include "PellomarCore/Linux/X11Windows.h"

#include <cstdlib>
#include <memory>

namespace {
// Passing 0 for only_if_exists makes the server create the atom if needed; a failed reply yields
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string(name).size()), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's bytes whatever its type; none when absent or not of `format` bits.
std::optional<std::string> raw(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, std::uint8_t format) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr),
        &std::free);
    // A reply type of NONE means the window has no such property.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != format) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(data, data + length);
}

std::vector<xcb_window_t> windows(xcb_connection_t* c, xcb_window_t window, const char* property) {
    std::vector<xcb_window_t> list;
    const auto bytes = raw(c, window, atom(c, property), 32);
    if (!bytes) return list;
    // Whole ids only: 9 bytes give 2 windows and the odd byte is dropped.
    list.resize(bytes->size() / sizeof(xcb_window_t));
    std::copy(bytes->data(), bytes->data() + list.size() * sizeof(xcb_window_t), reinterpret_cast<char*>(list.data()));
    return list;
}
}  // namespace

namespace X11Windows {

xcb_window_t root(xcb_connection_t* connection) {
    // Always the first screen listed in the setup.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection) {
    const auto list = windows(connection, root(connection), "_NET_ACTIVE_WINDOW");
    // A zero id there means no window has the focus.
    if (list.empty() || list.front() == XCB_WINDOW_NONE) return std::nullopt;
    return list.front();
}

std::vector<xcb_window_t> stacking(xcb_connection_t* connection) {
    return windows(connection, root(connection), "_NET_CLIENT_LIST_STACKING");
}

std::optional<std::string> text(xcb_connection_t* connection, xcb_window_t window, const char* property) {
    auto value = raw(connection, window, atom(connection, property), 8);
    // Some writers count a terminating NUL.
    while (value && !value->empty() && value->back() == '\0') value->pop_back();
    return value;
}

std::optional<std::string> applicationID(xcb_connection_t* connection, xcb_window_t window) {
    // An empty GTK id falls through to WM_CLASS.
    if (auto id = text(connection, window, "_GTK_APPLICATION_ID"); id && !id->empty()) return id;
    // WM_CLASS holds "instance\0class\0".
    const auto wmClass = raw(connection, window, XCB_ATOM_WM_CLASS, 8);
    if (!wmClass) return std::nullopt;
    // For "xterm\0XTerm\0", split is 5 and the class is "XTerm" once the trailing NUL is stripped.
    const auto split = wmClass->find('\0');
    if (split == std::string::npos) return std::nullopt;
    std::string cls = wmClass->substr(split + 1);
    while (!cls.empty() && cls.back() == '\0') cls.pop_back();
    if (cls.empty()) return std::nullopt;
    return cls;
}

}  // namespace X11Windows
