/*
 * Reports the program owning the window manager's active window as a RunningApplication and
 * signals each change of it. Nothing is asked of the connection until frontmost() or observe()
 * first calls watch(), which looks up the atom, subscribes to root property changes and records
 * the current active window. handle() then filters property notices and, whenever the active
 * window differs from the last one seen, emits a fresh frontmost() reading.
 */
#include "FinderKeysTool/Linux/X11FrontApplications.h"

#include <xcb/xcb.h>

#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Linux/X11Windows.h"

X11FrontApplications::X11FrontApplications(XcbClient& x) : x_(x) {}

void X11FrontApplications::watch() const {
    // asked_ is set before the connection check, so watch() runs at most once and a client that
    // was disconnected on the first call is never retried.
    if (asked_) return;
    asked_ = true;
    if (!x_.isConnected()) return;
    activeAtom_ = x_.atom("_NET_ACTIVE_WINDOW");
    // An interest of its own in the root's properties; Qt's mask on its
    // connection is not touched.
    x_.selectEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    watching_ = true;
    // Seeded here so that a first notice which only rewrites the same window emits nothing.
    lastActive_ = activeWindow();
    // watch() is const so that const frontmost() can start it, while the handler needs a mutable
    // object to call handle().
    auto* self = const_cast<X11FrontApplications*>(this);
    events_ = x_.addEventHandler([self](const xcb_generic_event_t& event) { self->handle(event); });
}

X11FrontApplications::~X11FrontApplications() {
    events_.reset();
    // The root interest is given back only when watch() actually took it.
    if (watching_) x_.releaseEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
}

xcb_window_t X11FrontApplications::activeWindow() const {
    const auto active = x_.property32(x_.root(), activeAtom_, XCB_ATOM_WINDOW);
    // A missing or empty property counts as no active window.
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

std::optional<RunningApplication> X11FrontApplications::frontmost() const {
    watch();
    if (!x_.isConnected()) return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    const auto pid = x_.property32(window, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    RunningApplication application;
    // Zero when the window carries no _NET_WM_PID.
    application.processIdentifier = pid.empty() ? 0 : static_cast<std::int32_t>(pid.front());
    application.bundleIdentifier = X11Windows::applicationID(x_.connection(), window);
    // That helper waits on the connection directly: the events it read meanwhile go on.
    x_.deliverQueuedEvents();
    if (application.bundleIdentifier == fileManagerID) application.bundleIdentifier = FinderAutomation::finderBundleIdentifier;
    return application;
}

Subscription X11FrontApplications::observe(std::function<void(std::optional<RunningApplication>)> observer) {
    watch();
    return activated_.connect(std::move(observer));
}

void X11FrontApplications::handle(const xcb_generic_event_t& event) {
    // The high bit marks events sent with SendEvent; masking it lets such notices count as well.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notice.window != x_.root() || notice.atom != activeAtom_) return;
    const xcb_window_t active = activeWindow();
    // Notices that write the same window again are dropped, so observers hear only real changes.
    if (active == lastActive_) return;
    lastActive_ = active;
    activated_.emit(frontmost());
}
