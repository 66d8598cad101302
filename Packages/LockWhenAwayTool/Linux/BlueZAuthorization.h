#pragma once
#include <QDBusConnection>
#include <QObject>

#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"

class QDBusServiceWatcher;

// Linux has no per-program Bluetooth permission: the program may use
// Bluetooth unless BlueZ refuses it (AccessDenied, by D-Bus policy or group
// membership). Asked each time BlueZ appears on the system bus, so current()
// never waits. BlueZ not running, or no system bus, refuses nothing: the
// central reports those as they are.
class BlueZAuthorization final : public QObject, public BluetoothAuthorizer {
    Q_OBJECT
public:
    explicit BlueZAuthorization(QDBusConnection system, QObject* parent = nullptr);
    BluetoothAuthorization current() const override;

private:
    void ask();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool refused_ = false;
};
