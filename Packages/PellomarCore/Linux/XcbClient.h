#pragma once
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"

class QSocketNotifier;

// A connection of our own to the X server, for adapters that talk to the
// window manager. Every reply is awaited for a bounded time only: a stalled
// server or window manager makes a request fail instead of freezing the
// program. Events are handed to one handler on the main thread. Without a
// display the client is simply not connected and every request fails.
class XcbClient {
public:
    struct FreeDeleter {
        void operator()(void* p) const noexcept { std::free(p); }
    };
    template <typename R>
    using Reply = std::unique_ptr<R, FreeDeleter>;
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    explicit XcbClient(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    ~XcbClient();
    XcbClient(const XcbClient&) = delete;
    XcbClient& operator=(const XcbClient&) = delete;

    bool isConnected() const;
    xcb_connection_t* connection() const { return connection_.get(); }
    xcb_window_t root() const { return root_; }
    // The atom of a name, interned once; XCB_ATOM_NONE when that fails.
    xcb_atom_t atom(const std::string& name);

    // The reply to a request sent on this connection, or null after an error
    // or once the wait ran out.
    template <typename R>
    Reply<R> reply(unsigned int sequence) {
        return Reply<R>(static_cast<R*>(awaitReply(sequence)));
    }
    // The 32-bit items of a property of `type` (CARDINAL, WINDOW, ATOM, ...):
    // empty when the property is absent, of another type or unreadable.
    std::vector<std::uint32_t> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    // The window manager announces support for `name` in _NET_SUPPORTED.
    bool supports(const std::string& name);
    // Sends a 32-bit client message about `window` to the root window, as
    // window managers expect requests, and flushes it.
    void sendToRoot(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data);
    // Adds event kinds to those this connection receives for `window`.
    void selectEvents(xcb_window_t window, std::uint32_t mask);

    // Receives every event of this connection from now on, from the event loop.
    void setEventHandler(EventHandler handler);
    // Waits, within the bounded time (or `timeout` when shorter), for an event
    // that `accept` takes; other events go to the handler meanwhile. False when
    // the wait ran out.
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept);
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept, std::chrono::milliseconds timeout);

private:
    void* awaitReply(unsigned int sequence);
    bool waitReadable(std::chrono::steady_clock::time_point deadline);
    void deliver(xcb_generic_event_t* event);
    void drain();
    void drainLater();

    std::chrono::milliseconds timeout_;
    X11Support::Connection connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::map<std::string, xcb_atom_t> atoms_;
    EventHandler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool drainQueued_ = false;
};
