#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeepAwakeTool/Core/RunningAppsProvider.h"

// The running applications as the window manager lists them (EWMH
// _NET_CLIENT_LIST): an application runs while it has a window. Its
// identifier is its desktop-entry id (_GTK_APPLICATION_ID,
// _KDE_NET_WM_DESKTOP_FILE, else the class of WM_CLASS) and its name the
// desktop entry's localized Name, else the class. An application without a
// window (kept in a tray only) counts as not running.
//
// Window properties are set by any client: they are used as display and
// matching text only. An id names a desktop file only when it is a plain
// file name ([A-Za-z0-9._-], no leading dot); names lose control characters
// and are cut to a sensible length. Without X11 (Wayland, offscreen) the
// list is empty.
class RunningX11Apps final : public RunningAppsProvider {
public:
    // What one managed window says about itself.
    struct Window {
        std::string applicationID;  // _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE
        std::string wmClass;        // the class part of WM_CLASS
        bool normal = true;         // _NET_WM_WINDOW_TYPE is NORMAL or absent
        bool skipTaskbar = false;   // _NET_WM_STATE holds SKIP_TASKBAR
        std::optional<pid_t> pid;   // _NET_WM_PID
    };

    // `applicationDirs`: where desktop entries are looked for, first wins;
    // none: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    explicit RunningX11Apps(std::vector<std::filesystem::path> applicationDirs = {});

    bool isRunning(const std::string& bundleID) const override;
    std::vector<WatchedApp> running() const override;

    // The choosable applications among `windows`: regular windows with an id
    // and a name, not the program's own, one per id and name, sorted by name.
    std::vector<WatchedApp> appsOf(const std::vector<Window>& windows, const std::string& ownID, pid_t ownPID) const;
    // The id a window stands for, or none.
    static std::optional<std::string> idOf(const Window& window);
    // The desktop entry's localized Name for `id`, or none when there is no
    // such entry or the id is no plain file name.
    std::optional<std::string> desktopEntryName(const std::string& id) const;
    // Text from a window or a desktop entry made fit to show.
    static std::string displayText(const std::string& text);

private:
    std::vector<Window> windows() const;
    std::vector<std::filesystem::path> dirs_;
};
