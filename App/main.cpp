// Pellomar Kit: starts the tray program, or hands over to the one already running.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "App/AppDelegate.h"
#include "App/ToolServices.h"
#include "App/UnsavedSettingsDialog.h"
#include "AppearanceScheduleTool/Core/Unavailable.h"
#include "AppearanceScheduleTool/Linux/GSettingsAppearancePlugin.h"
#include "AppearanceScheduleTool/UI/FollowingAppearance.h"
#include "FinderKeysTool/Linux/AtspiFocusInspector.h"
#include "FinderKeysTool/Linux/X11FrontApplications.h"
#include "FinderKeysTool/Linux/X11KeyTap.h"
#include "HandySettingsTool/Core/Unavailable.h"
#include "HandySettingsTool/Linux/SystemPreferencesPlugin.h"
#include "KeepAwakeTool/Linux/DBusPowerAssertions.h"
#include "KeepAwakeTool/Linux/RunningX11Apps.h"
#include "LockWhenAwayTool/Core/MonotonicClock.h"
#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"
#include "LockWhenAwayTool/Linux/BlueZCentral.h"
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"
#include "NewFileTool/Linux/DesktopTerminalLauncher.h"
#include "NewFileTool/Linux/FileBookmarks.h"
#include "NewFileTool/Linux/FreedesktopFileManager.h"
#include "NewFileTool/Linux/NautilusExtensionSettings.h"
#include "NewFileTool/Linux/QtFileClipboard.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "NewFileTool/Linux/SystemAppLookup.h"
#include "NewFileTool/Linux/X11KeyPoster.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/KeptChangesWriter.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/BusDelivery.h"
#include "PellomarCore/Linux/DesktopMotionPreference.h"
#include "PellomarCore/Linux/LinuxPermissions.h"
#include "PellomarCore/Linux/LogindSleepWatcher.h"
#include "PellomarCore/Linux/NautilusRestarter.h"
#include "PellomarCore/Linux/Plugin.h"
#include "PellomarCore/Linux/QtImageEncoder.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/ReconnectingBus.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/SystemBus.h"
#include "PellomarCore/Linux/SystemClockWatcher.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Linux/X11OtherApplications.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/X11ProgramWindows.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Linux/XdgAutostartLoginItem.h"
#include "PellomarCore/Linux/XdgWorkspace.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "ShelfTool/Linux/InodeBookmarks.h"
#include "ShelfTool/Linux/InotifyFolderWatcher.h"
#include "ShelfTool/Linux/X11PointerWatcher.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"

namespace {
// An adapter kept in a plug-in, made by the plug-in's entry point the first
// time it is used (from whichever thread that is), so that the libraries it
// needs are loaded then and not while the program starts. Where the plug-in
// cannot be loaded (Plugin logs why), `Missing` stands in, as on a desktop
// without the facility.
template <typename Port, typename Missing>
class PluginAdapter {
public:
    PluginAdapter(const char* file, const char* entry) : made_(file, entry) {}
    Port& get() const {
        if (Port* made = made_.get()) return *made;
        static Missing missing;
        return missing;
    }

private:
    mutable PluginObject<Port> made_;
};

// The desktop's colour scheme and theme, from the GIO plug-in.
class GioAppearanceSwitcher final : public AppearanceSwitching {
public:
    bool isDark() const override { return real_.get().isDark(); }
    Look look(bool dark) const override { return real_.get().look(dark); }
    Reach reach() const override { return real_.get().reach(); }
    std::int32_t setDark(bool dark, std::string& lightTheme) override { return real_.get().setDark(dark, lightTheme); }

private:
    PluginAdapter<AppearanceSwitching, NoAppearance> real_{GSettingsAppearancePlugin::file, GSettingsAppearancePlugin::make};
};

// The file manager's preferences through GIO's settings, from the GIO plug-in.
class GioSystemPreferences final : public PreferencesStore {
public:
    bool stores(const PreferenceKey& key) const override { return real_.get().stores(key); }
    std::optional<PreferenceValue> value(const PreferenceKey& key) const override { return real_.get().value(key); }
    void set(const PreferenceValue& value, const PreferenceKey& key) override { real_.get().set(value, key); }
    void remove(const PreferenceKey& key) override { real_.get().remove(key); }
    void synchronize(const std::string& domain) override { real_.get().synchronize(domain); }

private:
    PluginAdapter<PreferencesStore, NoPreferences> real_{SystemPreferencesPlugin::file, SystemPreferencesPlugin::make};
};

// The program from the first setting to the end of its event loop. Everything
// it makes (but the notifier, kept to the end of the process) is destroyed
// before it returns: the tools are stopped, the stores written, the inhibits
// released and the single-instance socket removed.
// `handedOver` tells that another copy was running and this one made nothing.
int run(bool& handedOver) {
    std::setlocale(LC_ALL, "");
    QApplication::setApplicationName(QStringLiteral("Pellomar Kit"));
    QApplication::setApplicationVersion(QString::fromStdString(AppDelegate::version()));
    QApplication::setDesktopFileName(QStringLiteral("org.pellomar.Kit"));
    QApplication::setQuitOnLastWindowClosed(false);  // a tray program lives without windows

    SingleInstance instance(QStringLiteral("instance"));
    if (instance.handOverToRunningInstance()) {
        Log(LogCategory::tools).info("Pellomar Kit is already running; asked it to come forward");
        handedOver = true;
        return 0;
    }
    // SIGTERM and SIGINT end the program cleanly from here on: before launching
    // has finished they just end the event loop, afterwards through the delegate.
    std::function<void()> terminate = [] { QCoreApplication::quit(); };
    TerminationSignals signals([&terminate] { terminate(); });

    // The platform's services, made once here and handed to everything that uses them.
    QtScheduler scheduler;
    // The one worker for blocking jobs. Made after the scheduler, so that at
    // quit it goes first: it finishes the job under way (whose answer then finds
    // no owner), drops those not begun, and only then the scheduler goes.
    WorkerThread background;
    SystemClock clock;
    NotificationCenter notifications;
    const auto standardDefaults = AppGroup::standardDefaults();
    const auto sharedDefaults = AppGroup::defaults();
    // Settings changed while another process holds the settings' lock are
    // written by a timer, which runs only while there are such changes.
    std::vector<FileDefaults*> stores;
    for (Defaults* store : {standardDefaults.get(), sharedDefaults.get()})
        if (auto* file = dynamic_cast<FileDefaults*>(store)) stores.push_back(file);
    KeptChangesWriter keptChanges(scheduler, stores);
    XcbHotKeyBackend hotKeys;
    XkbKeyboardLayout keyboardLayout;
    LinuxPermissions permissions;
    QtImageEncoder imageEncoder;
    DBusPowerAssertions powerAssertions;
    RunningX11Apps runningApps;
    LocalCalendar calendar;  // the system's zone, as it changes
    LogindSleepWatcher sleep;
    SystemClockWatcher clockWatcher;
    GioAppearanceSwitcher appearance;  // GIO is loaded at the first use of either
    // What the schedule sets on the desktop, the program's own windows take too.
    FollowingAppearance followedAppearance(appearance);
    GioSystemPreferences preferences;
    FreedesktopFileManager fileManager(background);
    X11KeyPoster keyPoster;
    // The extension's notifications. It is kept to the end of the process:
    // taking its subscription down would wait on Qt's bus thread at quit,
    // and the bus drops it anyway when the program's connection closes.
    SessionBusNotifier& notifier = *new SessionBusNotifier;
    // The program's own copy of the file-manager module lies in lib/ beside bin/.
    NautilusExtensionSettings extensionSettings(
        NautilusExtensionSettings::defaultFolders(),
        (QCoreApplication::applicationDirPath() + QStringLiteral("/../lib")).toStdString());
    NautilusRestarter restarter;
    QtFileClipboard clipboard;
    DesktopTerminalLauncher terminal;
    FileBookmarks bookmarks;
    SystemAppLookup appLookup;
    // The one X connection of the program's own, shared by its X11 adapters
    // (Qt's is read by Qt; the key tap, the drop reader and the file manager's
    // question keep theirs).
    XcbClient x11;
    XcbWindowSystem windowSystem(x11);
    const auto programWindows = X11ProgramWindows::create();  // none outside X11: the desktop decides
    X11KeyTap keyTap(scheduler);
    X11FrontApplications frontApplications(x11);
    AtspiFocusInspector focusInspector;
    InodeBookmarks shelfBookmarks;
    InotifyFolderWatcher shelfFolders;
    const auto pointer = X11PointerWatcher::create(x11);  // none outside X11: shaking then does nothing
    AppServices services{.scheduler = scheduler,
                         .clock = clock,
                         .notifications = notifications,
                         .standardDefaults = *standardDefaults,
                         .sharedDefaults = *sharedDefaults,
                         .hotKeys = &hotKeys,
                         .keyboardLayout = &keyboardLayout,
                         .permissions = {&permissions, &permissions},
                         .calendar = &calendar,
                         .sleep = &sleep,
                         .clockWatcher = &clockWatcher,
                         .windowSystem = &windowSystem,
                         .programWindows = programWindows.get(),
                         .x11 = &x11,
                         .background = &background,
                         .confined = AppEnvironment::runsInFlatpak()};

    X11OtherApplications otherApplications;
    XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath().toStdString());
    XdgWorkspace workspace;
    DesktopMotionPreference motion;
    BlueZCentralFactory bluetooth;
    // The buses are taken by the first adapter that has something to ask there.
    LogindScreenLocker screenLocker(SystemBus::lazy(), ReconnectingBus::session());
    BlueZAuthorization bluetoothAuthorization(SystemBus::lazy());
    SteadyClock steadyClock;
    // What each tool alone uses.
    const ToolServices own{.newFile = {.fileManager = &fileManager,
                                       .keyPoster = &keyPoster,
                                       .imageEncoder = &imageEncoder,
                                       .notifier = &notifier,
                                       .extensionSettings = &extensionSettings,
                                       .restarter = &restarter,
                                       .clipboard = &clipboard,
                                       .terminal = &terminal,
                                       .bookmarks = &bookmarks,
                                       .appLookup = &appLookup},
                           .handySettings = {.preferences = &preferences},
                           .shelf = {.bookmarks = &shelfBookmarks, .pointer = pointer.get(), .folders = &shelfFolders},
                           .keepAwake = {.powerAssertions = &powerAssertions, .runningApps = &runningApps},
                           .lockWhenAway = {&bluetooth, &screenLocker, &bluetoothAuthorization, &steadyClock, &workspace},
                           .finderKeys = {&keyTap, &frontApplications, &focusInspector},
                           .appearanceSchedule = {.appearance = &followedAppearance}};
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    AppDelegate delegate({services, AppDelegate::tools(services, own), makeStatusItemHost, makePanelDesktop(x11),
                          &otherApplications, loginItem, workspace, motion, std::move(arguments)});
    instance.onReopenRequest([&delegate] { delegate.applicationShouldHandleReopen(); });
    terminate = [&delegate] { delegate.terminate(); };
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    // Launching has finished: the tray icon goes up and the tools start now,
    // before the event loop's first step (the toolkit's accessibility bridge
    // connects to the session bus there, and waits on it).
    delegate.applicationDidFinishLaunching();
    // The file-manager extension knows the program runs by this name on the
    // session bus, and starts it when nobody owns the name. Taken from the
    // event loop, once the icon is up, and again whenever the program's
    // session connection comes back after the bus was lost.
    QTimer::singleShot(0, &delegate,
                       [] { ReconnectingBus::ownSessionName(QString::fromLatin1(ProgramIdentity::bundleIdentifier)); });
    // Every window of the program carries its icon (taskbars and title bars
    // show it): the icon theme's where one has it, else the program's own copy.
    // Looking it up reads and parses the icon theme's whole index, several
    // times the work of all the rest of launching after the toolkit's own
    // start, so it is done from the event loop, once the tray icon has asked
    // to dock; a window shown while launching (the first-run window) takes
    // the icon then.
    QTimer::singleShot(0, &delegate, [] {
        QApplication::setWindowIcon(
            QIcon::fromTheme(QStringLiteral("org.pellomar.Kit"), QIcon(QStringLiteral(":/icons/org.pellomar.Kit.svg"))));
    });
    const int code = QApplication::exec();
    UnsavedSettingsDialog::saveBeforeQuitting(keptChanges, terminate);
    // The tools are stopped. What is destroyed from here on does its own part
    // of the teardown; the tray icon's window needs none.
    leaveStatusItemWindowsToTheEnd();
    return code;
}

// Hands what is still queued for the desktop to it: the messages that must
// arrive (a release sent just before, for one) and the requests to the X
// server. Only the buses such a message went to are asked.
void deliverQueuedMessages() {
    for (const QString& name : BusDelivery::buses()) {
        QDBusConnection bus(name);
        if (!bus.isConnected()) continue;
        // A bus connection keeps its order: once this answer is back, everything sent before it went out.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                 QDBus::Block, 1000);
    }
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
    std::fflush(nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool handedOver = false;
    const int code = run(handedOver);
    if (handedOver) return code;
    // What is left is the toolkit's own teardown of the display and fonts,
    // which the end of the process does anyway (taking down the font
    // database alone would first load every font configuration file).
    deliverQueuedMessages();
    ::_exit(code);
}
