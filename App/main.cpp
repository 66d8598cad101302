// Pellomar Kit: starts the tray program, or hands over to the one already running.
#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <clocale>
#include <functional>

#include "App/AppDelegate.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"
#include "FinderKeysTool/Core/FinderKeysServices.h"
#include "FinderKeysTool/Linux/AtspiFocusInspector.h"
#include "FinderKeysTool/Linux/X11FrontApplications.h"
#include "FinderKeysTool/Linux/X11KeyTap.h"
#include "HandySettingsTool/Linux/SystemPreferences.h"
#include "KeepAwakeTool/Linux/DBusPowerAssertions.h"
#include "KeepAwakeTool/Linux/RunningX11Apps.h"
#include "LockWhenAwayTool/Core/LockWhenAwayServices.h"
#include "LockWhenAwayTool/Core/MonotonicClock.h"
#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"
#include "LockWhenAwayTool/Linux/BlueZCentral.h"
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"
#include "NewFileTool/Core/NewFileServices.h"
#include "NewFileTool/Linux/DesktopTerminalLauncher.h"
#include "NewFileTool/Linux/FileBookmarks.h"
#include "NewFileTool/Linux/FreedesktopFileManager.h"
#include "NewFileTool/Linux/NautilusExtensionSettings.h"
#include "NewFileTool/Linux/NautilusRestarter.h"
#include "NewFileTool/Linux/QtFileClipboard.h"
#include "NewFileTool/Linux/SessionBusDarwinNotifier.h"
#include "NewFileTool/Linux/SystemAppLookup.h"
#include "NewFileTool/Linux/X11KeyPoster.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/DesktopMotionPreference.h"
#include "PellomarCore/Linux/LinuxPermissions.h"
#include "PellomarCore/Linux/LogindSleepWatcher.h"
#include "PellomarCore/Linux/QtImageEncoder.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/SystemClockWatcher.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Linux/X11OtherApplications.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Linux/XdgAutostartLoginItem.h"
#include "PellomarCore/Linux/XdgWorkspace.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "ShelfTool/Linux/InodeBookmarks.h"
#include "ShelfTool/Linux/X11PointerWatcher.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    QApplication::setApplicationName(QStringLiteral("Pellomar Kit"));
    QApplication::setApplicationVersion(QString::fromStdString(AppDelegate::version()));
    QApplication::setDesktopFileName(QStringLiteral("org.pellomar.Kit"));
    QApplication::setQuitOnLastWindowClosed(false);  // a tray program lives without windows

    SingleInstance instance(QStringLiteral("instance"));
    if (instance.handOverToRunningInstance()) {
        Log(LogCategory::tools).info("Pellomar Kit is already running; asked it to come forward");
        return 0;
    }

    // SIGTERM and SIGINT end the program cleanly from here on: before launching
    // has finished they just end the event loop, afterwards through the delegate.
    std::function<void()> terminate = [] { QCoreApplication::quit(); };
    TerminationSignals signals([&terminate] { terminate(); });

    // The file-manager extension knows the program runs by this name on the session bus.
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected())
        bus.registerService(QString::fromLatin1(ProgramIdentity::bundleIdentifier));

    // The platform's services, made once here and handed to everything that uses them.
    QtScheduler scheduler;
    SystemClock clock;
    NotificationCenter notifications;
    const auto standardDefaults = AppGroup::standardDefaults();
    const auto sharedDefaults = AppGroup::defaults();
    XcbHotKeyBackend hotKeys;
    XkbKeyboardLayout keyboardLayout;
    LinuxPermissions permissions;
    QtImageEncoder imageEncoder;
    DBusPowerAssertions powerAssertions;
    RunningX11Apps runningApps;
    LocalCalendar calendar;  // the system's zone, as it changes
    LogindSleepWatcher sleep;
    SystemClockWatcher clockWatcher;
    GSettingsAppearanceSwitcher appearance;
    SystemPreferences preferences;
    FreedesktopFileManager fileManager;
    X11KeyPoster keyPoster;
    SessionBusDarwinNotifier darwinNotifier;
    // The program's own copy of the file-manager module lies in lib/ beside bin/.
    NautilusExtensionSettings extensionSettings(
        NautilusExtensionSettings::defaultFolders(),
        (QCoreApplication::applicationDirPath() + QStringLiteral("/../lib")).toStdString());
    NautilusRestarter restarter;
    QtFileClipboard clipboard;
    DesktopTerminalLauncher terminal;
    FileBookmarks bookmarks;
    SystemAppLookup appLookup;
    NewFileServices newFile{.notifier = &darwinNotifier,
                            .extensionSettings = &extensionSettings,
                            .restarter = &restarter,
                            .clipboard = &clipboard,
                            .terminal = &terminal,
                            .bookmarks = &bookmarks,
                            .appLookup = &appLookup};
    XcbWindowSystem windowSystem;
    X11KeyTap keyTap(scheduler);
    X11FrontApplications frontApplications;
    AtspiFocusInspector focusInspector;
    FinderKeysServices finderKeys{keyTap, frontApplications, focusInspector};
    InodeBookmarks shelfBookmarks;
    const auto pointer = X11PointerWatcher::create();  // none outside X11: shaking then does nothing
    AppServices services{.scheduler = scheduler,
                         .clock = clock,
                         .notifications = notifications,
                         .standardDefaults = *standardDefaults,
                         .sharedDefaults = *sharedDefaults,
                         .hotKeys = &hotKeys,
                         .keyboardLayout = &keyboardLayout,
                         .permissions = {&permissions, &permissions},
                         .imageEncoder = &imageEncoder,
                         .fileManager = &fileManager,
                         .keyPoster = &keyPoster,
                         .newFile = &newFile,
                         .powerAssertions = &powerAssertions,
                         .runningApps = &runningApps,
                         .calendar = &calendar,
                         .sleep = &sleep,
                         .clockWatcher = &clockWatcher,
                         .appearance = &appearance,
                         .windowSystem = &windowSystem,
                         .preferences = &preferences,
                         .finderKeys = &finderKeys,
                         .shelfBookmarks = &shelfBookmarks,
                         .pointer = pointer.get(),
                         .confined = AppEnvironment::runsInFlatpak()};

    X11OtherApplications otherApplications;
    XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath().toStdString());
    XdgWorkspace workspace;
    DesktopMotionPreference motion;
    BlueZCentralFactory bluetooth;
    LogindScreenLocker screenLocker(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    BlueZAuthorization bluetoothAuthorization(QDBusConnection::systemBus());
    SteadyClock steadyClock;
    LockWhenAwayServices lockWhenAway{&bluetooth, &screenLocker, &bluetoothAuthorization, &steadyClock, &workspace};
    services.lockWhenAway = &lockWhenAway;
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    AppDelegate delegate({services, AppDelegate::tools(services), makeStatusItemHost, makePanelDesktop(), &otherApplications,
                          loginItem, workspace, motion, std::move(arguments)});
    instance.onReopenRequest([&delegate] { delegate.applicationShouldHandleReopen(); });
    terminate = [&delegate] { delegate.terminate(); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}
