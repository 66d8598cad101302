#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LockWhenAwayTool/Core/BleCentral.h"
#include "LockWhenAwayTool/Core/MonotonicClock.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// One entry of the device picker.
struct NearbyDevice {
    std::string id;
    std::string name;  // outside text: shown as plain text only
    int rssi = -100;   // -100 until an advertisement gave a strength
    MonotonicClock::TimePoint lastSeen;
    bool operator==(const NearbyDevice&) const = default;
};

enum class AppleDeviceKind { iPhone, watch };

namespace AppleDeviceKinds {
// True for manufacturer data of Apple's company identifier 0x004C (little endian).
bool isApple(const std::optional<std::vector<std::uint8_t>>& manufacturerData);
// The kind a model number names ("iPhone…", "Watch…", case-sensitive); none for any other.
std::optional<AppleDeviceKind> fromModel(const std::string& model);
// The bytes as text; empty when they are not valid UTF-8.
std::string decodeModel(const std::vector<std::uint8_t>& bytes);
}  // namespace AppleDeviceKinds

// The tool's only contact with Bluetooth. Two jobs, each switched by its owner:
// watching (every strength sample of the one chosen device goes to onSignal)
// and discovering (the list of nearby iPhones and watches for the picker,
// found by connecting once to each unclassified Apple device and reading its
// model number). The central exists only while a job is on.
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
    std::size_t identifyingCount() const { return identifying_.size(); }
    const std::optional<std::string>& watchedPeripheral() const { return watched_; }

    static constexpr std::size_t maxIdentifications = 3;
    static constexpr std::chrono::milliseconds tickInterval{2000};
    static constexpr std::chrono::seconds identificationTimeout{10};
    static constexpr std::chrono::seconds nearbyTimeout{30};
    static constexpr std::chrono::seconds watchRetry{10};

private:
    void update();
    void shutDown();
    void dropWatched();
    void releaseCentral();
    void identified(const std::string& id, std::optional<std::string> model);
    void show(const std::string& id, AppleDeviceKind kind, std::optional<int> rssi, TimePoint at);
    bool poweredOn() const { return central_ && central_->state() == BleState::poweredOn; }

    void centralStateChanged(BleState state) override;
    void peripheralDiscovered(const BleAdvertisement& advertisement) override;
    void peripheralConnected(const std::string& id) override;
    void peripheralLost(const std::string& id) override;
    void modelNumberRead(const std::string& id, const ModelNumberRead& result) override;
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
    std::optional<std::string> watched_;
    std::optional<TimePoint> watchRetryAt_;
    std::map<std::string, TimePoint> identifying_;
    std::map<std::string, AppleDeviceKind> kinds_;
    std::set<std::string> others_;
    std::map<std::string, std::string> names_;  // advertised names of the devices listed or being identified
    Scheduler::Timer timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
