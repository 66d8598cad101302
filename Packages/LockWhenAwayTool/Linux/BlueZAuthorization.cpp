/*
 * Finds out whether BlueZ refuses this program by asking it for its managed objects and noting
 * whether the reply is AccessDenied. The first current() opens the bus, sets a watcher on BlueZ's
 * bus name and asks. Each change of owner clears the old answer and, when a new BlueZ is there,
 * asks again. Until a reply comes, and whenever the bus is not connected, current() reads allowed.
 */
#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include "LockWhenAwayTool/Linux/DBusCall.h"

namespace {
const QString bluez = QStringLiteral("org.bluez");
}

BlueZAuthorization::BlueZAuthorization(QDBusConnection system, QObject* parent)
    : BlueZAuthorization(SystemBus::Getter([system] { return system; }), parent) {}

BlueZAuthorization::BlueZAuthorization(SystemBus::Getter system, QObject* parent)
    : QObject(parent), openBus_(std::move(system)) {}

void BlueZAuthorization::begin() {
    begun_ = true;
    bus_ = openBus_();
    if (!bus_.isConnected()) return;
    watcher_ = new QDBusServiceWatcher(bluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // The answer belonged to the BlueZ that left; with no new owner nothing is asked
                // and the program reads as allowed.
                refused_ = false;
                if (!newOwner.isEmpty()) ask();
            });
    ask();
}

// The question the central asks first: BlueZ's objects.
void BlueZAuthorization::ask() {
    const auto call = QDBusMessage::createMethodCall(
        bluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    DBusCall::async(bus_, call, this, [this](const QDBusMessage& reply) {
        // Any other error, or a plain reply, clears an earlier refusal.
        refused_ = reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    });
}

BluetoothAuthorization BlueZAuthorization::current() const {
    // begun_ is set before the bus is opened, so a bus that fails to connect is not tried again
    // and current() stays allowed.
    if (!begun_) const_cast<BlueZAuthorization*>(this)->begin();
    return refused_ ? BluetoothAuthorization::denied : BluetoothAuthorization::allowedAlways;
}
