#include "PellomarCore/Linux/X11PanelDesktop.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cstdlib>
#include <string>

#include <xcb/xinput.h>

#include "PellomarCore/Linux/X11Support.h"

std::unique_ptr<X11PanelDesktop> X11PanelDesktop::create() {
    if (!X11Support::connection()) return nullptr;  // not an X11 session
    int screen = 0;
    auto connection = X11Support::openConnection(&screen);
    if (!connection) return nullptr;
    return std::unique_ptr<X11PanelDesktop>(new X11PanelDesktop(std::move(connection), screen));
}

X11PanelDesktop::X11PanelDesktop(X11Support::Connection connection, int screen)
    : connection_(std::move(connection)), screenNumber_(screen), root_(X11Support::rootWindow(connection_.get(), screen)) {
    xinputOpcode_ = X11Support::rawInputOpcode(connection_.get());
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11PanelDesktop::~X11PanelDesktop() {
    notifier_.reset();
}

bool X11PanelDesktop::hasCompositor() const {
    return X11Support::selectionOwner(connection_.get(), "_NET_WM_CM_S" + std::to_string(screenNumber_)).has_value();
}

namespace {
// Asks for (or stops) raw button presses of every master pointer on `root`.
xcb_void_cookie_t selectRawButtonPresses(xcb_connection_t* connection, xcb_window_t root, bool on) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    return xcb_input_xi_select_events_checked(connection, root, 1, &selection.head);
}
}  // namespace

bool X11PanelDesktop::startRawEvents() {
    if (rawEventsOn_) return true;
    if (xinputOpcode_ == 0 || xcb_connection_has_error(connection_.get())) return false;
    if (xcb_generic_error_t* error =
            xcb_request_check(connection_.get(), selectRawButtonPresses(connection_.get(), root_, true))) {
        std::free(error);
        return false;
    }
    rawEventsOn_ = true;
    return true;
}

void X11PanelDesktop::stopRawEvents() {
    if (!rawEventsOn_) return;
    xcb_discard_reply(connection_.get(), selectRawButtonPresses(connection_.get(), root_, false).sequence);
    xcb_flush(connection_.get());
    rawEventsOn_ = false;
}

Subscription X11PanelDesktop::watchButtonPresses(std::function<void(int x, int y)> onPress) {
    if (!startRawEvents()) return {};
    const int id = nextWatcher_++;
    watchers_[id] = std::move(onPress);
    QPointer<QObject> alive(&context_);
    return Subscription([this, alive, id] {
        if (!alive) return;
        watchers_.erase(id);
        if (watchers_.empty()) stopRawEvents();
    });
}

void X11PanelDesktop::readEvents() {
    QPointer<QObject> alive(&context_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        const bool isRawPress = (event->response_type & 0x7f) == XCB_GE_GENERIC &&
                                reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension == xinputOpcode_ &&
                                reinterpret_cast<xcb_ge_generic_event_t*>(event)->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        uint32_t button = 0;
        if (isRawPress) button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
        std::free(event);
        if (!isRawPress || (button != 1 && button != 3)) continue;  // left and right presses only
        // Raw events carry no position: ask where the pointer is.
        auto pointer = xcb_query_pointer_reply(connection_.get(), xcb_query_pointer(connection_.get(), root_), nullptr);
        if (!pointer) continue;
        const int x = pointer->root_x;
        const int y = pointer->root_y;
        std::free(pointer);
        auto watchers = watchers_;  // a watcher may end its own watch
        for (auto& [id, watcher] : watchers) {
            if (!alive) return;
            if (watchers_.count(id)) watcher(x, y);
        }
    }
    if (xcb_connection_has_error(connection_.get())) notifier_->setEnabled(false);
}

std::unique_ptr<PanelDesktop> makePanelDesktop() {
    return X11PanelDesktop::create();
}
