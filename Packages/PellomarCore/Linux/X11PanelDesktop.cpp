#include "PellomarCore/Linux/X11PanelDesktop.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <string>

#include <xcb/xinput.h>

#include "PellomarCore/Linux/X11Support.h"

namespace {
// How long the window manager gets to manage the panel's window, and then to map it.
constexpr int presentPatienceMs = 2000;
constexpr int settleMs = 200;
}  // namespace

std::unique_ptr<X11PanelDesktop> X11PanelDesktop::create(XcbClient& x) {
    // Not an X11 session. The shared connection is opened at the first question, not here.
    if (!X11Support::connection()) return nullptr;
    return std::unique_ptr<X11PanelDesktop>(new X11PanelDesktop(x));
}

X11PanelDesktop::X11PanelDesktop(XcbClient& x) : x_(x) {
    events_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
}

X11PanelDesktop::~X11PanelDesktop() {
    events_.reset();
    stopRawEvents();
    stopPresenting();
}

bool X11PanelDesktop::hasCompositor() const {
    const xcb_atom_t selection = x_.atom("_NET_WM_CM_S" + std::to_string(x_.screenNumber()));
    if (selection == XCB_ATOM_NONE) return false;
    auto owner = x_.reply<xcb_get_selection_owner_reply_t>(xcb_get_selection_owner(x_.connection(), selection).sequence);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11PanelDesktop::startRawEvents() {
    if (rawEventsOn_) return true;
    if (!x_.selectRawEvents(x_.root(), XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)) return false;
    rawEventsOn_ = true;
    return true;
}

void X11PanelDesktop::stopRawEvents() {
    if (!rawEventsOn_) return;
    x_.releaseRawEvents(x_.root(), XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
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

void X11PanelDesktop::present(std::uint64_t window) {
    const auto showing = x_.property32(x_.root(), x_.atom("_NET_SHOWING_DESKTOP"), XCB_ATOM_CARDINAL);
    if (showing.empty() || showing.front() == 0) {
        stopPresenting();
        return;
    }
    presenting_ = static_cast<xcb_window_t>(window);
    const int presentation = ++presentation_;
    if (!watchingRoot_) {
        x_.selectEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
        watchingRoot_ = true;
    }
    QTimer::singleShot(presentPatienceMs, &context_, [this, presentation] {
        if (presentation == presentation_) stopPresenting();
    });
    presentIfKeptHidden();
}

void X11PanelDesktop::presentIfKeptHidden() {
    if (presenting_ == XCB_WINDOW_NONE) return;
    const auto managed = x_.property32(x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (std::find(managed.begin(), managed.end(), presenting_) == managed.end()) return;  // not yet
    // A window manager that shows the window maps it right after it lists it:
    // it gets a moment for that before the window counts as kept hidden.
    const xcb_window_t window = presenting_;
    stopPresenting();
    QTimer::singleShot(settleMs, &context_, [this, window, presentation = presentation_] {
        if (presentation != presentation_) return;  // another panel since
        auto attributes =
            x_.reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(x_.connection(), window).sequence);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED) return;  // gone, or shown
        const auto state = x_.property32(window, x_.atom("WM_STATE"), x_.atom("WM_STATE"));
        if (!state.empty() && state.front() == X11Support::normalState) return;
        x_.sendToRoot(window, x_.atom("_NET_ACTIVE_WINDOW"), {X11Support::sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    });
}

void X11PanelDesktop::stopPresenting() {
    presenting_ = XCB_WINDOW_NONE;
    if (!watchingRoot_) return;
    x_.releaseEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    watchingRoot_ = false;
}

void X11PanelDesktop::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (presenting_ != XCB_WINDOW_NONE && changed.window == x_.root() && changed.atom == x_.atom("_NET_CLIENT_LIST")) {
            presentIfKeptHidden();
        }
        return;
    }
    handlePress(event);
}

void X11PanelDesktop::handlePress(const xcb_generic_event_t& event) {
    // Other interests on the connection see raw presses too: only those asked for count.
    if (!rawEventsOn_ || (event.response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != x_.rawInputOpcode() || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
    const auto button = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail;
    if (button != 1 && button != 3) return;  // left and right presses only
    QPointer<QObject> alive(&context_);
    // Raw events carry no position: ask where the pointer is.
    auto pointer = x_.reply<xcb_query_pointer_reply_t>(xcb_query_pointer(x_.connection(), x_.root()).sequence);
    if (!pointer || !alive) return;
    const int x = pointer->root_x;
    const int y = pointer->root_y;
    auto watchers = watchers_;  // a watcher may end its own watch
    for (auto& [id, watcher] : watchers) {
        if (!alive) return;
        if (watchers_.count(id)) watcher(x, y);
    }
}

std::unique_ptr<PanelDesktop> makePanelDesktop(XcbClient& x) {
    return X11PanelDesktop::create(x);
}
