#pragma once
#include <QDBusConnection>
#include <functional>
#include <optional>
#include <utility>

// A D-Bus connection taken at its first use. Qt connects to the session or
// system bus as soon as it is asked for it, which waits on the bus daemon;
// adapters made while the program starts hold one of these instead, so that
// nothing waits on a bus before the program's icon is up or before a tool
// has something to ask there. Use it from the thread that owns the adapter.
class LazyBus {
public:
    using Opener = std::function<QDBusConnection()>;

    explicit LazyBus(Opener open) : open_(std::move(open)) {}
    // A connection the caller already has (tests hand private buses).
    explicit LazyBus(QDBusConnection connection) : connection_(std::move(connection)) {}

    static LazyBus session() {
        return LazyBus(Opener([] { return QDBusConnection::sessionBus(); }));
    }

    // The connection, taken now if it was not yet.
    QDBusConnection& get() const {
        if (!connection_) connection_ = open_();
        return *connection_;
    }
    bool wasTaken() const { return connection_.has_value(); }

private:
    Opener open_;
    mutable std::optional<QDBusConnection> connection_;
};
