/*
 * Iconifies and restores other programs' windows by sending client messages to the root window.
 * The managed-window list comes from _NET_CLIENT_LIST, minus windows whose _NET_WM_PID is this
 * process. putAway_ remembers what hideOthers iconified, so showAll restores only those.
 */
#include "PellomarCore/Linux/X11OtherApplications.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"

namespace {

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    // Asks for up to 4096 32-bit units of the given type; no reply or a format other than 32 gives
    // an empty list.
    auto cookie = xcb_get_property(c, 0, w, property, type, 0, 4096);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
            out.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return out;
}

// Managed windows of other processes.
std::vector<xcb_window_t> otherClients(xcb_connection_t* c) {
    std::vector<xcb_window_t> out;
    const xcb_window_t root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
    const xcb_atom_t pidAtom = X11Support::atom(c, "_NET_WM_PID");
    for (std::uint32_t w : cardinals(c, root, X11Support::atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        auto pid = cardinals(c, w, pidAtom, XCB_ATOM_CARDINAL);
        // A window without _NET_WM_PID counts as another program's.
        if (!pid.empty() && pid[0] == static_cast<std::uint32_t>(::getpid())) continue;
        out.push_back(w);
    }
    return out;
}

bool isHidden(xcb_connection_t* c, xcb_window_t w) {
    const auto states = cardinals(c, w, X11Support::atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), X11Support::atom(c, "_NET_WM_STATE_HIDDEN")) != states.end();
}

}  // namespace

void X11OtherApplications::hideOthers() {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return;
    const xcb_atom_t changeState = X11Support::atom(c, "WM_CHANGE_STATE");
    for (xcb_window_t w : otherClients(c)) {
        if (isHidden(c, w)) continue;  // minimized already: not ours to bring back
        // WM_CHANGE_STATE carrying the iconic state is the request to iconify the window.
        X11Support::sendToRoot(c, w, changeState, X11Support::iconicState);
        // Each window is recorded once, so repeated hides leave no duplicates.
        if (std::find(putAway_.begin(), putAway_.end(), w) == putAway_.end()) putAway_.push_back(w);
    }
    // The messages are only buffered until this flush sends them.
    xcb_flush(c);
}

void X11OtherApplications::showAll() {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return;
    const xcb_atom_t activate = X11Support::atom(c, "_NET_ACTIVE_WINDOW");
    // Only windows still managed: an id of a closed window may be reused.
    for (xcb_window_t w : otherClients(c)) {
        if (std::find(putAway_.begin(), putAway_.end(), w) == putAway_.end() || !isHidden(c, w)) continue;
        X11Support::sendToRoot(c, w, activate, 2 /* from a pager: the user asked */, XCB_CURRENT_TIME);
    }
    // Cleared even for recorded windows that were not restored, such as those the user brought
    // back meanwhile.
    putAway_.clear();
    xcb_flush(c);
}
