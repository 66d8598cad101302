#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LockWhenAwayTool/Core/PairedDevice.h"

// The state of the computer's Bluetooth, numbered as the diagnostics print it.
// 0 to 5 are the states every Bluetooth stack knows; serviceMissing (6) is the
// Linux case of a computer whose Bluetooth service (BlueZ) is not running, so
// nothing can tell whether there is an adapter at all.
enum class BleState {
    unknown = 0,
    resetting = 1,
    unsupported = 2,  // no Bluetooth adapter
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5,
    serviceMissing = 6,
};

// One advertisement a scan reported: every one of them, also when its
// strength did not change since the last.
struct BleAdvertisement {
    std::string id;    // DeviceIDs form
    std::string name;  // as the system knows it, may be empty; outside text
    int rssi = 0;      // dBm
};

// What the central reports, always on the main thread and never from inside
// one of its own calls.
class BleCentralDelegate {
public:
    virtual ~BleCentralDelegate() = default;
    virtual void centralStateChanged(BleState state) = 0;
    virtual void peripheralDiscovered(const BleAdvertisement& advertisement) = 0;
    // The phones and watches paired with this computer, all of them, after any change.
    virtual void pairedDevicesChanged(const std::vector<PairedDevice>& devices) = 0;
    virtual void peripheralConnected(const std::string& id) = 0;
    // The connection failed or ended.
    virtual void peripheralLost(const std::string& id) = 0;
    // The strength of a connected peripheral; none on error.
    virtual void rssiRead(const std::string& id, std::optional<int> rssi) = 0;
};

// The computer's Bluetooth Low Energy central role: scanning, the devices
// paired with this computer, and a connection to read the strength of a
// device where the system offers that. It reports its first state and its
// paired devices soon after it is made. Peripherals are named by the ids
// their advertisements carried.
// Implemented on Linux over BlueZ's D-Bus interface (BlueZCentral); tests use
// FakeBleCentral.
class BleCentral {
public:
    virtual ~BleCentral() = default;
    virtual BleState state() const = 0;
    // Whether a scan is wanted; the central keeps it going while the adapter allows.
    virtual bool isScanning() const = 0;
    // Scans for all peripherals and reports every advertisement, repeats included.
    virtual void startScan() = 0;
    virtual void stopScan() = 0;
    virtual void connect(const std::string& id) = 0;
    virtual void cancelConnection(const std::string& id) = 0;
    virtual bool isConnected(const std::string& id) const = 0;
    // Whether the strength of a connected peripheral can be read at all.
    virtual bool canReadConnectedRssi() const = 0;
    virtual void readRssi(const std::string& id) = 0;
};

// Makes a central that reports to `delegate`.
class BleCentralFactory {
public:
    virtual ~BleCentralFactory() = default;
    virtual std::unique_ptr<BleCentral> makeCentral(BleCentralDelegate& delegate) = 0;
};
