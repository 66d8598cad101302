#include "PellomarCore/Linux/ReconnectingBus.h"

#include <QDBusConnectionInterface>
#include <QStringList>
#include <chrono>
#include <mutex>

#include "PellomarCore/Core/Log.h"

namespace {
// The process's shared session connection and what it owns there.
struct SessionBus {
    std::mutex mutex;
    std::optional<QDBusConnection> current;
    int generation = 0;
    std::chrono::steady_clock::time_point lastTry;
    QStringList names;
};

SessionBus& sessionBus() {
    static SessionBus shared;
    return shared;
}

bool takeName(QDBusConnection& connection, const QString& name) {
    if (!connection.isConnected()) return false;
    if (connection.registerService(name)) return true;
    Log(LogCategory::tools)
        .error("Could not take the name %s on the session bus: %s", name.toStdString(),
               connection.lastError().message().toStdString());
    return false;
}
}  // namespace

bool ReconnectingBus::ownSessionName(const QString& name) {
    QDBusConnection connection = currentSessionBus();
    {
        SessionBus& bus = sessionBus();
        std::lock_guard lock(bus.mutex);
        if (!bus.names.contains(name)) bus.names.append(name);
    }
    return takeName(connection, name);
}

QDBusConnection ReconnectingBus::currentSessionBus() {
    SessionBus& bus = sessionBus();
    std::lock_guard lock(bus.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!bus.current) {
        bus.current = QDBusConnection::sessionBus();
        bus.lastTry = now;
    }
    // Without a bus, at most one try a second, however often adapters ask.
    if (!bus.current->isConnected() && now - bus.lastTry >= std::chrono::seconds(1)) {
        bus.lastTry = now;
        const QString name = QStringLiteral("pellomar-session-%1").arg(++bus.generation);
        QDBusConnection fresh = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (fresh.isConnected()) {
            // A lost connection of our own is let go; Qt's shared one is Qt's to keep.
            if (bus.current->name().startsWith(QLatin1String("pellomar-session-")))
                QDBusConnection::disconnectFromBus(bus.current->name());
            bus.current = fresh;
            // The names owned went with the lost connection: taken again before
            // anyone else can use the new one.
            for (const QString& owned : bus.names) takeName(fresh, owned);
        } else {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    return *bus.current;
}
