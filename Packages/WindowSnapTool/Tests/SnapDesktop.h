#pragma once
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include "PellomarCore/Linux/X11Support.h"
#include "X11Properties.h"

// Helpers of the snap desktop tests: a window of another program, and reads of
// its frame through Qt's X connection, apart from the adapter under test.
namespace SnapDesktop {

using X11Properties::activeWindow;
using X11Properties::property;
using X11Properties::root;

// Waits until the private desktop is complete: the window manager announces
// that it moves windows on request, and the tray along the top has taken its
// part of the work area (its strip along the top, or under window managers
// that keep the largest rectangle free, the tray's width along the right).
inline bool windowManagerReady() {
    xcb_connection_t* c = X11Support::connection();
    const xcb_atom_t wanted = X11Support::atom(c, "_NET_MOVERESIZE_WINDOW");
    return QTest::qWaitFor(
        [&] {
            const auto supported = property(root(), "_NET_SUPPORTED", XCB_ATOM_ATOM);
            const auto area = property(root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
            return std::find(supported.begin(), supported.end(), wanted) != supported.end() && area.size() >= 4 &&
                   (area[1] == 24 || area[2] < 1280);
        },
        10000);
}

struct Box {
    int x, y, width, height;
    bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// The part of the screen windows may use, as the window manager announces it.
inline Box workArea() {
    const auto a = property(root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    if (a.size() < 4) return {};
    return {int(a[0]), int(a[1]), int(a[2]), int(a[3])};
}

// The visible frame of a window in root coordinates: its client area grown by
// the window manager's frame extents.
inline std::optional<Box> frameOf(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root(), 0, 0), nullptr);
    std::optional<Box> out;
    if (g && t) {
        auto e = property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        if (e.size() != 4) e = {0, 0, 0, 0};
        out = Box{t->dst_x - int(e[0]), t->dst_y - int(e[2]), g->width + int(e[0] + e[1]), g->height + int(e[2] + e[3])};
    }
    std::free(g);
    std::free(t);
    return out;
}

// A plain window of another program, mapped and focused by the window manager;
// `kind` "shadow" or "terminal" makes it as pellomar-snap-target describes,
// "xterm" is a real xterm of about that size (in its 6 x 13 character cells).
struct TargetWindow {
    QProcess process;
    xcb_window_t window = XCB_WINDOW_NONE;
    TargetWindow(int x, int y, int width, int height, const char* kind = nullptr) {
        if (!windowManagerReady()) return;
        // A window manager that has just started can take many seconds on a loaded machine.
        const auto id = kind && QLatin1String(kind) == QLatin1String("xterm") ? startXterm(x, y, width, height)
                                                                              : startTarget(x, y, width, height, kind);
        if (id == XCB_WINDOW_NONE) return;
        // Managed (its frame extents are set) and in front.
        if (!QTest::qWaitFor([&] { return property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4; }, 20000)) {
            std::fprintf(stderr, "the window manager did not manage window %u within 20 s\n", id);
            return;
        }
        // xfwm4 started on a machine with every core busy was seen to manage
        // the first window mapped after it announced itself without giving it
        // the focus (no window active at all, for good): then it is brought in
        // front as a click on it in a pager would.
        if (!QTest::qWaitFor([&] { return activeWindow() == id; }, 3000)) {
            std::fprintf(stderr, "window %u managed but not given the focus: made active as a pager does\n", id);
            xcb_connection_t* c = X11Support::connection();
            X11Support::sendToRoot(c, id, X11Support::atom(c, "_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
            xcb_flush(c);
            if (!QTest::qWaitFor([&] { return activeWindow() == id; }, 5000)) {
                std::fprintf(stderr, "window %u is managed but not made active (active: %u)\n", id, activeWindow());
                return;
            }
        }
        window = id;
    }
    ~TargetWindow() {
        process.kill();
        process.waitForFinished(3000);
    }

private:
    xcb_window_t startTarget(int x, int y, int width, int height, const char* kind) {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/pellomar-snap-target");
        QStringList args{QString::number(x), QString::number(y), QString::number(width), QString::number(height)};
        if (kind) args << QString::fromLatin1(kind);
        process.start(program, args);
        if (!process.waitForReadyRead(20000)) return XCB_WINDOW_NONE;
        return static_cast<xcb_window_t>(process.readLine().trimmed().toULong());
    }
    xcb_window_t startXterm(int x, int y, int width, int height) {
        const QString title = QStringLiteral("snap xterm %1").arg(QCoreApplication::applicationPid());
        process.start(QStringLiteral("xterm"), {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                                                QStringLiteral("%1x%2+%3+%4").arg(width / 6).arg(height / 13).arg(x).arg(y)});
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                                 QLatin1Char('^') + title + QLatin1Char('$')});
        if (!search.waitForFinished(20000) || search.exitCode() != 0) return XCB_WINDOW_NONE;
        return static_cast<xcb_window_t>(search.readLine().trimmed().toULong());
    }
};

}  // namespace SnapDesktop
