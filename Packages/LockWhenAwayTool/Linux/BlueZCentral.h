#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LockWhenAwayTool/Core/BleCentral.h"
#include "PellomarCore/Linux/SystemBus.h"

class QDBusServiceWatcher;

// The Bluetooth LE central over BlueZ's D-Bus interface (org.bluez on the
// system bus), on the computer's first adapter.
//
// - State: BlueZ not on the bus is "service missing", BlueZ without an
//   adapter "unsupported", the adapter powered off "off", and BlueZ refusing
//   us (AccessDenied, by D-Bus policy or group membership) "unauthorized".
//   Followed through BlueZ's signals: BlueZ starting or stopping, adapters
//   coming and going, the adapter's power.
// - Scanning: discovery with a filter of our own: LE only, every
//   advertisement's data reported (DuplicateData), and a strength condition
//   every device meets (RSSI -127). While such a filter is in force bluetoothd
//   signals a device's RSSI at each advertisement; without one it signals
//   only changes of 8 dB or more, so a phone lying still would go unheard.
//   BlueZ keeps a filter for the connection that set it and applies it to
//   that connection's discovery, so both calls go over ours. The discovery
//   is started again whenever BlueZ, the adapter or its power come back.
// - Samples: every RSSI that BlueZ signals for a device of the adapter, in
//   InterfacesAdded and PropertiesChanged of org.bluez.Device1, also when
//   the value did not change.
// - Paired devices: the adapter's devices marked Paired whose appearance or
//   class says phone or watch, sorted by name.
// - Identity: the device's address in the DeviceIDs form. Phones and watches
//   advertise from private addresses that change every few minutes; BlueZ
//   resolves them to one address only for a paired device.
// - No connections: BlueZ's D-Bus interface gives no strength over one, so
//   canReadConnectedRssi() is false.
// Every report reaches the delegate through the event loop, never from
// inside one of the central's own calls.
class BlueZCentral final : public QObject, public BleCentral {
    Q_OBJECT
public:
    BlueZCentral(BleCentralDelegate& delegate, QDBusConnection system, QObject* parent = nullptr);
    ~BlueZCentral() override;

    BleState state() const override { return state_; }
    bool isScanning() const override { return wanted_; }
    void startScan() override;
    void stopScan() override;
    void connect(const std::string& id) override;
    void cancelConnection(const std::string&) override {}
    bool isConnected(const std::string&) const override { return false; }
    bool canReadConnectedRssi() const override { return false; }
    void readRssi(const std::string&) override {}

    // The discovery filter set before each discovery.
    static QVariantMap discoveryFilter();

private Q_SLOTS:
    void interfacesAdded(const QDBusMessage& message);
    void interfacesRemoved(const QDBusMessage& message);
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                           const QDBusMessage& message);

private:
    struct Device {
        QString adapter;
        QString address;
        QString name;
        bool paired = false;
        std::optional<std::uint16_t> appearance;
        std::optional<std::uint32_t> deviceClass;
    };

    void load();
    void loaded(const QDBusMessage& reply);
    void serviceGone();
    void refused(const QDBusMessage& reply);
    void adoptAdapter(const QString& path, const QVariantMap& properties);
    void applyAdapterState();
    void beginDiscovery();
    void startDiscovery(int attempt);
    void endDiscovery();
    void discoveryEnded();
    void retryDiscovery();
    void updateDevice(const QString& path, const QVariantMap& properties);
    void reportSample(const QString& path, int rssi);
    void reportPaired();
    QDBusMessage adapterCall(const QString& method) const;
    void report(std::function<void(BleCentralDelegate&)> call);
    void setState(BleState state);

    BleCentralDelegate& delegate_;
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    BleState state_ = BleState::unknown;
    int epoch_ = 0;  // moves on whenever BlueZ or the adapter changes, so older replies are dropped
    QString adapter_;
    bool powered_ = false;
    bool wanted_ = false;
    enum class Discovery { stopped, starting, running };
    Discovery discovery_ = Discovery::stopped;
    int attempt_ = 0;  // moves on with each start and stop, so replies to an older attempt are known
    QHash<QString, Device> devices_;
    std::vector<PairedDevice> paired_;
};

// Makes BlueZCentrals on the system bus (or the bus given, for tests). The
// system bus is opened when the first central is made.
class BlueZCentralFactory final : public BleCentralFactory {
public:
    BlueZCentralFactory() : openBus_(SystemBus::lazy()) {}
    explicit BlueZCentralFactory(QDBusConnection system) : openBus_([system] { return system; }) {}
    std::unique_ptr<BleCentral> makeCentral(BleCentralDelegate& delegate) override {
        return std::make_unique<BlueZCentral>(delegate, openBus_());
    }

private:
    SystemBus::Getter openBus_;
};
