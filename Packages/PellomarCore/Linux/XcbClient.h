#pragma once
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Linux/X11Support.h"

class QObject;
class QSocketNotifier;

// The program's own connection to the X server, made once and shared by the
// adapters that talk to the window manager and watch the pointer (Qt's
// connection is read by Qt's event thread, so a bounded wait on it loses
// replies). It is opened at the first question asked of it, not when it is
// made: the program makes it while it starts, and no adapter needs it before
// the tray icon is up (a client made without a display stays without one).
// Every reply is awaited for a bounded time only: a stalled server
// or window manager makes a request fail instead of freezing the program.
// Events are read on the main thread and handed to every handler; each
// adapter picks out those it cares for. The event kinds the connection
// receives are the union of its adapters' interests: core masks per window
// and XInput raw masks per window, counted per kind, so one adapter's release
// never takes away what another still asks for. Without a display the client
// is simply not connected and every request fails.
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

    // Each of these opens the connection when it is not open yet.
    bool isConnected() const;
    xcb_connection_t* connection() const;
    xcb_window_t root() const;
    // The number of the screen of that root (the N of _NET_WM_CM_S<N>).
    int screenNumber() const;
    // Asks the server about `extension` as soon as the connection is open,
    // without waiting for the answer: xcb otherwise asks at the extension's
    // first use and waits for the answer without a bound. Opens nothing.
    void prefetchExtension(xcb_extension_t* extension);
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
    // Whether a request sent without waiting for an answer (a `_checked`
    // one) was carried out; false after an error or once the wait ran out.
    bool check(xcb_void_cookie_t cookie);

    // Adds one interest in each event kind of `mask` (XCB_EVENT_MASK_*) on
    // `window`; the connection receives those kinds while any interest in
    // them remains.
    void selectEvents(xcb_window_t window, std::uint32_t mask);
    // Takes away one interest in each kind of `mask` that `selectEvents` added.
    void releaseEvents(xcb_window_t window, std::uint32_t mask);

    // The major opcode of XInput when the server has version 2.1 or later
    // (raw events), asked once; 0 otherwise.
    std::uint8_t rawInputOpcode();
    // Adds one interest in each XInput event kind of `mask`
    // (XCB_INPUT_XI_EVENT_MASK_*) of every master device on `window`. False,
    // and nothing added, when the server refuses it or has no XInput 2.1.
    bool selectRawEvents(xcb_window_t window, std::uint32_t mask);
    // Takes away one interest in each kind of `mask` that `selectRawEvents` added.
    void releaseRawEvents(xcb_window_t window, std::uint32_t mask);

    // Hands every event of this connection, from now on, to `handler` on the
    // main thread, until the subscription ends. Handlers may be added and
    // removed while an event is being handed out. Opens nothing.
    [[nodiscard]] Subscription addEventHandler(EventHandler handler);
    // Hands the events waiting in the connection's queue to the handlers
    // from the event loop. Whoever waits for a reply on `connection()`
    // directly (helpers that take a plain connection) calls this after:
    // events read off the socket meanwhile wait in the queue, where the
    // socket notifier cannot see them.
    void deliverQueuedEvents();
    // Waits, within the bounded time (or `timeout` when shorter), for an event
    // that `accept` takes; other events go to the handler meanwhile. False when
    // the wait ran out.
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept);
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& accept, std::chrono::milliseconds timeout);

private:
    // How many interests there are in each of the 32 bits of a mask.
    using Interests = std::array<int, 32>;
    // Adds `step` (1 or -1) to the interests of `window` in the bits of
    // `mask` (never below none); the union of the mask before and after.
    static std::pair<std::uint32_t, std::uint32_t> count(std::map<xcb_window_t, Interests>& interests, xcb_window_t window,
                                                         std::uint32_t mask, int step);
    // Opens the connection, once, from whichever thread asks first.
    void open() const;
    xcb_void_cookie_t sendRawMask(xcb_window_t window, std::uint32_t mask, bool checked);
    void* awaitReply(unsigned int sequence);
    bool waitReadable(std::chrono::steady_clock::time_point deadline);
    void startReading();
    void deliver(xcb_generic_event_t* event);
    void drain();

    std::chrono::milliseconds timeout_;
    bool displayAtStart_ = false;
    mutable std::once_flag opened_;
    mutable X11Support::Connection connection_;
    mutable xcb_window_t root_ = XCB_WINDOW_NONE;
    mutable int screenNumber_ = 0;
    std::vector<xcb_extension_t*> prefetched_;
    // Of the thread that made the client: the socket is read there.
    std::unique_ptr<QObject> home_;
    std::map<std::string, xcb_atom_t> atoms_;
    std::map<xcb_window_t, Interests> coreInterests_;
    std::map<xcb_window_t, Interests> rawInterests_;
    bool rawInputAsked_ = false;
    std::uint8_t rawInputOpcode_ = 0;
    Signal<const xcb_generic_event_t&> events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool drainQueued_ = false;
};
