#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace {
const QString bluez = QStringLiteral("org.bluez");
}

BlueZAuthorization::BlueZAuthorization(QDBusConnection system, QObject* parent) : QObject(parent), bus_(std::move(system)) {
    if (!bus_.isConnected()) return;
    watcher_ = new QDBusServiceWatcher(bluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { present_ = !newOwner.isEmpty(); });
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << bluez;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusMessage reply = pending->reply();
        if (reply.type() == QDBusMessage::ReplyMessage) present_ = present_ || reply.arguments().value(0).toBool();
    });
}

BluetoothAuthorization BlueZAuthorization::current() const {
    return present_ ? BluetoothAuthorization::allowedAlways : BluetoothAuthorization::denied;
}
