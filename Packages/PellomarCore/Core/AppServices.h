#pragma once
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/ClockWatcher.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/HotKeyBackend.h"
#include "PellomarCore/Core/ImageEncoder.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/SleepWatcher.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Core/WindowSystem.h"

class AppearanceSwitching;     // AppearanceScheduleTool/Core
class Bookmarks;               // ShelfTool/Core
class FileManager;             // NewFileTool/Core
struct FinderKeysServices;     // FinderKeysTool/Core
class KeyPoster;               // NewFileTool/Core
struct LockWhenAwayServices;   // LockWhenAwayTool/Core
struct NewFileServices;        // NewFileTool/Core
class PointerWatcher;          // ShelfTool/Core
class PowerAssertionProvider;  // KeepAwakeTool/Core
class PreferencesStore;        // HandySettingsTool/Core
class RunningAppsProvider;     // KeepAwakeTool/Core

// The services every tool is built over. The composition root fills it once
// with the platform's implementations, tests with fakes (TestServices); a tool
// takes what it uses at construction and never reaches for a process-wide
// instance. Every service outlives the tools. A service this build or this
// session cannot offer is none, and the tools that need it take their failure
// path.
struct AppServices {
    Scheduler& scheduler;
    Clock& clock;
    NotificationCenter& notifications;
    Defaults& standardDefaults;  // the program's own settings
    Defaults& sharedDefaults;    // the application group's suite, read by the file-manager extension too
    HotKeyBackend* hotKeys = nullptr;
    const KeyboardLayout* keyboardLayout = nullptr;
    PermissionServices permissions;
    const ImageEncoder* imageEncoder = nullptr;
    FileManager* fileManager = nullptr;  // the desktop's file manager: show items, its front window's folder
    KeyPoster* keyPoster = nullptr;      // key presses posted to the front program
    NewFileServices* newFile = nullptr;  // what only the New file tool uses
    // Keep awake: the desktop's inhibitors and the applications that run now
    // (declared in KeepAwakeTool/Core).
    PowerAssertionProvider* powerAssertions = nullptr;
    const RunningAppsProvider* runningApps = nullptr;
    // Local wall time in the user's zone, following its changes; none: the
    // tools use the system zone.
    const LocalCalendar* calendar = nullptr;
    SleepWatcher* sleep = nullptr;              // wakes from sleep
    ClockWatcher* clockWatcher = nullptr;       // clock sets and time-zone changes
    AppearanceSwitching* appearance = nullptr;  // the desktop's light or dark appearance
    WindowSystem* windowSystem = nullptr;       // other programs' windows
    PreferencesStore* preferences = nullptr;    // other programs' preferences (Handy settings)
    // Bluetooth and the screen lock (LockWhenAwayTool/Core).
    LockWhenAwayServices* lockWhenAway = nullptr;
    FinderKeysServices* finderKeys = nullptr;  // the key tap, the front program and its focus
    // Shelf: bookmarks that follow parked files, and the global pointer for
    // the shake gesture (declared in ShelfTool/Core).
    Bookmarks* shelfBookmarks = nullptr;
    PointerWatcher* pointer = nullptr;
    // The program runs confined, inside a Flatpak sandbox: the report says so
    // and the tools that cannot reach outside it offer their manual steps.
    bool confined = false;
};
