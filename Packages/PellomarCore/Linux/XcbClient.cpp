/*
 * Opens a private X connection lazily and only once, at the first question asked of the client. It
 * then finds the root of the chosen screen, prefetches the extensions registered so far, and
 * starts a socket notifier on the thread that made the client, so events are drained and emitted
 * to every handler. Each reply is awaited by polling the socket until a deadline; on timeout the
 * reply is discarded. Events read during such waits stay in xcb's queue, so `deliverQueuedEvents`
 * schedules a zero-delay drain for them. Core and XInput selections are reference-counted per
 * window and per bit, so the server always gets the union of the interests still alive.
 */
#include "PellomarCore/Linux/XcbClient.h"

#include <poll.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "PellomarCore/Linux/X11Support.h"

// DISPLAY is sampled only here. `home_` exists only when an application already exists, and its
// thread affinity records the constructing thread; without it, reading later happens on the
// application's thread.
XcbClient::XcbClient(std::chrono::milliseconds timeout) : timeout_(timeout) {
    const char* display = std::getenv("DISPLAY");
    displayAtStart_ = display && *display;
    if (QCoreApplication::instance()) home_ = std::make_unique<QObject>();
}

// The notifier's slot calls `drain()` on this object, so the notifier is destroyed before anything
// else it could reach.
XcbClient::~XcbClient() {
    notifier_.reset();
}

void XcbClient::open() const {
    std::call_once(opened_, [this] {
        // A client made without a display stays without one.
        if (!displayAtStart_) return;
        int screenNumber = 0;
        connection_ = X11Support::openConnection(&screenNumber);
        if (!connection_) return;
        xcb_connection_t* c = connection_.get();
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Picks the screen whose index is `screenNumber`; the first screen is taken as a fallback.
        // Example: screenNumber 2 on a server with one screen keeps the root of screen 0 and sets
        // `screenNumber_` to 0.
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
            if (i == screenNumber || root_ == XCB_WINDOW_NONE) {
                root_ = it.data->root;
                screenNumber_ = i;
            }
            if (i == screenNumber) break;
        }
        // Only extensions registered before this first open are prefetched; later
        // `prefetchExtension` calls no longer reach the server.
        for (xcb_extension_t* extension : prefetched_) xcb_prefetch_extension_data(c, extension);
        xcb_flush(c);
        // Read from the start, so events never pile up unread, whoever
        // listens; the socket is read on the thread that made the client.
        auto* self = const_cast<XcbClient*>(this);
        // `open()` may run on any thread, but the notifier must be made on the home thread, so the
        // start is queued there. `const_cast` is needed because `open()` is const.
        if (home_ && home_->thread() != QThread::currentThread()) {
            QMetaObject::invokeMethod(
                home_.get(), [self] { self->startReading(); }, Qt::QueuedConnection);
        } else {
            self->startReading();
        }
    });
}

bool XcbClient::isConnected() const {
    open();
    // A connection in error, or one where no root was found, counts as not connected.
    return connection_.get() && !xcb_connection_has_error(connection_.get()) && root_ != XCB_WINDOW_NONE;
}

xcb_connection_t* XcbClient::connection() const {
    open();
    return connection_.get();
}

xcb_window_t XcbClient::root() const {
    open();
    return root_;
}

int XcbClient::screenNumber() const {
    open();
    return screenNumber_;
}

void XcbClient::prefetchExtension(xcb_extension_t* extension) {
    prefetched_.push_back(extension);
}

xcb_atom_t XcbClient::atom(const std::string& name) {
    if (!isConnected()) return XCB_ATOM_NONE;
    // Only successful interns are cached; a failed name is asked again on the next call.
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    auto cookie = xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    auto r = reply<xcb_intern_atom_reply_t>(cookie.sequence);
    if (!r) return XCB_ATOM_NONE;
    atoms_[name] = r->atom;
    return r->atom;
}

std::vector<std::uint32_t> XcbClient::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    if (!isConnected() || property == XCB_ATOM_NONE) return {};
    // The length is in 32-bit units, so at most 4096 items are read. The reply must match the
    // requested type exactly.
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
    // `atom()` already opened the connection, so `root_` is set here.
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
    // Propagate is off and the redirect and notify masks are used, so the message reaches the
    // window manager that selects substructure redirect on the root.
    xcb_send_event(connection_.get(), 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(connection_.get());
}

bool XcbClient::check(xcb_void_cookie_t cookie) {
    if (!isConnected()) return false;
    // A request with a reply, sent after it: once that reply is in, so is any
    // error of the earlier request.
    auto sync = reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection_.get()).sequence);
    // Without the sync reply, the fate of the earlier request is unknown. Its reply is discarded
    // so xcb does not keep it.
    if (!sync) {
        xcb_discard_reply(connection_.get(), cookie.sequence);
        return false;
    }
    void* result = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Once a later reply has arrived, xcb knows the earlier request completed, so this poll
    // reports it. A success has no error, and the result is null for a void request.
    if (!xcb_poll_for_reply(connection_.get(), cookie.sequence, &result, &error)) {
        xcb_discard_reply(connection_.get(), cookie.sequence);
        return false;
    }
    std::free(result);
    const bool done = error == nullptr;
    std::free(error);
    return done;
}

std::pair<std::uint32_t, std::uint32_t> XcbClient::count(std::map<xcb_window_t, Interests>& interests, xcb_window_t window,
                                                         std::uint32_t mask, int step) {
    // Builds the mask of bits that still have a positive count.
    const auto unite = [](const Interests& counts) {
        std::uint32_t all = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (counts[bit] > 0) all |= 1u << bit;
        }
        return all;
    };
    auto it = interests.find(window);
    if (it == interests.end()) {
        // Releasing on a window with no interests yields {0, 0}, so callers see no change and send
        // nothing.
        if (step < 0) return {0, 0};
        it = interests.emplace(window, Interests{}).first;
    }
    const std::uint32_t before = unite(it->second);
    for (int bit = 0; bit < 32; ++bit) {
        // Clamped at zero so an extra release cannot leave a negative count that a later select
        // would fail to lift. Example: A selects 0b101 and B selects 0b100, giving counts bit0=1
        // and bit2=2 with an unchanged union. When A releases 0b101, bit0 drops to 0 and bit2 to
        // 1, so the union becomes 0b100.
        if (mask & (1u << bit)) it->second[bit] = std::max(0, it->second[bit] + step);
    }
    const std::uint32_t after = unite(it->second);
    // A window with no bits left is dropped from the map.
    if (after == 0) interests.erase(it);
    return {before, after};
}

void XcbClient::selectEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected()) return;
    const auto [before, after] = count(coreInterests_, window, mask, 1);
    if (after == before) return;
    // The full union replaces this connection's event mask on the window, not just the bits added.
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &after);
    xcb_flush(connection_.get());
}

void XcbClient::releaseEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected()) return;
    const auto [before, after] = count(coreInterests_, window, mask, -1);
    if (after == before) return;
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &after);
    xcb_flush(connection_.get());
}

std::uint8_t XcbClient::rawInputOpcode() {
    // `rawInputAsked_` makes the result final. An unconnected client returns the stored value,
    // initially 0.
    if (rawInputAsked_ || !isConnected()) return rawInputOpcode_;
    // The server keeps the XInput version a client announced: it is asked once.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_.get(), &xcb_input_id);
    if (!extension || !extension->present) {
        rawInputAsked_ = true;
        return 0;
    }
    // Version 2.2 is announced, but the opcode is kept only when the server has at least 2.1.
    auto version = reply<xcb_input_xi_query_version_reply_t>(xcb_input_xi_query_version(connection_.get(), 2, 2).sequence);
    if (!version) return 0;  // no answer in time: asked again next time
    rawInputAsked_ = true;
    if (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1))
        rawInputOpcode_ = extension->major_opcode;
    return rawInputOpcode_;
}

xcb_void_cookie_t XcbClient::sendRawMask(xcb_window_t window, std::uint32_t mask, bool checked) {
    // A mask header followed by one 32-bit mask word, matching `mask_len` 1, which counts 4-byte
    // units.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = mask;
    // Each selection replaces the connection's earlier one for the window and
    // device: it always names the union of every interest.
    return checked ? xcb_input_xi_select_events_checked(connection_.get(), window, 1, &selection.head)
                   : xcb_input_xi_select_events(connection_.get(), window, 1, &selection.head);
}

bool XcbClient::selectRawEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected() || rawInputOpcode() == 0) return false;
    const auto [before, after] = count(rawInterests_, window, mask, 1);
    if (after == before) return true;
    // Sent checked so a refusal is seen. On failure the step is undone, restoring the counts as
    // they were before this call.
    if (!check(sendRawMask(window, after, true))) {
        count(rawInterests_, window, mask, -1);
        return false;
    }
    return true;
}

void XcbClient::releaseRawEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected()) return;
    const auto [before, after] = count(rawInterests_, window, mask, -1);
    if (after == before) return;
    // A release is not checked, only flushed.
    sendRawMask(window, after, false);
    xcb_flush(connection_.get());
}

Subscription XcbClient::addEventHandler(EventHandler handler) {
    auto subscription = events_.connect(std::move(handler));
    // A connection opened before the event loop's application was made is read from now on.
    if (connection_) startReading();
    return subscription;
}

void XcbClient::startReading() {
    // Called from open(): asks the connection nothing that would open it again.
    if (notifier_ || !connection_ || xcb_connection_has_error(connection_.get())) return;
    // The socket is read on the thread that made the client (the application's, when it had none yet).
    const QCoreApplication* application = QCoreApplication::instance();
    // On any other thread nothing starts; a later call from the right thread, such as the one
    // queued by `open()`, starts reading.
    if (!application || QThread::currentThread() != (home_ ? home_->thread() : application->thread())) return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    // The notifier is the context, so the connection ends when the notifier is destroyed.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    // Events read off the socket while a reply was awaited before now.
    deliverQueuedEvents();
}

bool XcbClient::waitReadable(std::chrono::steady_clock::time_point deadline) {
    // Rounded down to whole milliseconds; nothing left means the deadline has passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
    // A timeout (0) and an interrupted or failed poll (-1) both end the wait as not readable.
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

void* XcbClient::awaitReply(unsigned int sequence) {
    if (!isConnected()) return nullptr;
    // Flushed so the request is actually on the wire before waiting for its answer.
    xcb_flush(connection_.get());
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        void* result = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Returns 1 once either a reply or an error is in. On an error the result is null, which
        // is what the caller receives.
        if (xcb_poll_for_reply(connection_.get(), sequence, &result, &error)) {
            std::free(error);
            // Events read off the socket meanwhile wait in the queue, where the
            // socket notifier cannot see them.
            deliverQueuedEvents();
            return result;
        }
        // The reply is discarded so a late answer is not left in xcb's queue.
        if (xcb_connection_has_error(connection_.get()) || !waitReadable(deadline)) {
            xcb_discard_reply(connection_.get(), sequence);
            deliverQueuedEvents();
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
    // The deadline uses the shorter of the two timeouts.
    const auto deadline = std::chrono::steady_clock::now() + std::min(timeout, timeout_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            // The accepted event is freed without reaching the handlers. Events before it are
            // handed out in arrival order.
            const bool taken = accept(*event);
            if (taken) {
                std::free(event);
                deliverQueuedEvents();
                return true;
            }
            deliver(event);
        }
        if (xcb_connection_has_error(connection_.get()) || !waitReadable(deadline)) return false;
    }
}

void XcbClient::deliver(xcb_generic_event_t* event) {
    events_.emit(*event);
    // A destroyed window takes the connection's interests in it along.
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Only a notice about the window itself matches. A parent's substructure notice names the
        // parent as `event`, so it does not clear the child's interests.
        if (destroyed->window == destroyed->event) {
            coreInterests_.erase(destroyed->window);
            rawInterests_.erase(destroyed->window);
        }
    }
    std::free(event);
}

void XcbClient::drain() {
    // Cleared first so that a wait inside a handler can queue another drain.
    drainQueued_ = false;
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) deliver(event);
    // A broken connection's socket stays readable: stop watching it.
    if (xcb_connection_has_error(connection_.get()) && notifier_) notifier_->setEnabled(false);
}

void XcbClient::deliverQueuedEvents() {
    // At most one drain is pending at a time, and only once reading has started.
    if (drainQueued_ || !notifier_) return;
    drainQueued_ = true;
    // The notifier is the context, so a pending drain is dropped if the notifier is destroyed
    // first.
    QTimer::singleShot(0, notifier_.get(), [this] { drain(); });
}
