#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"

#include <unistd.h>

#include <QTimer>
#include <algorithm>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/X11Support.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"

namespace {
// How long the window manager gets to answer a request before it is sent again.
constexpr std::chrono::milliseconds answerTime(250);
}  // namespace

EwmhDockMessenger::EwmhDockMessenger(XcbClient* x, std::chrono::milliseconds followAfter) : x_(x) {
    if (x_ && x_->isConnected()) QTimer::singleShot(followAfter, &context_, [this] { follow(); });
}

EwmhDockMessenger::~EwmhDockMessenger() {
    if (!following_) return;
    x_->releaseEvents(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    for (const auto& [window, normal] : normal_) x_->releaseEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

bool EwmhDockMessenger::send(const std::string& notification) {
    if (notification != ShowDesktopController::notification) return false;
    if (!x_ || !x_->supports("_NET_SHOWING_DESKTOP")) {
        Log(LogCategory::showDesktop).error("The window manager cannot show the desktop (_NET_SHOWING_DESKTOP)");
        return false;
    }
    follow();
    sending_ = true;
    if (showingDesktop() || !stillAway().empty()) {
        if (showingDesktop()) requestShowingDesktop(false);
        // Whatever the window manager kept hidden comes back in the order the
        // windows were stacked; the one that had the focus comes last, in
        // front, with the focus (a window manager may have focused another,
        // such as this program's main window).
        for (xcb_window_t window : stillAway()) {
            if (window != focusAfter_) activate(window);
        }
        const auto managed = managedWindows();
        if (std::find(managed.begin(), managed.end(), focusAfter_) != managed.end()) activate(focusAfter_);
        putAside_.clear();
        focusAfter_ = XCB_WINDOW_NONE;
    } else {
        putAside_ = windowsOnScreen();
        focusAfter_ = focusToGiveBack(putAside_);
        requestShowingDesktop(true);
    }
    showing_ = showingDesktop();
    sending_ = false;
    return true;
}

bool EwmhDockMessenger::showingDesktop() {
    const auto value = x_->property32(x_->root(), x_->atom("_NET_SHOWING_DESKTOP"), XCB_ATOM_CARDINAL);
    return !value.empty() && value.front() != 0;
}

void EwmhDockMessenger::requestShowingDesktop(bool on) {
    const xcb_window_t root = x_->root();
    const xcb_atom_t showing = x_->atom("_NET_SHOWING_DESKTOP");
    const auto changed = [root, showing](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == root && p.atom == showing;
    };
    // The request names the state wanted, so sending it again is harmless; a
    // window manager was seen to let the first one pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        x_->sendToRoot(root, showing, {on ? 1u : 0u, 0, 0, 0, 0});
        if (x_->waitForEvent(changed, answerTime)) return;
    }
}

std::vector<xcb_window_t> EwmhDockMessenger::windowsOnScreen() {
    auto list = x_->property32(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    std::erase_if(list, [this](xcb_window_t w) { return !isOnScreen(w); });
    const auto active = x_->property32(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active.empty()) {
        if (auto it = std::find(list.begin(), list.end(), active.front()); it != list.end()) std::rotate(it, it + 1, list.end());
    }
    return list;
}

xcb_window_t EwmhDockMessenger::focusToGiveBack(const std::vector<xcb_window_t>& onScreen) {
    const xcb_atom_t type = x_->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t pid = x_->atom("_NET_WM_PID");
    const std::vector<xcb_atom_t> withoutFocus{x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP"), x_->atom("_NET_WM_WINDOW_TYPE_DOCK")};
    for (auto w = onScreen.rbegin(); w != onScreen.rend(); ++w) {
        const auto owner = x_->property32(*w, pid, XCB_ATOM_CARDINAL);
        if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(::getpid())) continue;
        const auto types = x_->property32(*w, type, XCB_ATOM_ATOM);
        if (!types.empty() && std::find(withoutFocus.begin(), withoutFocus.end(), types.front()) != withoutFocus.end()) continue;
        return *w;
    }
    return XCB_WINDOW_NONE;
}

std::vector<xcb_window_t> EwmhDockMessenger::stillAway() {
    if (putAside_.empty()) return {};
    const auto managed = managedWindows();
    std::vector<xcb_window_t> away;
    for (xcb_window_t w : putAside_) {
        if (std::find(managed.begin(), managed.end(), w) != managed.end() && !isOnScreen(w)) away.push_back(w);
    }
    return away;
}

std::vector<xcb_window_t> EwmhDockMessenger::managedWindows() {
    return x_->property32(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

bool EwmhDockMessenger::isOnScreen(xcb_window_t window) {
    auto attributes = x_->reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(x_->connection(), window).sequence);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    const auto state = x_->property32(window, x_->atom("WM_STATE"), x_->atom("WM_STATE"));
    return state.empty() || state.front() != X11Support::iconicState;
}

void EwmhDockMessenger::activate(xcb_window_t window) {
    x_->sendToRoot(window, x_->atom("_NET_ACTIVE_WINDOW"), {X11Support::sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

void EwmhDockMessenger::follow() {
    if (following_ || !x_->isConnected()) return;
    following_ = true;
    events_ = x_->addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    // Selected before anything is read, so that no change goes unseen.
    x_->selectEvents(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    showing_ = showingDesktop();
    followManagedWindows();
}

void EwmhDockMessenger::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (changed.window == x_->root()) {
        if (changed.atom == x_->atom("_NET_CLIENT_LIST")) {
            followManagedWindows();
        } else if (changed.atom == x_->atom("_NET_SHOWING_DESKTOP") && !sending_) {
            const bool now = showingDesktop();
            if (now && !showing_) takeShownByAnother();
            showing_ = now;
            const auto putAside = putAside_;
            forgetReturned(putAside);
        }
    } else if (changed.atom == x_->atom("WM_STATE") && normal_.contains(changed.window)) {
        readStates({changed.window});
        forgetReturned({changed.window});
    }
}

void EwmhDockMessenger::followManagedWindows() {
    const auto managed = managedWindows();
    std::vector<xcb_window_t> joined;
    for (xcb_window_t window : managed) {
        if (normal_.contains(window)) continue;
        x_->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
        joined.push_back(window);
    }
    for (auto it = normal_.begin(); it != normal_.end();) {
        if (std::find(managed.begin(), managed.end(), it->first) != managed.end()) {
            ++it;
            continue;
        }
        x_->releaseEvents(it->first, XCB_EVENT_MASK_PROPERTY_CHANGE);
        it = normal_.erase(it);
    }
    readStates(joined);
}

void EwmhDockMessenger::readStates(const std::vector<xcb_window_t>& windows) {
    const xcb_atom_t state = x_->atom("WM_STATE");
    std::vector<unsigned int> asked;
    for (xcb_window_t window : windows)
        asked.push_back(xcb_get_property(x_->connection(), 0, window, state, state, 0, 1).sequence);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto r = x_->reply<xcb_get_property_reply_t>(asked[i]);
        const bool read = r && r->format == 32 && r->type == state && xcb_get_property_value_length(r.get()) >= 4;
        normal_[windows[i]] =
            read && *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) == X11Support::normalState;
    }
}

void EwmhDockMessenger::takeShownByAnother() {
    putAside_.clear();
    for (xcb_window_t window : x_->property32(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
        if (auto it = normal_.find(window); it != normal_.end() && it->second) putAside_.push_back(window);
    }
    focusAfter_ = focusToGiveBack(putAside_);
}

void EwmhDockMessenger::forgetReturned(const std::vector<xcb_window_t>& windows) {
    if (showing_) return;
    std::erase_if(putAside_, [&](xcb_window_t window) {
        return std::find(windows.begin(), windows.end(), window) != windows.end() && isOnScreen(window);
    });
}
