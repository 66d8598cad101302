#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LockWhenAwayTool/Core/BleCentral.h"
#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"
#include "LockWhenAwayTool/Core/MonotonicClock.h"
#include "LockWhenAwayTool/Core/ScreenLocker.h"
#include "PellomarCore/Testing/ManualScheduler.h"

// Monotonic time that moves with a test's ManualClock, so the manual
// scheduler's timers and the decider's waits share one time line.
class ManualMonotonicClock final : public MonotonicClock {
public:
    explicit ManualMonotonicClock(const ManualClock& wall) : wall_(wall), origin_(wall.now()) {}
    TimePoint now() const override { return TimePoint{} + std::chrono::hours(1) + (wall_.now() - origin_); }

private:
    const ManualClock& wall_;
    Clock::TimePoint origin_;
};

// A central in memory. The test plays the radio and the system's list of
// paired devices: it reports states, advertisements, paired devices,
// connections and reads through the delegate.
class FakeBleCentral final : public BleCentral {
public:
    explicit FakeBleCentral(BleCentralDelegate& delegate) : delegate(delegate) {}

    BleState state() const override { return state_; }
    bool isScanning() const override { return scanning; }
    void startScan() override {
        scanning = true;
        ++scanStarts;
    }
    void stopScan() override { scanning = false; }
    void connect(const std::string& id) override { connecting.insert(id), connects.push_back(id); }
    void cancelConnection(const std::string& id) override {
        connecting.erase(id), connected.erase(id);
        cancels.push_back(id);
    }
    bool isConnected(const std::string& id) const override { return connected.count(id) > 0; }
    bool canReadConnectedRssi() const override { return rssiCapable; }
    void readRssi(const std::string& id) override { rssiReads.push_back(id); }

    // The radio's side.
    void report(BleState s) {
        state_ = s;
        delegate.centralStateChanged(s);
    }
    void advertise(const std::string& id, int rssi, const std::string& name = {}) {
        delegate.peripheralDiscovered(BleAdvertisement{id, name, rssi});
    }
    void pair(const std::vector<PairedDevice>& devices) { delegate.pairedDevicesChanged(devices); }
    void connectNow(const std::string& id) {
        connecting.erase(id), connected.insert(id);
        delegate.peripheralConnected(id);
    }

    BleCentralDelegate& delegate;
    BleState state_ = BleState::unknown;
    bool scanning = false;
    int scanStarts = 0;
    bool rssiCapable = false;
    std::set<std::string> connecting, connected;
    std::vector<std::string> connects, cancels, rssiReads;
};

// Makes FakeBleCentrals and keeps a pointer to the one alive now.
class FakeBleCentralFactory final : public BleCentralFactory {
public:
    std::unique_ptr<BleCentral> makeCentral(BleCentralDelegate& delegate) override {
        auto central = std::make_unique<FakeBleCentral>(delegate);
        central->rssiCapable = rssiCapable;
        latest = central.get();
        ++made;
        return central;
    }
    FakeBleCentral* latest = nullptr;  // dangles once the scanner releases it: check the scanner first
    int made = 0;
    bool rssiCapable = false;
};

class FakeScreenLocker final : public ScreenLocker {
public:
    bool hasLockFunction() const override { return available; }
    void lock(Completion done) override {
        ++locks;
        pending.push_back(std::move(done));
    }
    bool isLockedOrAsleep() const override { return locked; }
    // Answers the oldest request; a desktop that took it locks the screen when `locks` says so.
    void answer(bool ok, bool locksScreen = true) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        if (ok && locksScreen) locked = true;
        done(ScreenLocker::Result{ok, ok ? "" : "org.freedesktop.DBus.Error.AccessDenied"});
    }

    bool available = true;
    bool locked = false;
    int locks = 0;
    std::vector<Completion> pending;
};

class FakeAuthorizer final : public BluetoothAuthorizer {
public:
    BluetoothAuthorization current() const override { return value; }
    BluetoothAuthorization value = BluetoothAuthorization::allowedAlways;
};
