#include "WindowSnapTool/Linux/XcbWindowSystem.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"
#include "WindowSnapTool/Core/WorkAreas.h"

namespace {
constexpr std::uint32_t northWestGravity = 1;
constexpr std::uint32_t moveXY = (1u << 8) | (1u << 9);
constexpr std::uint32_t resizeWH = (1u << 10) | (1u << 11);
using X11Support::sourcePager;
constexpr std::uint32_t stateRemove = 0;
constexpr std::uint32_t stateAdd = 1;
// What the window system follows of the windows it has acted on.
constexpr std::uint32_t watchedEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

int rounded(double v) {
    return static_cast<int>(std::lround(v));
}
}  // namespace

XcbWindowSystem::XcbWindowSystem(XcbClient& x) : x_(x) {
    events_ = x_.addEventHandler([this](const xcb_generic_event_t& e) { handle(e); });
    // xcb asks the server about an extension once, at first use, and waits for
    // the answer without a bound: the question goes out as the connection
    // opens, so no snap ever waits on it.
    x_.prefetchExtension(&xcb_randr_id);
}

XcbWindowSystem::~XcbWindowSystem() {
    events_.reset();
    for (Window window : watched_) x_.releaseEvents(window, watchedEvents);
}

bool XcbWindowSystem::isTrusted() const {
    return x_.isConnected() && x_.supports("_NET_ACTIVE_WINDOW") && x_.supports("_NET_MOVERESIZE_WINDOW");
}

std::string XcbWindowSystem::windowManagerName() {
    if (!x_.isConnected()) return {};
    const auto check = x_.property32(x_.root(), x_.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty() || check.front() == XCB_WINDOW_NONE) return {};
    return X11Windows::text(x_.connection(), check.front(), "_NET_WM_NAME").value_or("");
}

std::optional<WindowSystem::Window> XcbWindowSystem::focusedWindow() {
    const auto active = x_.property32(x_.root(), x_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
    const Window window = active.front();
    // The desktop and the panels can hold the focus, but are not windows to lay out.
    for (std::uint32_t type : x_.property32(window, x_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)) {
        if (type == x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP") || type == x_.atom("_NET_WM_WINDOW_TYPE_DOCK")) return std::nullopt;
    }
    watch(window);
    return window;
}

void XcbWindowSystem::watch(Window window) {
    if (watched_.insert(window).second) x_.selectEvents(window, watchedEvents);
}

std::optional<XcbWindowSystem::Box> XcbWindowSystem::client(Window window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto positionCookie = xcb_translate_coordinates(c, window, x_.root(), 0, 0);
    auto geometry = x_.reply<xcb_get_geometry_reply_t>(geometryCookie.sequence);
    auto position = x_.reply<xcb_translate_coordinates_reply_t>(positionCookie.sequence);
    if (!geometry || !position) return std::nullopt;
    return Box{position->dst_x, position->dst_y, geometry->width, geometry->height};
}

XcbWindowSystem::Extents XcbWindowSystem::decorations(Window window) {
    const auto v = x_.property32(window, x_.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (v.size() != 4) return {};
    return {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

XcbWindowSystem::Extents XcbWindowSystem::shadow(Window window) {
    const auto v = x_.property32(window, x_.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (v.size() != 4) return {};
    return {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

XcbWindowSystem::Extents XcbWindowSystem::extents(Window window) {
    const Extents frame = decorations(window), inner = shadow(window);
    return {frame.left - inner.left, frame.right - inner.right, frame.top - inner.top, frame.bottom - inner.bottom};
}

std::optional<XcbWindowSystem::Box> XcbWindowSystem::visibleFrame(Window window) {
    const auto area = client(window);
    if (!area) return std::nullopt;
    const Extents e = extents(window);
    return Box{area->x - e.left, area->y - e.top, area->width + e.left + e.right, area->height + e.top + e.bottom};
}

std::vector<XcbWindowSystem::Box> XcbWindowSystem::monitors() {
    if (!x_.isConnected()) return {};
    xcb_connection_t* c = x_.connection();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    bool haveMonitors = false;
    if (randr && randr->present) {
        auto version = x_.reply<xcb_randr_query_version_reply_t>(xcb_randr_query_version(c, 1, 5).sequence);
        haveMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    if (!haveMonitors) {
        // Without monitors to ask about, the whole root window is the one screen.
        auto root = x_.reply<xcb_get_geometry_reply_t>(xcb_get_geometry(c, x_.root()).sequence);
        if (!root) return {};
        return {Box{0, 0, root->width, root->height}};
    }
    auto reply = x_.reply<xcb_randr_get_monitors_reply_t>(xcb_randr_get_monitors(c, x_.root(), 1).sequence);
    if (!reply) return {};
    std::vector<Box> list;
    std::optional<Box> primary;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const Box box{it.data->x, it.data->y, it.data->width, it.data->height};
        if (box.width <= 0 || box.height <= 0) continue;
        if (it.data->primary && !primary) {
            primary = box;
        } else {
            list.push_back(box);
        }
    }
    if (primary) list.insert(list.begin(), *primary);
    return list;
}

std::vector<XcbWindowSystem::Box> XcbWindowSystem::visibleAreas(const std::vector<Box>& monitors) {
    const auto desktop = x_.property32(x_.root(), x_.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const std::uint32_t current = desktop.empty() ? 0 : desktop.front();
    const auto areas = x_.property32(x_.root(), x_.atom("_GTK_WORKAREAS_D" + std::to_string(current)), XCB_ATOM_CARDINAL);
    if (auto visible = WorkAreas::fromMonitorAreas(monitors, areas)) return *visible;

    const auto workArea = x_.property32(x_.root(), x_.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const auto clients = x_.property32(x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients.empty()) {
        auto root = x_.reply<xcb_get_geometry_reply_t>(xcb_get_geometry(x_.connection(), x_.root()).sequence);
        if (!root) return {};
        std::vector<WorkAreas::Strut> struts;
        for (std::uint32_t window : clients) {
            const auto partial = x_.property32(window, x_.atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
            const auto plain = partial.size() == 12 ? std::vector<std::uint32_t>()
                                                    : x_.property32(window, x_.atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL);
            if (auto strut = WorkAreas::strut(partial, plain, root->width, root->height)) struts.push_back(*strut);
        }
        // A panel of the window manager's own (IceWM's taskbar) shows only in its work area.
        if (const auto area = WorkAreas::desktopArea(workArea, current)) {
            if (auto extra = WorkAreas::beyondStruts(struts, *area, root->width, root->height)) struts.push_back(*extra);
        }
        return WorkAreas::lessStruts(monitors, struts, root->width, root->height);
    }

    return WorkAreas::withinWorkArea(monitors, workArea, current);
}

std::optional<Rect> XcbWindowSystem::frame(Window window) {
    const auto list = monitors();
    if (list.empty()) return std::nullopt;
    const auto visible = visibleFrame(window);
    if (!visible) return std::nullopt;
    const Box& first = list.front();
    return Rect{double(visible->x - first.x), double(visible->y - first.y), double(visible->width), double(visible->height)};
}

std::vector<WindowSystem::Screen> XcbWindowSystem::screens() {
    const auto list = monitors();
    if (list.empty()) return {};
    const auto visible = visibleAreas(list);
    if (visible.size() != list.size()) return {};
    // Screen coordinates: y up from the bottom edge of the first monitor.
    const Box& first = list.front();
    const auto toScreen = [&first](const Box& b) {
        return Rect{double(b.x - first.x), double((first.y + first.height) - (b.y + b.height)), double(b.width),
                    double(b.height)};
    };
    std::vector<Screen> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back({toScreen(list[i]), toScreen(visible[i])});
    return out;
}

bool XcbWindowSystem::setFrame(Window window, const Rect& target) {
    const auto list = monitors();
    if (list.empty() || !client(window)) return false;
    // Its configure and property events tell when the window manager has acted.
    watch(window);
    const Box& first = list.front();
    const Box wanted{rounded(target.x) + first.x, rounded(target.y) + first.y, std::max(1, rounded(target.width)),
                     std::max(1, rounded(target.height))};
    const auto areas = visibleAreas(list);
    const bool fills = std::find(areas.begin(), areas.end(), wanted) != areas.end();
    if (isMaximized(window)) {
        // Already filling that screen: nothing to do.
        if (fills && visibleFrame(window) == wanted) return true;
        // Window managers ignore moves of maximized windows.
        setMaximized(window, false);
    }
    // A frame against the right edge of a screen's usable part, and not
    // spanning it, stays against that edge when it comes out narrower.
    bool keepRightEdge = false;
    for (const Box& area : areas) {
        if (wanted.x + wanted.width == area.x + area.width && wanted.x != area.x) keepRightEdge = true;
    }
    place(window, wanted, keepRightEdge);
    // A window that sizes in steps (a terminal) is left a few points short of
    // the whole screen; the window manager's maximized state fills it, and a
    // later move takes that state away again. Some window managers keep the
    // steps even then (KWin), or put a maximized window's borders past the
    // screen's edges (IceWM): there the state is given back, and with it the
    // frame the move gave.
    if (fills && visibleFrame(window) != wanted) {
        setMaximized(window, true);
        if (visibleFrame(window) != wanted) setMaximized(window, false);
    }
    return true;
}

bool XcbWindowSystem::isMaximized(Window window) {
    const auto state = x_.property32(window, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const xcb_atom_t vertical = x_.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    return std::find(state.begin(), state.end(), vertical) != state.end() ||
           std::find(state.begin(), state.end(), horizontal) != state.end();
}

void XcbWindowSystem::setMaximized(Window window, bool maximized) {
    const xcb_atom_t stateAtom = x_.atom("_NET_WM_STATE");
    const auto changes = [window](std::initializer_list<xcb_atom_t> atoms) {
        return [window, atoms = std::vector<xcb_atom_t>(atoms)](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return p.window == window && std::find(atoms.begin(), atoms.end(), p.atom) != atoms.end();
        };
    };
    // Events that came before this request say nothing about it.
    x_.waitForEvent([](const xcb_generic_event_t&) { return false; }, std::chrono::milliseconds(0));
    const Extents before = extents(window);
    x_.sendToRoot(window, stateAtom,
                  {maximized ? stateAdd : stateRemove, x_.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), sourcePager, 0});
    for (int i = 0; i < 4 && isMaximized(window) != maximized; ++i) {
        if (!x_.waitForEvent(changes({stateAtom}))) break;
    }
    if (maximized) {
        settle(window);
    } else if (extents(window) == before) {
        // Leaving the maximized state changes the frame (its borders come
        // back), so a move is sized once the window manager has done that.
        x_.waitForEvent(changes({x_.atom("_NET_FRAME_EXTENTS"), x_.atom("_GTK_FRAME_EXTENTS")}), std::chrono::milliseconds(250));
    }
}

void XcbWindowSystem::place(Window window, const Box& wanted, bool keepRightEdge) {
    const auto before = visibleFrame(window);
    if (!before || *before == wanted) return;
    // Events that came before this request say nothing about it.
    x_.waitForEvent([](const xcb_generic_event_t&) { return false; }, std::chrono::milliseconds(0));
    const Extents frame = decorations(window), inner = shadow(window);
    // North-west gravity: the position is that of the window manager's frame
    // (the visible frame plus any shadow), the size that of the client area.
    const int x = wanted.x - inner.left;
    const int y = wanted.y - inner.top;
    const int width = std::max(1, wanted.width - frame.left - frame.right + inner.left + inner.right);
    const int height = std::max(1, wanted.height - frame.top - frame.bottom + inner.top + inner.bottom);
    const xcb_atom_t moveResize = x_.atom("_NET_MOVERESIZE_WINDOW");
    x_.sendToRoot(window, moveResize,
                  {northWestGravity | moveXY | resizeWH | (sourcePager << 12), std::uint32_t(x), std::uint32_t(y),
                   std::uint32_t(width), std::uint32_t(height)});
    settle(window);

    const auto landed = visibleFrame(window);
    if (!landed || *landed == *before) return;  // refused, or not yet done: nothing to correct
    const int dx = (keepRightEdge ? wanted.x + wanted.width - landed->width : wanted.x) - landed->x;
    const int dy = wanted.y - landed->y;
    if (dx == 0 && dy == 0) return;
    // The same request, shifted (fluxbox was seen to mishandle one that names
    // no size).
    x_.sendToRoot(window, moveResize,
                  {northWestGravity | moveXY | resizeWH | (sourcePager << 12), std::uint32_t(x + dx), std::uint32_t(y + dy),
                   std::uint32_t(width), std::uint32_t(height)});
    settle(window);
}

void XcbWindowSystem::settle(Window window) {
    const auto configured = [window](const xcb_generic_event_t& event) {
        return (event.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
               reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window;
    };
    // The first answer, then any that follow close behind it (a window manager
    // may configure the window in more than one step).
    if (!x_.waitForEvent(configured, std::chrono::milliseconds(300))) return;
    while (x_.waitForEvent(configured, std::chrono::milliseconds(40))) {
    }
}

void XcbWindowSystem::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_DESTROY_NOTIFY) return;
    const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
    if (destroyed.window != destroyed.event || !watched_.erase(destroyed.window)) return;
    windowClosed.emit(destroyed.window);
}
