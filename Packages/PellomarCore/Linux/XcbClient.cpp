#include "PellomarCore/Linux/XcbClient.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "PellomarCore/Linux/X11Support.h"

XcbClient::XcbClient(std::chrono::milliseconds timeout) : timeout_(timeout) {
    int screenNumber = 0;
    connection_ = X11Support::openConnection(&screenNumber);
    if (!connection_) return;
    xcb_connection_t* c = connection_.get();
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber || root_ == XCB_WINDOW_NONE) root_ = it.data->root;
        if (i == screenNumber) break;
    }
}

XcbClient::~XcbClient() {
    notifier_.reset();
}

bool XcbClient::isConnected() const {
    return connection_.get() && !xcb_connection_has_error(connection_.get()) && root_ != XCB_WINDOW_NONE;
}

xcb_atom_t XcbClient::atom(const std::string& name) {
    if (!isConnected()) return XCB_ATOM_NONE;
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    auto cookie = xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    auto r = reply<xcb_intern_atom_reply_t>(cookie.sequence);
    if (!r) return XCB_ATOM_NONE;
    atoms_[name] = r->atom;
    return r->atom;
}

std::vector<std::uint32_t> XcbClient::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    if (!isConnected() || property == XCB_ATOM_NONE) return {};
    auto cookie = xcb_get_property(connection_.get(), 0, window, property, type, 0, 4096);
    auto r = reply<xcb_get_property_reply_t>(cookie.sequence);
    if (!r || r->format != 32 || r->type != type) return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    return std::vector<std::uint32_t>(items, items + count);
}

bool XcbClient::supports(const std::string& name) {
    const xcb_atom_t wanted = atom(name);
    if (wanted == XCB_ATOM_NONE) return false;
    const auto list = property32(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(list.begin(), list.end(), wanted) != list.end();
}

void XcbClient::sendToRoot(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    if (!isConnected()) return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    std::copy(data.begin(), data.end(), ev.data.data32);
    xcb_send_event(connection_.get(), 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(connection_.get());
}

void XcbClient::selectEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected()) return;
    auto attributes = reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(connection_.get(), window).sequence);
    if (!attributes) return;
    const std::uint32_t value = attributes->your_event_mask | mask;
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &value);
    xcb_flush(connection_.get());
}

void XcbClient::setEventHandler(EventHandler handler) {
    handler_ = std::move(handler);
    if (!isConnected() || notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

bool XcbClient::waitReadable(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

void* XcbClient::awaitReply(unsigned int sequence) {
    if (!isConnected()) return nullptr;
    xcb_flush(connection_.get());
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        void* result = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection_.get(), sequence, &result, &error)) {
            std::free(error);
            // Events read off the socket meanwhile wait in the queue, where the
            // socket notifier cannot see them.
            drainLater();
            return result;
        }
        if (xcb_connection_has_error(connection_.get()) || !waitReadable(deadline)) {
            xcb_discard_reply(connection_.get(), sequence);
            drainLater();
            return nullptr;
        }
    }
}

bool XcbClient::waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept) {
    return waitForEvent(accept, timeout_);
}

bool XcbClient::waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept, std::chrono::milliseconds timeout) {
    if (!isConnected()) return false;
    xcb_flush(connection_.get());
    const auto deadline = std::chrono::steady_clock::now() + std::min(timeout, timeout_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            const bool taken = accept(*event);
            if (taken) {
                std::free(event);
                drainLater();
                return true;
            }
            deliver(event);
        }
        if (xcb_connection_has_error(connection_.get()) || !waitReadable(deadline)) return false;
    }
}

void XcbClient::deliver(xcb_generic_event_t* event) {
    if (handler_) handler_(*event);
    std::free(event);
}

void XcbClient::drain() {
    drainQueued_ = false;
    if (!isConnected()) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) deliver(event);
}

void XcbClient::drainLater() {
    if (drainQueued_ || !notifier_) return;
    drainQueued_ = true;
    QTimer::singleShot(0, notifier_.get(), [this] { drain(); });
}
