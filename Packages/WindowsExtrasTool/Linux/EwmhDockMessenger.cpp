#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/X11Support.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"

namespace {
// How long the window manager gets to answer a request before it is sent again.
constexpr std::chrono::milliseconds answerTime(250);
// What the root's SubstructureNotify and PropertyChange tell: top-level
// windows mapped and unmapped, the flag, the window lists, the active window.
constexpr std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

const Log& showDesktopLog() {
    static const Log showDesktop(LogCategory::showDesktop);
    return showDesktop;
}

// Windows as the log shows them: "0x1a00003 0x1c00005".
std::string named(const std::vector<xcb_window_t>& windows) {
    std::ostringstream s;
    s << std::hex;
    for (xcb_window_t w : windows) s << (s.tellp() > 0 ? " 0x" : "0x") << w;
    return s.str();
}
}  // namespace

EwmhDockMessenger::EwmhDockMessenger(XcbClient* x, std::chrono::milliseconds followAfter) : x_(x), followAfter_(followAfter) {
    followTimer_.setSingleShot(true);
    QObject::connect(&followTimer_, &QTimer::timeout, &context_, [this] { follow(); });
}

EwmhDockMessenger::~EwmhDockMessenger() {
    unfollow();
}

void EwmhDockMessenger::startFollowing() {
    if (x_ && !following_) followTimer_.start(followAfter_);
}

void EwmhDockMessenger::stopFollowing() {
    followTimer_.stop();
    unfollow();
}

bool EwmhDockMessenger::send(const std::string& notification) {
    if (notification != ShowDesktopController::notification) return false;
    if (!x_ || !x_->supports("_NET_SHOWING_DESKTOP")) {
        showDesktopLog().error("The window manager cannot show the desktop (_NET_SHOWING_DESKTOP)");
        return false;
    }
    follow();
    sending_ = true;
    const bool shown = showingDesktop();
    const auto away = stillAway();
    showDesktopLog().debug("Send: desktop shown %d, put aside [%s], away [%s]", shown, named(putAside_), named(away));
    if (shown || !away.empty()) {
        if (shown) requestShowingDesktop(false);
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
        showDesktopLog().debug("Putting aside [%s]", named(putAside_));
        requestShowingDesktop(true);
    }
    showing_ = showingDesktop();
    shownSinceAside_ = showing_;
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
    lateAnswer_.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        x_->sendToRoot(root, showing, {on ? 1u : 0u, 0, 0, 0, 0});
        if (x_->waitForEvent(changed, answerTime)) {
            showDesktopLog().debug("Asked for the desktop shown %d: done", on);
            return;
        }
        showDesktopLog().debug("Asked for the desktop shown %d: no answer yet", on);
    }
    // A busy window manager may still answer: that change is this send's, not another client's.
    lateAnswer_ = on;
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
    showDesktopLog().debug("Activating [%s]", named({window}));
    x_->sendToRoot(window, x_->atom("_NET_ACTIVE_WINDOW"), {X11Support::sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

void EwmhDockMessenger::follow() {
    followTimer_.stop();
    if (following_ || !x_ || !x_->isConnected()) return;
    following_ = true;
    events_ = x_->addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    // Selected before anything is read, so that no change goes unseen.
    x_->selectEvents(x_->root(), rootEvents);
    showing_ = showingDesktop();
    followManagedWindows();
    showDesktopLog().debug("Following: desktop shown %d", showing_);
    // Shown before the windows were first read (before the program started,
    // say): the windows it put aside are those still in the normal state
    // (openbox unmaps them and leaves their state normal).
    if (showing_ && !sending_) takeShownByAnother();
}

void EwmhDockMessenger::unfollow() {
    if (!following_) return;
    following_ = false;
    events_ = {};
    x_->releaseEvents(x_->root(), rootEvents);
    normal_.clear();
    putAside_.clear();
    focusAfter_ = XCB_WINDOW_NONE;
    shownSinceAside_ = false;
    lateAnswer_.reset();
}

void EwmhDockMessenger::handle(const xcb_generic_event_t& event) {
    const int kind = event.response_type & 0x7f;
    if (kind == XCB_MAP_NOTIFY || kind == XCB_UNMAP_NOTIFY) {
        // Both events start with the same fields: the window whose children
        // are followed (the root), then the one mapped or unmapped.
        const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (e.event != x_->root()) return;
        showDesktopLog().debug("%s [%s]", kind == XCB_MAP_NOTIFY ? "Mapped" : "Unmapped", named({e.window}));
        refreshSoon();
        return;
    }
    if (kind != XCB_PROPERTY_NOTIFY) return;
    const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (changed.window != x_->root()) return;
    if (changed.atom == x_->atom("_NET_CLIENT_LIST")) {
        followManagedWindows();
        refreshSoon();
    } else if (changed.atom == x_->atom("_NET_SHOWING_DESKTOP")) {
        if (sending_) return;
        const bool now = showingDesktop();
        const bool answer = lateAnswer_ == now;
        lateAnswer_.reset();
        showDesktopLog().debug("Desktop shown %d, %s", now, answer ? "as asked" : "by another");
        if (now && !showing_ && !answer) takeShownByAnother();
        showing_ = now;
        if (now) shownSinceAside_ = true;
        // Whether the windows came back is read once the events at hand are
        // handled: a window manager that stops showing the desktop by itself
        // minimizes the windows it had put aside about when it clears the flag.
        refreshSoon();
    } else if (changed.atom == x_->atom("_NET_CLIENT_LIST_STACKING") || changed.atom == x_->atom("_NET_ACTIVE_WINDOW")) {
        refreshSoon();
    }
}

void EwmhDockMessenger::refreshSoon() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, &context_, [this] {
        refreshQueued_ = false;
        if (!following_) return;
        std::vector<xcb_window_t> windows;
        for (const auto& [window, normal] : normal_) windows.push_back(window);
        readStates(windows);
        forgetReturned();
    });
}

void EwmhDockMessenger::followManagedWindows() {
    const auto managed = managedWindows();
    std::vector<xcb_window_t> joined;
    for (xcb_window_t window : managed) {
        if (!normal_.contains(window)) joined.push_back(window);
    }
    std::erase_if(normal_,
                  [&](const auto& entry) { return std::find(managed.begin(), managed.end(), entry.first) == managed.end(); });
    readStates(joined);
}

void EwmhDockMessenger::readStates(const std::vector<xcb_window_t>& windows) {
    const xcb_atom_t state = x_->atom("WM_STATE");
    std::vector<unsigned int> asked;
    for (xcb_window_t window : windows)
        asked.push_back(xcb_get_property(x_->connection(), 0, window, state, state, 0, 1).sequence);
    std::vector<xcb_window_t> changed;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto r = x_->reply<xcb_get_property_reply_t>(asked[i]);
        const bool read = r && r->format == 32 && r->type == state && xcb_get_property_value_length(r.get()) >= 4;
        const bool normal =
            read && *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) == X11Support::normalState;
        const auto it = normal_.find(windows[i]);
        if (it == normal_.end() || it->second != normal) changed.push_back(windows[i]);
        normal_[windows[i]] = normal;
    }
    if (!changed.empty()) {
        std::vector<xcb_window_t> normal;
        std::copy_if(changed.begin(), changed.end(), std::back_inserter(normal), [this](xcb_window_t w) { return normal_[w]; });
        showDesktopLog().debug("States read: [%s] of [%s] normal", named(normal), named(changed));
    }
}

void EwmhDockMessenger::takeShownByAnother() {
    putAside_.clear();
    for (xcb_window_t window : x_->property32(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
        if (auto it = normal_.find(window); it != normal_.end() && it->second) putAside_.push_back(window);
    }
    focusAfter_ = focusToGiveBack(putAside_);
    shownSinceAside_ = true;
    showDesktopLog().debug("Shown by another: put aside [%s]", named(putAside_));
}

void EwmhDockMessenger::forgetReturned() {
    if (showing_ || !shownSinceAside_ || putAside_.empty()) return;
    const auto back = std::erase_if(putAside_, [this](xcb_window_t window) { return isOnScreen(window); });
    if (back > 0) showDesktopLog().debug("Back by other means: %d; still put aside [%s]", back, named(putAside_));
}
