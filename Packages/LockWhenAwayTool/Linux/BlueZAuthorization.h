#pragma once
#include <QDBusConnection>
#include <QObject>

#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"
#include "PellomarCore/Linux/SystemBus.h"

class QDBusServiceWatcher;

// Linux has no per-program Bluetooth permission: the program may use
// Bluetooth unless BlueZ refuses it (AccessDenied, by D-Bus policy or group
// membership). Asked each time BlueZ appears on the system bus, so current()
// never waits. BlueZ not running, or no system bus, refuses nothing: the
// central reports those as they are. BlueZ is first asked (and the system
// bus opened) at the first current(), which the tool calls only once it
// watches a device; until its answer, nothing counts as refused.
class BlueZAuthorization final : public QObject, public BluetoothAuthorizer {
    Q_OBJECT
public:
    explicit BlueZAuthorization(QDBusConnection system, QObject* parent = nullptr);
    // `system` opens the system bus, at the first current().
    explicit BlueZAuthorization(SystemBus::Getter system, QObject* parent = nullptr);
    BluetoothAuthorization current() const override;

private:
    void begin();
    void ask();

    SystemBus::Getter openBus_;
    QDBusConnection bus_{QString()};
    QDBusServiceWatcher* watcher_ = nullptr;
    bool refused_ = false;
    bool begun_ = false;
};
