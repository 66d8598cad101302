#pragma once
#include <QDBusConnection>
#include <QObject>

#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"

class QDBusServiceWatcher;

// Linux has no per-program Bluetooth permission: the program may use
// Bluetooth when BlueZ is on the system bus and lets it in. Allowed while
// org.bluez has an owner there; denied while it has none, or the bus refused
// us. Followed through the bus's name-owner changes, so current() never waits.
class BlueZAuthorization final : public QObject, public BluetoothAuthorizer {
    Q_OBJECT
public:
    explicit BlueZAuthorization(QDBusConnection system, QObject* parent = nullptr);
    BluetoothAuthorization current() const override;

private:
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool present_ = false;
};
