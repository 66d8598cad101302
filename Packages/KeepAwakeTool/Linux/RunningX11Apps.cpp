/*
 * Lists the applications that have ordinary windows on the X display, each named from its desktop
 * entry. windows() reads the window manager's client list, sends every per-window property
 * request, and only then reads the replies. appsOf drops non-normal windows, taskbar-skipped
 * windows and this program's own windows, and takes an id from the application hint or WM_CLASS.
 * It looks up a localized Name for that id, removes repeated pairs and sorts the result. Both
 * running() and isRunning() build a fresh window list on each call.
 */
#include "KeepAwakeTool/Linux/RunningX11Apps.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Xdg.h"
#include "PellomarCore/Linux/X11Support.h"

namespace fs = std::filesystem;

namespace {
// Longer names are cut to 119 characters plus an ellipsis, so a 150-character name comes out 120
// long.
constexpr std::size_t maxNameLength = 120;
// Used as the long_length of the client-list request, in 32-bit units, so at most 4096 window ids
// are read.
constexpr std::uint32_t maxWindows = 4096;

// The user's data home comes first; because desktopEntryName stops at the first match in directory
// order, the user's entries shadow system ones.
std::vector<fs::path> xdgApplicationDirs() {
    std::vector<fs::path> dirs{FileSystem::dataHome() / "applications"};
    for (const auto& dir : Xdg::dataDirs()) dirs.push_back(dir / "applications");
    return dirs;
}

// Without '/' and with no leading dot, the id can only name a file directly inside an application
// directory.
bool isPlainFileName(const std::string& id) {
    if (id.empty() || id.size() > 200 || id.front() == '.') return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// Yields empty text when the request failed (its error is discarded) or the property is not 8-bit.
std::string xcbText(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    std::string text;
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 8) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        }
        std::free(reply);
    }
    return text;
}

std::vector<std::uint32_t> xcbWords(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    std::vector<std::uint32_t> words;
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The value length is in bytes, so dividing by 4 gives the number of 32-bit words.
            words.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return words;
}
}  // namespace

// An empty list selects the XDG application directories.
RunningX11Apps::RunningX11Apps(std::vector<fs::path> applicationDirs)
    : dirs_(applicationDirs.empty() ? xdgApplicationDirs() : std::move(applicationDirs)) {}

std::string RunningX11Apps::displayText(const std::string& text) {
    // Control characters (new lines, escapes, bidirectional overrides are
    // left to the plain-text label) go; invalid UTF-8 becomes U+FFFD.
    QString clean = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Removes C0/C1 controls and the Unicode line and paragraph separators.
    clean.removeIf([](QChar ch) { return ch.category() == QChar::Other_Control || ch == QChar(0x2028) || ch == QChar(0x2029); });
    clean = clean.trimmed();
    if (clean.size() > static_cast<qsizetype>(maxNameLength)) clean = clean.left(maxNameLength - 1) + QChar(0x2026);
    return clean.toStdString();
}

std::optional<std::string> RunningX11Apps::idOf(const Window& window) {
    // The GTK/KDE application hint is tried before the WM_CLASS class; a candidate that cleans to
    // empty falls through to the next.
    for (const auto* candidate : {&window.applicationID, &window.wmClass}) {
        auto id = displayText(*candidate);
        // A desktop-file hint may carry the ".desktop" suffix.
        if (id.size() > 8 && id.ends_with(".desktop")) id.resize(id.size() - 8);
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

std::optional<std::string> RunningX11Apps::desktopEntryName(const std::string& id) const {
    if (!isPlainFileName(id)) return std::nullopt;
    // "Firefox" tries "Firefox.desktop" and then "firefox.desktop" in each directory, in order;
    // the first non-empty Name wins.
    std::vector<std::string> names{id + ".desktop"};
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != id) names.push_back(lower + ".desktop");
    const auto languages = Xdg::preferredLanguages();
    for (const auto& dir : dirs_) {
        for (const auto& name : names) {
            const auto file = DesktopEntry::readKeyFile(dir / name);
            if (!file) continue;
            const auto main = file->find("Desktop Entry");
            if (main == file->end()) continue;
            if (const auto value = DesktopEntry::localized(main->second, "Name", languages)) {
                if (auto text = displayText(DesktopEntry::stringValue(*value)); !text.empty()) return text;
            }
        }
    }
    return std::nullopt;
}

std::vector<WatchedApp> RunningX11Apps::appsOf(const std::vector<Window>& windows, const std::string& ownID, pid_t ownPID) const {
    std::vector<WatchedApp> apps;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& window : windows) {
        if (!window.normal || window.skipTaskbar) continue;
        // Windows without a _NET_WM_PID are kept.
        if (window.pid && *window.pid == ownPID) continue;
        const auto id = idOf(window);
        if (!id || *id == ownID) continue;
        auto name = desktopEntryName(*id);
        // Without a desktop entry, the raw WM_CLASS class cleaned for display serves as the name.
        if (!name) name = displayText(window.wmClass);
        if (name->empty()) continue;
        // Duplicates are by (id, name) pair, so one id showing two different names appears twice.
        if (seen.insert({*id, *name}).second) apps.push_back({*id, *name});
    }
    // People sort names as the file manager does: case aside, numbers by value.
    // The "C" locale has no such order of its own: English stands in for it.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal names are ordered by id, which keeps the order stable between calls.
    std::stable_sort(apps.begin(), apps.end(), [&collator](const WatchedApp& a, const WatchedApp& b) {
        const int order = collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name));
        return order != 0 ? order < 0 : a.bundleID < b.bundleID;
    });
    return apps;
}

bool RunningX11Apps::isRunning(const std::string& bundleID) const {
    const auto list = windows();
    // A window with no usable id gives nullopt, which never equals a bundle id.
    return std::any_of(list.begin(), list.end(), [&](const Window& w) { return idOf(w) == bundleID; });
}

std::vector<WatchedApp> RunningX11Apps::running() const {
    return appsOf(windows(), ProgramIdentity::bundleIdentifier, ::getpid());
}

std::vector<RunningX11Apps::Window> RunningX11Apps::windows() const {
    std::vector<Window> list;
    xcb_connection_t* c = X11Support::connection();
    // Without an X connection there are no windows and so no apps.
    if (!c) return list;
    const auto root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
    const auto clientList = X11Support::atom(c, "_NET_CLIENT_LIST");
    const auto gtkID = X11Support::atom(c, "_GTK_APPLICATION_ID");
    const auto kdeFile = X11Support::atom(c, "_KDE_NET_WM_DESKTOP_FILE");
    const auto type = X11Support::atom(c, "_NET_WM_WINDOW_TYPE");
    const auto normal = X11Support::atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const auto state = X11Support::atom(c, "_NET_WM_STATE");
    const auto skip = X11Support::atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto pid = X11Support::atom(c, "_NET_WM_PID");
    auto ids = xcbWords(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, maxWindows));
    struct Cookies {
        xcb_get_property_cookie_t gtk, kde, wmClass, type, state, pid;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    // Sending all six requests for every window before reading any reply overlaps the round trips
    // instead of waiting once per property.
    for (auto w : ids) {
        cookies.push_back({xcb_get_property(c, 0, w, gtkID, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                           xcb_get_property(c, 0, w, kdeFile, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                           xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                           xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 32),
                           xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 64),
                           xcb_get_property(c, 0, w, pid, XCB_ATOM_CARDINAL, 0, 1)});
    }
    for (const auto& k : cookies) {
        Window window;
        window.applicationID = xcbText(c, k.gtk);
        // The GTK application id is preferred; the KDE desktop-file hint is used only when it is
        // absent or empty.
        if (window.applicationID.empty()) window.applicationID = xcbText(c, k.kde);
        // WM_CLASS is "instance\0class\0": the class is the second string.
        const auto wmClass = xcbText(c, k.wmClass);
        // Without a NUL, for example when the property is missing, wmClass stays empty.
        if (auto nul = wmClass.find('\0'); nul != std::string::npos) {
            window.wmClass = wmClass.substr(nul + 1);
            window.wmClass = window.wmClass.substr(0, window.wmClass.find('\0'));
        }
        const auto types = xcbWords(c, k.type);
        // A window that declares no type counts as normal.
        window.normal = types.empty() || std::find(types.begin(), types.end(), normal) != types.end();
        const auto states = xcbWords(c, k.state);
        window.skipTaskbar = std::find(states.begin(), states.end(), skip) != states.end();
        // Only the first word is the pid; a missing property leaves pid unset.
        if (const auto p = xcbWords(c, k.pid); !p.empty()) window.pid = static_cast<pid_t>(p.front());
        list.push_back(std::move(window));
    }
    return list;
}
