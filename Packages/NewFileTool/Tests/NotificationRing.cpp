// The other process of the notification tests, on the same session bus.
//   notification-ring exchange POST WAIT   observes WAIT, posts POST, and exits 0 once
//                                    WAIT arrives (1 after ten seconds without it)
//   notification-ring post-and-exit POST   prints its unique bus name, posts POST, and
//                                    exits as soon as the bus has the signal
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "NewFileTool/Linux/SessionBusNotifier.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    SessionBusNotifier notifier;
    if (!notifier.isConnected()) return 3;
    if (std::strcmp(argv[1], "post-and-exit") == 0) {
        std::printf("%s\n", qPrintable(QDBusConnection::sessionBus().baseService()));
        std::fflush(stdout);
        notifier.post(argv[2]);
        // A round trip after the signal: once answered, the bus has the signal.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        return 0;
    }
    if (std::strcmp(argv[1], "exchange") == 0 && argc == 4) {
        notifier.addObserver(argv[3], [] { QCoreApplication::exit(0); });
        notifier.post(argv[2]);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        return app.exec();
    }
    return 2;
}
