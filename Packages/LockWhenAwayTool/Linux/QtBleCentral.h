#pragma once
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "LockWhenAwayTool/Core/BleCentral.h"

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;

// The Bluetooth LE central over QtBluetooth and BlueZ.
//
// - State: no adapter is "unsupported"; the adapter powered off is "off";
//   a discovery refused for missing permissions is "unauthorized".
// - Scanning: LE discovery that runs until stopped; every discovery and
//   update of a device is reported, with the manufacturer data of Apple's
//   company identifier put back in front of its bytes.
// - Identity: the device's address in the DeviceIDs form. Phones and watches
//   advertise from private addresses that change every few minutes; BlueZ
//   resolves them to one address only for a paired device.
// - The strength of a connected device cannot be read (neither Qt nor BlueZ's
//   D-Bus interface offers it), so canReadConnectedRssi() is false.
// Every report reaches the delegate through the event loop, never from
// inside one of the central's own calls.
class QtBleCentral final : public QObject, public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(BleCentralDelegate& delegate, QObject* parent = nullptr);
    ~QtBleCentral() override;

    BleState state() const override { return state_; }
    bool isScanning() const override;
    void startScan() override;
    void stopScan() override;
    void connect(const std::string& id) override;
    void cancelConnection(const std::string& id) override;
    bool isConnected(const std::string& id) const override;
    void readModelNumber(const std::string& id) override;
    bool canReadConnectedRssi() const override { return false; }
    void readRssi(const std::string&) override {}

    // The advertisement a discovered device's info stands for.
    static BleAdvertisement advertisement(const QBluetoothDeviceInfo& info);

private:
    void report(std::function<void(BleCentralDelegate&)> call);
    void setState(BleState state);
    void seen(const QBluetoothDeviceInfo& info);

    BleCentralDelegate& delegate_;
    BleState state_ = BleState::unknown;
    QBluetoothLocalDevice* local_ = nullptr;
    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    QHash<QString, QBluetoothDeviceInfo> known_;
    QHash<QString, QPointer<QLowEnergyController>> connections_;
};

// Makes QtBleCentrals.
class QtBleCentralFactory final : public BleCentralFactory {
public:
    std::unique_ptr<BleCentral> makeCentral(BleCentralDelegate& delegate) override {
        return std::make_unique<QtBleCentral>(delegate);
    }
};
