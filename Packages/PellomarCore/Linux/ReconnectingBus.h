#pragma once
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// A D-Bus connection taken at its first use, and taken again after it was
// lost. Qt connects to the session or system bus as soon as it is asked for
// it, which waits on the bus daemon; adapters made while the program starts
// hold one of these instead, so that nothing waits on a bus before the
// program's icon is up or before a tool has something to ask there. Use it
// from the thread that owns the adapter.
//
// Qt never reconnects a connection whose bus went away (the bus daemon was
// killed or restarted): a connection taken through an opener is taken again
// at the next use once it is lost, so that an adapter reaches a bus that is
// back. Subscriptions made on the lost connection are gone with it.
class ReconnectingBus {
public:
    using Opener = std::function<QDBusConnection()>;

    explicit ReconnectingBus(Opener open) : open_(std::move(open)) {}
    // A connection the caller already has (tests hand private buses); never taken again.
    explicit ReconnectingBus(QDBusConnection connection) : connection_(std::move(connection)) {}

    // The session bus: Qt's shared connection, and once that is lost, a fresh
    // one shared the same way by every adapter of the process.
    static ReconnectingBus session() {
        return ReconnectingBus(Opener([] { return currentSessionBus(); }));
    }

    // Owns `name` on the session bus for the rest of the process: the name is
    // asked for on the shared session connection now, and again on each fresh
    // connection that replaces a lost one, since the bus forgot it with the
    // old one. False when it could not be taken now (no bus, or another
    // process owns it); it is still asked for on the next fresh connection.
    static bool ownSessionName(const QString& name);

    // The connection, taken now if it was not yet or if it was lost.
    QDBusConnection& get() const {
        if (!connection_ || (open_ && !connection_->isConnected())) connection_ = open_();
        return *connection_;
    }
    bool wasTaken() const { return connection_.has_value(); }

private:
    static QDBusConnection currentSessionBus();

    Opener open_;
    mutable std::optional<QDBusConnection> connection_;
};
