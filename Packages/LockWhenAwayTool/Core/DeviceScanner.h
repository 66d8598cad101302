#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LockWhenAwayTool/Core/BleCentral.h"
#include "LockWhenAwayTool/Core/MonotonicClock.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// One entry of the device picker: a phone or watch paired with this computer.
struct NearbyDevice {
    std::string id;
    std::string name;  // outside text: shown as plain text only
    int rssi = -100;   // -100 while no advertisement of the last 30 seconds gave a strength
    MonotonicClock::TimePoint lastSeen;
    bool operator==(const NearbyDevice&) const = default;
};

// The tool's only contact with Bluetooth. Two jobs, each switched by its owner:
// watching (every strength sample of the one chosen device goes to onSignal)
// and discovering (the list for the picker: the phones and watches paired with
// this computer, whatever their maker, strongest signal first). The central
// exists only while a job is on.
//
// On a central that cannot read the strength of a connected peripheral (Linux)
// the watched device is not connected at all: the connection would give
// nothing, and advertisements carry the samples. After the watched device's
// connection is lost, it is connected again no sooner than watchRetry later,
// so a device that keeps failing is not reconnected at every advertisement.
// Main thread only.
class DeviceScanner final : private BleCentralDelegate {
public:
    using TimePoint = MonotonicClock::TimePoint;

    DeviceScanner(BleCentralFactory& factory, Scheduler& scheduler, const MonotonicClock& clock);
    ~DeviceScanner() override;
    DeviceScanner(const DeviceScanner&) = delete;
    DeviceScanner& operator=(const DeviceScanner&) = delete;

    BleState state() const { return state_; }
    // The picker's list while discovering; empty otherwise.
    const std::vector<NearbyDevice>& nearby() const { return nearby_; }
    const std::optional<std::string>& watchedID() const { return watchedID_; }
    bool watching() const { return watching_; }
    bool discovering() const { return discovering_; }

    // Each runs the update step, also when the value is unchanged.
    void setWatching(bool on);
    void setDiscovering(bool on);
    // Drops the watched peripheral and updates when the id changes.
    void setWatchedID(std::optional<std::string> id);

    // Receives every sample of the watched device: strength (dBm) and time.
    std::function<void(int, TimePoint)> onSignal;
    // Emitted after a change of state, list or switches.
    Signal<> changed;

    // The two-second step while scanning.
    void tick();

    bool hasCentral() const { return central_ != nullptr; }
    bool isTicking() const { return timer_.isActive(); }
    const std::optional<std::string>& watchedPeripheral() const { return watched_; }

    static constexpr std::chrono::milliseconds tickInterval{2000};
    // A listed device not heard for longer loses its strength.
    static constexpr std::chrono::seconds nearbyTimeout{30};
    static constexpr std::chrono::seconds watchRetry{10};

private:
    void update();
    void shutDown();
    void dropWatched();
    void releaseCentral();
    void listPaired();
    void sortNearby();
    bool poweredOn() const { return central_ && central_->state() == BleState::poweredOn; }

    void centralStateChanged(BleState state) override;
    void peripheralDiscovered(const BleAdvertisement& advertisement) override;
    void pairedDevicesChanged(const std::vector<PairedDevice>& devices) override;
    void peripheralConnected(const std::string& id) override;
    void peripheralLost(const std::string& id) override;
    void rssiRead(const std::string& id, std::optional<int> rssi) override;

    BleCentralFactory& factory_;
    Scheduler& scheduler_;
    const MonotonicClock& clock_;

    BleState state_ = BleState::unknown;
    std::vector<NearbyDevice> nearby_;
    std::optional<std::string> watchedID_;
    bool watching_ = false;
    bool discovering_ = false;

    std::unique_ptr<BleCentral> central_;
    std::vector<PairedDevice> paired_;  // as the central last reported them
    std::optional<std::string> watched_;
    std::optional<TimePoint> watchRetryAt_;
    Scheduler::Timer timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
