// A StatusNotifier host of the smallest kind, for the desktop tests: it owns
// org.kde.StatusNotifierWatcher on the session bus, says that a host is there,
// prints "item <service>" for each item that registers, and for each line
// "menu <x> <y>" on its input asks the last item for its menu there, as a
// panel does on a right click.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <string>

class Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

    void askForMenu(int x, int y) {
        if (items_.isEmpty()) return;
        auto call = QDBusMessage::createMethodCall(items_.last(), QStringLiteral("/StatusNotifierItem"),
                                                   QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
        call << x << y;
        QDBusConnection::sessionBus().send(call);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        items_ << service;
        std::printf("item %s\n", qPrintable(service));
        std::fflush(stdout);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Watcher watcher;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(
            QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, &watcher, [&] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) return QCoreApplication::quit();
        if (c != '\n') return line.push_back(c);
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "menu %d %d", &x, &y) == 2) watcher.askForMenu(x, y);
        line.clear();
    });
    return app.exec();
}

#include "StatusNotifierHost.moc"
