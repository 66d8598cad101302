#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The state of the computer's Bluetooth, numbered as the diagnostics print it.
enum class BleState { unknown = 0, resetting = 1, unsupported = 2, unauthorized = 3, poweredOff = 4, poweredOn = 5 };

// One advertisement a scan reported.
struct BleAdvertisement {
    std::string id;    // DeviceIDs form
    std::string name;  // as advertised, may be empty; outside text
    // The manufacturer data with its company identifier in front (little
    // endian), as the advertisement carries it; none when there is none.
    std::optional<std::vector<std::uint8_t>> manufacturerData;
    int rssi = 0;  // dBm
};

// The answer to a model-number read over a connection.
struct ModelNumberRead {
    enum class Status { value, missing, error };
    Status status = Status::error;
    std::vector<std::uint8_t> bytes;  // the characteristic's value, for `value`
};

// What the central reports, always on the main thread and never from inside
// one of its own calls.
class BleCentralDelegate {
public:
    virtual ~BleCentralDelegate() = default;
    virtual void centralStateChanged(BleState state) = 0;
    virtual void peripheralDiscovered(const BleAdvertisement& advertisement) = 0;
    virtual void peripheralConnected(const std::string& id) = 0;
    // The connection failed or ended.
    virtual void peripheralLost(const std::string& id) = 0;
    virtual void modelNumberRead(const std::string& id, const ModelNumberRead& result) = 0;
    // The strength of a connected peripheral; none on error.
    virtual void rssiRead(const std::string& id, std::optional<int> rssi) = 0;
};

// The computer's Bluetooth Low Energy central role: scanning, connecting and
// the few reads the tool makes. It reports its first state soon after it is
// made. Peripherals are named by the ids their advertisements carried.
// Implemented on Linux over QtBluetooth and BlueZ (QtBleCentral); tests use
// FakeBleCentral.
class BleCentral {
public:
    virtual ~BleCentral() = default;
    virtual BleState state() const = 0;
    virtual bool isScanning() const = 0;
    // Scans for all peripherals and reports every advertisement, repeats included.
    virtual void startScan() = 0;
    virtual void stopScan() = 0;
    virtual void connect(const std::string& id) = 0;
    virtual void cancelConnection(const std::string& id) = 0;
    virtual bool isConnected(const std::string& id) const = 0;
    // Reads the Model Number String of the Device Information service.
    virtual void readModelNumber(const std::string& id) = 0;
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
