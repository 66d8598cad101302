// Pellomar Kit: starts the tray program, or hands over to the one already running.
#include <QApplication>
#include <QTimer>
#include <clocale>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/LinuxPermissions.h"
#include "PellomarCore/Linux/QtImageEncoder.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Linux/X11OtherApplications.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"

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
    AppServices services{.scheduler = scheduler,
                         .clock = clock,
                         .notifications = notifications,
                         .standardDefaults = *standardDefaults,
                         .sharedDefaults = *sharedDefaults,
                         .hotKeys = &hotKeys,
                         .keyboardLayout = &keyboardLayout,
                         .permissions = {&permissions, &permissions},
                         .imageEncoder = &imageEncoder};

    X11OtherApplications otherApplications;
    AppDelegate delegate({services, AppDelegate::tools(services), makeStatusItemHost, makePanelDesktop(), &otherApplications});
    instance.onReopenRequest([&delegate] { delegate.applicationShouldHandleReopen(); });
    TerminationSignals signals([&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}
