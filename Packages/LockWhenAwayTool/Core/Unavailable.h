#pragma once
#include "LockWhenAwayTool/Core/BleCentral.h"
#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"
#include "LockWhenAwayTool/Core/ScreenLocker.h"
#include "PellomarCore/Core/Scheduler.h"

// Stand-ins for a session that offers no Bluetooth, no screen lock or no
// answer about Bluetooth: the tool then shows its problem instead of failing.

// A central that reports, once, that this computer has no Bluetooth.
class NoBluetooth final : public BleCentralFactory {
public:
    explicit NoBluetooth(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::unique_ptr<BleCentral> makeCentral(BleCentralDelegate& delegate) override {
        return std::make_unique<Central>(delegate, scheduler_);
    }

private:
    class Central final : public BleCentral {
    public:
        Central(BleCentralDelegate& delegate, Scheduler& scheduler)
            : report_(scheduler.after(Scheduler::Duration{0},
                                      [&delegate] { delegate.centralStateChanged(BleState::unsupported); })) {}
        BleState state() const override { return BleState::unsupported; }
        bool isScanning() const override { return false; }
        void startScan() override {}
        void stopScan() override {}
        void connect(const std::string&) override {}
        void cancelConnection(const std::string&) override {}
        bool isConnected(const std::string&) const override { return false; }
        bool canReadConnectedRssi() const override { return false; }
        void readRssi(const std::string&) override {}

    private:
        Scheduler::Timer report_;
    };
    Scheduler& scheduler_;
};

// No screen locker answers: the tool cannot lock.
class NoScreenLocker final : public ScreenLocker {
public:
    bool hasLockFunction() const override { return false; }
    void lock(Completion done) override { done(Result{false, "no screen locker"}); }
    bool isLockedOrAsleep() const override { return false; }
};

// No answer about Bluetooth: it reads as not allowed.
class NoBluetoothAuthorizer final : public BluetoothAuthorizer {
public:
    BluetoothAuthorization current() const override { return BluetoothAuthorization::denied; }
};
