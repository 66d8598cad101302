/*
 * Follows the global pointer for shake detection on the shared XCB connection. prepare() runs once
 * at the first start: it reads the XInput opcode, checks XFixes, takes the pointer mapping and
 * registers handle() on the connection. start() then selects raw button and motion events and
 * XdndSelection owner notices on the root, and stop() or the destructor withdraws them. handle()
 * turns primary-button raw events into the leftDown and leftDragged callbacks, and counts each new
 * drag selection owner for dragChangeCount().
 */
#include "ShelfTool/Linux/X11PointerWatcher.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>

#include "PellomarCore/Linux/X11Support.h"

namespace {
// select() and unselect() pass this same mask, so a release withdraws exactly what a start asked
// for.
constexpr std::uint32_t rawMask =
    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
}  // namespace

std::unique_ptr<X11PointerWatcher> X11PointerWatcher::create(XcbClient& x) {
    // Not an X11 session. The shared connection is opened at the first start, not here.
    if (!X11Support::connection()) return nullptr;
    return std::unique_ptr<X11PointerWatcher>(new X11PointerWatcher(x));
}

X11PointerWatcher::X11PointerWatcher(XcbClient& x) : x_(x) {}

bool X11PointerWatcher::prepare() {
    // Later calls repeat the first answer without asking the server again, so a failed first
    // prepare stays failed.
    if (prepared_) return xinputOpcode_ != 0 && xfixesEventBase_ != 0;
    prepared_ = true;
    if (!x_.isConnected()) return false;
    xcb_connection_t* c = x_.connection();
    xinputOpcode_ = x_.rawInputOpcode();
    const auto* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // The event base is kept only when the version query gets a reply; otherwise it stays 0
        // and prepare() reports false.
        if (x_.reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version(c, 5, 0).sequence))
            xfixesEventBase_ = fixes->first_event;
    }
    dndSelection_ = x_.atom("XdndSelection");
    // If the mapping query fails, buttonMap_ stays empty and isPrimaryButton() falls back to
    // physical button 1.
    if (auto mapping = x_.reply<xcb_get_pointer_mapping_reply_t>(xcb_get_pointer_mapping(c).sequence)) {
        const auto* map = xcb_get_pointer_mapping_map(mapping.get());
        buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(mapping.get()));
    }
    // The handler is registered even when prepare() fails; handle() ignores everything until
    // started_ is set.
    events_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    return xinputOpcode_ != 0 && xfixesEventBase_ != 0;
}

X11PointerWatcher::~X11PointerWatcher() {
    // The handler captures this, so it is removed before anything else of the watcher goes away.
    events_.reset();
    if (started_) unselect();
}

bool X11PointerWatcher::select() {
    if (!x_.selectRawEvents(x_.root(), rawMask)) return false;
    if (!x_.check(xcb_xfixes_select_selection_input_checked(x_.connection(), x_.root(), dndSelection_,
                                                            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER))) {
        // A failed XFixes selection also withdraws the raw events, so a failed start leaves no
        // interest on the root.
        x_.releaseRawEvents(x_.root(), rawMask);
        return false;
    }
    return true;
}

void X11PointerWatcher::unselect() {
    x_.releaseRawEvents(x_.root(), rawMask);
    if (!x_.isConnected()) return;
    xcb_xfixes_select_selection_input(x_.connection(), x_.root(), dndSelection_, 0);
    // The selection request is unchecked, so the flush sends it now rather than with some later
    // request.
    xcb_flush(x_.connection());
}

bool X11PointerWatcher::start(Handlers handlers) {
    if (started_) return true;
    if (!prepare() || !select()) return false;
    handlers_ = std::move(handlers);
    started_ = true;
    // While stopped, releases are not seen, so an earlier press must not count as still held.
    leftDown_ = false;
    return true;
}

void X11PointerWatcher::stop() {
    if (!started_) return;
    started_ = false;
    handlers_ = {};
    unselect();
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

void X11PointerWatcher::handle(const xcb_generic_event_t& event) {
    // Events of other interests on the connection (the panel's raw presses
    // while the watcher is stopped, other windows' notices) are passed over.
    if (!started_) return;
    // The high bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const auto type = event.response_type & 0x7f;
    enum { none, press, release, motion } kind = none;
    if (type == xfixesEventBase_ + XCB_XFIXES_SELECTION_NOTIFY) {
        if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).selection == dndSelection_) ++dragCount_;
    } else if (type == XCB_GE_GENERIC && reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == xinputOpcode_) {
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        // The raw press layout is read for every XInput event, but detail is used only for presses
        // and releases.
        const auto button = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail;
        if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS && isPrimaryButton(button)) kind = press;
        if (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE && isPrimaryButton(button)) kind = release;
        if (generic.event_type == XCB_INPUT_RAW_MOTION) kind = motion;
    }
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
}
