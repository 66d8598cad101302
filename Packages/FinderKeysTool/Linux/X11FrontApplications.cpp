#include "FinderKeysTool/Linux/X11FrontApplications.h"

#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <cstdlib>

#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"

X11FrontApplications::X11FrontApplications() {
    connection_ = X11Support::openConnection();
    if (!connection_) return;
    activeAtom_ = X11Support::atom(connection_.get(), "_NET_ACTIVE_WINDOW");
    // This connection's own interest in the root's properties; Qt's mask on its
    // connection is not touched.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_.get(), X11Windows::root(connection_.get()), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
    lastActive_ = X11Windows::activeWindow(connection_.get()).value_or(0);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

X11FrontApplications::~X11FrontApplications() {
    notifier_.reset();
}

std::optional<RunningApplication> X11FrontApplications::frontmost() const {
    if (!connection_) return std::nullopt;
    const auto window = X11Windows::activeWindow(connection_.get());
    if (!window || *window == 0) return std::nullopt;
    const auto pid =
        X11Support::property32(connection_.get(), *window, X11Support::atom(connection_.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    RunningApplication application;
    application.processIdentifier = pid.empty() ? 0 : static_cast<std::int32_t>(pid.front());
    application.bundleIdentifier = X11Windows::applicationID(connection_.get(), *window);
    if (application.bundleIdentifier == fileManagerID) application.bundleIdentifier = FinderAutomation::finderBundleIdentifier;
    return application;
}

Subscription X11FrontApplications::observe(std::function<void(std::optional<RunningApplication>)> observer) {
    return activated_.connect(std::move(observer));
}

void X11FrontApplications::drain() {
    // Reading the new front window makes round trips, during which further
    // notices may be queued without the socket showing them: read until none is left.
    for (;;) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeAtom_) {
                changed = true;
            }
            std::free(event);
        }
        if (!changed) return;
        const auto active = X11Windows::activeWindow(connection_.get()).value_or(0);
        if (active == lastActive_) continue;
        lastActive_ = active;
        activated_.emit(frontmost());
    }
}
