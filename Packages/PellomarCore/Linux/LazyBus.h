#pragma once
#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// A D-Bus connection taken at its first use. Qt connects to the session or
// system bus as soon as it is asked for it, which waits on the bus daemon;
// adapters made while the program starts hold one of these instead, so that
// nothing waits on a bus before the program's icon is up or before a tool
// has something to ask there. Use it from the thread that owns the adapter.
//
// Qt never reconnects a connection whose bus went away (the bus daemon was
// killed or restarted): a connection taken through an opener is taken again
// at the next use once it is lost, so that an adapter reaches a bus that is
// back. Subscriptions made on the lost connection are gone with it.
class LazyBus {
public:
    using Opener = std::function<QDBusConnection()>;

    explicit LazyBus(Opener open) : open_(std::move(open)) {}
    // A connection the caller already has (tests hand private buses); never taken again.
    explicit LazyBus(QDBusConnection connection) : connection_(std::move(connection)) {}

    // The session bus: Qt's shared connection, and once that is lost, a fresh
    // one shared the same way by every adapter of the process.
    static LazyBus session() {
        return LazyBus(Opener([] { return currentSessionBus(); }));
    }

    // The connection, taken now if it was not yet or if it was lost.
    QDBusConnection& get() const {
        if (!connection_ || (open_ && !connection_->isConnected())) connection_ = open_();
        return *connection_;
    }
    bool wasTaken() const { return connection_.has_value(); }

private:
    static QDBusConnection currentSessionBus() {
        static std::mutex mutex;
        static std::optional<QDBusConnection> current;
        static int generation = 0;
        static std::chrono::steady_clock::time_point lastTry;
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!current) {
            current = QDBusConnection::sessionBus();
            lastTry = now;
        }
        // Without a bus, at most one try a second, however often adapters ask.
        if (!current->isConnected() && now - lastTry >= std::chrono::seconds(1)) {
            lastTry = now;
            const QString name = QStringLiteral("pellomar-session-%1").arg(++generation);
            QDBusConnection fresh = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            if (fresh.isConnected()) {
                // A lost connection of our own is let go; Qt's shared one is Qt's to keep.
                if (current->name().startsWith(QLatin1String("pellomar-session-")))
                    QDBusConnection::disconnectFromBus(current->name());
                current = fresh;
            } else {
                QDBusConnection::disconnectFromBus(name);
            }
        }
        return *current;
    }

    Opener open_;
    mutable std::optional<QDBusConnection> connection_;
};
