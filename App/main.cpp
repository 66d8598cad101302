// Pellomar Kit: starts the tray program, or hands over to the one already running.
#include <QApplication>
#include <QTimer>
#include <clocale>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/LinuxPermissions.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Linux/X11OtherApplications.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "WindowSnapTool/Linux/XcbWindowSystem.h"
#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"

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

    LinuxPermissions permissions;
    PermissionServices::install(&permissions, &permissions);
    XcbHotKeyBackend hotKeys;
    GlobalHotKey::setBackend(&hotKeys);
    XkbKeyboardLayout keyboardLayout;
    KeyName::setLayout(&keyboardLayout);
    QtScheduler scheduler;
    NotificationCenter notifications;

    X11OtherApplications otherApplications;
    const std::unique_ptr<Defaults> standardDefaults = AppGroup::standardDefaults();
    XcbWindowSystem windowSystem;
    EwmhDockMessenger dock;
    auto tools = AppDelegate::tools(notifications, {*standardDefaults, windowSystem, dock, [] { QApplication::beep(); }});
    AppDelegate delegate(
        {notifications, AppGroup::defaults(), std::move(tools), makeStatusItemHost, makePanelDesktop(), &otherApplications});
    instance.onReopenRequest([&delegate] { delegate.applicationShouldHandleReopen(); });
    TerminationSignals signals([&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

    const int code = QApplication::exec();
    KeyName::setLayout(nullptr);
    GlobalHotKey::setBackend(nullptr);
    PermissionServices::install(nullptr, nullptr);
    return code;
}
