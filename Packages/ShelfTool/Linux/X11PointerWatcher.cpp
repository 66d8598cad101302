#include "ShelfTool/Linux/X11PointerWatcher.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>
#include <chrono>
#include <cstdlib>

#include "PellomarCore/Linux/X11Support.h"

std::unique_ptr<X11PointerWatcher> X11PointerWatcher::create() {
    if (!X11Support::connection()) return nullptr;  // not an X11 session
    int screen = 0;
    auto connection = X11Support::openConnection(&screen);
    if (!connection) return nullptr;
    std::unique_ptr<X11PointerWatcher> watcher(new X11PointerWatcher(std::move(connection), screen));
    if (watcher->xinputOpcode_ == 0 || watcher->xfixesEventBase_ == 0) return nullptr;
    return watcher;
}

X11PointerWatcher::X11PointerWatcher(X11Support::Connection connection, int screen)
    : connection_(std::move(connection)), root_(X11Support::rootWindow(connection_.get(), screen)) {
    xinputOpcode_ = X11Support::rawInputOpcode(connection_.get());
    const auto* fixes = xcb_get_extension_data(connection_.get(), &xcb_xfixes_id);
    if (fixes && fixes->present) {
        auto version =
            xcb_xfixes_query_version_reply(connection_.get(), xcb_xfixes_query_version(connection_.get(), 5, 0), nullptr);
        if (version) xfixesEventBase_ = fixes->first_event;
        std::free(version);
    }
    dndSelection_ = X11Support::atom(connection_.get(), "XdndSelection");
    if (auto mapping = xcb_get_pointer_mapping_reply(connection_.get(), xcb_get_pointer_mapping(connection_.get()), nullptr)) {
        const auto* map = xcb_get_pointer_mapping_map(mapping);
        buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(mapping));
        std::free(mapping);
    }
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] { readEvents(); });
}

X11PointerWatcher::~X11PointerWatcher() {
    notifier_.reset();
}

bool X11PointerWatcher::select(bool on) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                              XCB_INPUT_XI_EVENT_MASK_RAW_MOTION
                        : 0;
    auto raw = xcb_input_xi_select_events_checked(connection_.get(), root_, 1, &selection.head);
    auto owner = xcb_xfixes_select_selection_input_checked(connection_.get(), root_, dndSelection_,
                                                           on ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER : 0);
    bool ok = true;
    for (auto cookie : {raw, owner}) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_.get(), cookie)) {
            std::free(error);
            ok = false;
        }
    }
    return ok;
}

bool X11PointerWatcher::start(Handlers handlers) {
    if (started_) return true;
    if (xcb_connection_has_error(connection_.get()) || !select(true)) {
        select(false);
        return false;
    }
    handlers_ = std::move(handlers);
    started_ = true;
    leftDown_ = false;
    notifier_->setEnabled(true);
    return true;
}

void X11PointerWatcher::stop() {
    if (!started_) return;
    started_ = false;
    handlers_ = {};
    notifier_->setEnabled(false);
    if (!xcb_connection_has_error(connection_.get())) select(false);
}

ScreenPoint X11PointerWatcher::location() const {
    const QPoint p = QCursor::pos();
    return {double(p.x()), double(p.y())};
}

double X11PointerWatcher::uptime() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool X11PointerWatcher::isPrimaryButton(std::uint32_t physical) const {
    // The mapping gives the logical button of each physical one (index physical - 1).
    if (physical >= 1 && physical <= buttonMap_.size()) return buttonMap_[physical - 1] == 1;
    return physical == 1;
}

void X11PointerWatcher::readEvents() {
    QPointer<QObject> alive(&context_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        const auto type = event->response_type & 0x7f;
        enum { none, press, release, motion } kind = none;
        if (type == xfixesEventBase_ + XCB_XFIXES_SELECTION_NOTIFY) {
            ++dragCount_;
        } else if (type == XCB_GE_GENERIC && reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension == xinputOpcode_) {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            const auto button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
            if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS && isPrimaryButton(button)) kind = press;
            if (generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE && isPrimaryButton(button)) kind = release;
            if (generic->event_type == XCB_INPUT_RAW_MOTION) kind = motion;
        }
        std::free(event);
        if (!started_) continue;
        if (kind == press) {
            leftDown_ = true;
            // A press on one of the program's own windows is not another program's drag.
            ownDrag_ = QGuiApplication::topLevelAt(QCursor::pos()) != nullptr;
            if (!ownDrag_ && handlers_.leftDown) handlers_.leftDown();
        } else if (kind == release) {
            leftDown_ = false;
        } else if (kind == motion && leftDown_ && !ownDrag_ && handlers_.leftDragged) {
            handlers_.leftDragged();
        }
        if (!alive) return;
    }
    if (xcb_connection_has_error(connection_.get())) notifier_->setEnabled(false);
}
