#pragma once
#include <memory>
#include <optional>
#include <string>

#include "LockWhenAwayTool/Core/BluetoothAuthorization.h"
#include "LockWhenAwayTool/Core/DeviceScanner.h"
#include "LockWhenAwayTool/Core/LockDecider.h"
#include "LockWhenAwayTool/Core/ScreenLocker.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/SleepWatcher.h"

// The logic of Lock when away: keeps the user's options in the defaults, owns
// the device scanner and one lock decider, runs a one-second step while the
// tool runs and is switched on, and locks the screen when the decider says so.
// Gives the status line, the problem and the diagnostic detail the views show.
//
// A lock is not taken on trust: a refused request, or a screen still unlocked
// shortly after the request was taken, sets lockFailed, which the status shows.
// A screen that reads as locked later than that clears the failure again.
// A stored delay below one second would lock again a second after every
// unlock, so it reads as unreadable. Main thread only.
class LockWhenAwayController {
public:
    using TimePoint = MonotonicClock::TimePoint;

    struct Services {
        Defaults& defaults;
        BleCentralFactory& bluetooth;
        ScreenLocker& locker;
        const BluetoothAuthorizer& authorizer;
        Scheduler& scheduler;
        const MonotonicClock& clock;
        SleepWatcher* sleep = nullptr;  // none: wakes are not seen
    };

    explicit LockWhenAwayController(Services services);
    ~LockWhenAwayController();
    LockWhenAwayController(const LockWhenAwayController&) = delete;
    LockWhenAwayController& operator=(const LockWhenAwayController&) = delete;

    bool isOn() const { return isOn_; }
    const std::optional<std::string>& deviceID() const { return deviceID_; }
    const std::optional<std::string>& deviceName() const { return deviceName_; }
    LockDistance distance() const { return distance_; }
    int delay() const { return delay_; }
    TimePoint now() const { return now_; }
    const LockDecider& decider() const { return decider_; }
    BluetoothAuthorization authorization() const { return authorization_; }
    bool lockFailed() const { return lockFailed_; }
    DeviceScanner& scanner() { return scanner_; }
    const DeviceScanner& scanner() const { return scanner_; }
    bool running() const { return running_; }
    bool isTicking() const { return timer_.isActive(); }

    void setOn(bool on);
    void choose(const std::optional<NearbyDevice>& device);
    void setDeviceID(std::optional<std::string> id);
    void setDeviceName(std::optional<std::string> name);
    void setDistance(LockDistance distance);
    // A delay below one second is refused.
    void setDelay(int seconds);
    void setRunning(bool running) { running_ = running; }
    void apply();
    // Reads the platform's authorization now and publishes a change.
    void refreshAuthorization();
    // The one-second step.
    void tick();

    DeviceSignal signal() const { return decider_.signal(now_); }
    std::optional<std::string> problem() const;
    std::string statusLine() const;
    // A shorter form of the status line that keeps its reason, for where the
    // whole line does not fit (the panel); empty when the line has none.
    std::string briefStatusLine() const;
    std::string diagnosticDetail() const;

    // Emitted after any change the views show, the scanner's included.
    Signal<> changed;

    static constexpr const char* isOnKey = "lockWhenAway.isOn";
    static constexpr const char* deviceIDKey = "lockWhenAway.deviceID";
    static constexpr const char* deviceNameKey = "lockWhenAway.deviceName";
    static constexpr const char* distanceKey = "lockWhenAway.distance";
    static constexpr const char* delayKey = "lockWhenAway.delay";
    static constexpr int defaultDelay = 10;
    static constexpr int delayChoices[] = {5, 10, 30, 60};
    static constexpr std::chrono::milliseconds tickInterval{1000};
    // How long after a taken lock request the screen must read as locked.
    static constexpr std::chrono::milliseconds lockConfirmation{2000};

private:
    // What keeps Bluetooth from watching the device, if anything.
    enum class Bluetooth { fine, notAllowed, notRunning, noAdapter, off };
    Bluetooth bluetooth() const;
    bool cannotLock() const { return lockFailed_ || !services_.locker.hasLockFunction(); }
    LockDecider freshDecider() const { return LockDecider(distance_, static_cast<double>(delay_)); }
    void lockNow();
    void confirmLock();

    Services services_;
    DeviceScanner scanner_;
    Log log_{LogCategory::lockWhenAway};

    bool isOn_ = false;
    std::optional<std::string> deviceID_;
    std::optional<std::string> deviceName_;
    LockDistance distance_ = LockDistance::medium;
    int delay_ = defaultDelay;
    TimePoint now_;
    LockDecider decider_;
    BluetoothAuthorization authorization_;
    bool lockFailed_ = false;
    bool lockLate_ = false;  // lockFailed_ only because the lock was not seen in time

    bool running_ = false;
    bool screenLocked_ = false;
    Scheduler::Timer timer_;
    Scheduler::Timer confirm_;
    Subscription wake_;
    Subscription scannerChanges_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
