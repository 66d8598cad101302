#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"

#include "PellomarCore/Core/Log.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"

EwmhDockMessenger::EwmhDockMessenger() : x_(std::make_unique<XcbClient>()) {
    // Events outside a send (property changes of the root) need no answer.
    x_->setEventHandler([](const xcb_generic_event_t&) {});
}

EwmhDockMessenger::~EwmhDockMessenger() = default;

bool EwmhDockMessenger::send(const std::string& notification) {
    if (notification != ShowDesktopController::notification) return false;
    if (!x_->supports("_NET_SHOWING_DESKTOP")) {
        Log(LogCategory::showDesktop).error("The window manager cannot show the desktop (_NET_SHOWING_DESKTOP)");
        return false;
    }
    const xcb_atom_t showing = x_->atom("_NET_SHOWING_DESKTOP");
    if (!watchingRoot_) {
        x_->selectEvents(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
        watchingRoot_ = true;
    }
    const auto value = x_->property32(x_->root(), showing, XCB_ATOM_CARDINAL);
    const bool shown = !value.empty() && value.front() != 0;
    x_->sendToRoot(x_->root(), showing, {shown ? 0u : 1u, 0, 0, 0, 0});
    const xcb_window_t root = x_->root();
    x_->waitForEvent([root, showing](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == root && p.atom == showing;
    });
    return true;
}
