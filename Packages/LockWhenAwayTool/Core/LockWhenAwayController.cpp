/*
 * Ties together the stored settings, the device scanner, the lock decider and the screen locker.
 * The constructor reads the settings with defaults and routes each scanner sample into the
 * decider. apply() switches watching and the one-second tick on or off. Each tick reads the
 * screen's state, asks the decider, and may lock; a successful lock is checked again after a
 * pause. The status texts come from the on switch, the Bluetooth authorization, the scanner's
 * state and whether a locker answers. Every delayed callback is guarded by alive_.
 */
#include "LockWhenAwayTool/Core/LockWhenAwayController.h"

#include "LockWhenAwayTool/Core/DeviceID.h"
#include "LockWhenAwayTool/Core/LockTexts.h"

#include <limits>

namespace {
int readDelay(const Defaults& defaults) {
    const auto stored = defaults.integer(LockWhenAwayController::delayKey);
    // A missing, zero, negative or oversized stored value gives defaultDelay.
    if (!stored || *stored < 1 || *stored > std::numeric_limits<int>::max()) return LockWhenAwayController::defaultDelay;
    return static_cast<int>(*stored);
}
}  // namespace

LockWhenAwayController::LockWhenAwayController(Services services)
    : services_(services),
      scanner_(services.bluetooth, services.scheduler, services.clock),
      isOn_(services.defaults.boolean(isOnKey).value_or(false)),
      distance_(LockDistances::fromText(services.defaults.text(distanceKey).value_or("")).value_or(LockDistance::medium)),
      delay_(readDelay(services.defaults)),
      now_(services.clock.now()),
      decider_(freshDecider()),
      // Asked only when the tool is on: on Linux the first question opens the
      // system bus. Off, the views ask before they show it.
      authorization_(isOn_ ? services.authorizer.current() : BluetoothAuthorization::notDetermined) {
    // A stored text that is no UUID leaves no device chosen.
    if (const auto id = services.defaults.text(deviceIDKey)) deviceID_ = DeviceIDs::parse(*id);
    deviceName_ = services.defaults.text(deviceNameKey);
    // Neither job is on yet, so this creates no central.
    scanner_.setWatchedID(deviceID_);
    std::weak_ptr<int> alive = alive_;
    scanner_.onSignal = [this, alive](int rssi, TimePoint at) {
        if (!alive.lock()) return;
        decider_.add(rssi, at, screenLocked_);
        changed();
    };
    scannerChanges_ = scanner_.changed.connect([this] { changed(); });
}

LockWhenAwayController::~LockWhenAwayController() {
    // alive_ goes first, so no timer or locker callback arriving during teardown touches the
    // controller.
    alive_.reset();
    timer_.reset();
    confirm_.reset();
}

void LockWhenAwayController::setOn(bool on) {
    // Switching on or off clears earlier lock failures from the status.
    isOn_ = on;
    services_.defaults.set(isOnKey, DefaultsValue(on));
    lockFailed_ = false;
    lockLate_ = false;
    apply();
}

void LockWhenAwayController::choose(const std::optional<NearbyDevice>& device) {
    // The name is set before the id, so the changed emitted after the id change already carries
    // the new name.
    setDeviceName(device ? std::optional<std::string>(device->name) : std::nullopt);
    setDeviceID(device ? std::optional<std::string>(device->id) : std::nullopt);
}

void LockWhenAwayController::setDeviceID(std::optional<std::string> id) {
    // An id that is no UUID counts as none and is removed from the stored settings.
    if (id) id = DeviceIDs::parse(*id);
    deviceID_ = id;
    if (id) {
        services_.defaults.set(deviceIDKey, DefaultsValue(*id));
    } else {
        services_.defaults.remove(deviceIDKey);
    }
    // A new device starts an unarmed decider with none of the old device's samples.
    decider_ = freshDecider();
    scanner_.setWatchedID(deviceID_);
    changed();
}

void LockWhenAwayController::setDeviceName(std::optional<std::string> name) {
    deviceName_ = name;
    if (name) {
        services_.defaults.set(deviceNameKey, DefaultsValue(*name));
    } else {
        services_.defaults.remove(deviceNameKey);
    }
    changed();
}

void LockWhenAwayController::setDistance(LockDistance distance) {
    distance_ = distance;
    services_.defaults.set(distanceKey, DefaultsValue(std::string(LockDistances::text(distance))));
    // Changing the distance or the delay keeps the decider's samples and its armed state.
    decider_.distance = distance;
    changed();
}

void LockWhenAwayController::setDelay(int seconds) {
    // Delays below one second are ignored.
    if (seconds < 1) return;
    delay_ = seconds;
    services_.defaults.set(delayKey, DefaultsValue(static_cast<std::int64_t>(seconds)));
    decider_.delay = static_cast<double>(seconds);
    changed();
}

void LockWhenAwayController::apply() {
    const bool watching = running_ && isOn_;
    scanner_.setWatching(watching);
    // Every apply starts a fresh decider, so the device must be seen near again before anything
    // locks.
    decider_ = freshDecider();
    timer_.reset();
    wake_.reset();
    if (watching) {
        std::weak_ptr<int> alive = alive_;
        timer_ = services_.scheduler.every(tickInterval, [this, alive] {
            if (alive.lock()) tick();
        });
        if (services_.sleep) {
            // A wake restarts the wait through quietSince.
            wake_ = services_.sleep->didWake.connect([this] { decider_.quietSince = services_.clock.now(); });
        }
    }
    changed();
}

void LockWhenAwayController::refreshAuthorization() {
    const auto current = services_.authorizer.current();
    if (current == authorization_) return;
    authorization_ = current;
    changed();
}

void LockWhenAwayController::tick() {
    now_ = services_.clock.now();
    // Authorization is read again on every tick while watching.
    refreshAuthorization();
    screenLocked_ = services_.locker.isLockedOrAsleep();
    // A lock that arrives after the confirmation failed clears both failure flags once the screen
    // is found locked.
    if (lockLate_ && screenLocked_) {
        lockLate_ = false;
        lockFailed_ = false;
        log_.info("Locked, later than expected");
    }
    // A locked screen makes the decider record the quiet time and answer false.
    if (decider_.shouldLock(now_, screenLocked_)) lockNow();
    changed();
}

void LockWhenAwayController::lockNow() {
    // The decider has already disarmed, so a missing lock function means no new attempt until the
    // device is near again.
    if (!services_.locker.hasLockFunction()) {
        lockFailed_ = true;
        log_.error("Lock function not found");
        return;
    }
    lockFailed_ = false;
    lockLate_ = false;
    std::weak_ptr<int> alive = alive_;
    services_.locker.lock([this, alive](ScreenLocker::Result result) {
        if (!alive.lock()) return;
        if (!result.ok) {
            lockFailed_ = true;
            log_.error("Lock refused, %s", result.error);
            changed();
            return;
        }
        log_.info("Locked, device away");
        // A lock reported as successful is checked again after lockConfirmation.
        confirm_ = services_.scheduler.after(lockConfirmation, [this, alive] {
            if (alive.lock()) confirmLock();
        });
    });
}

void LockWhenAwayController::confirmLock() {
    // If the screen is still unlocked, both flags are set; a later tick that finds the screen
    // locked clears them.
    if (services_.locker.isLockedOrAsleep()) return;
    lockFailed_ = true;
    lockLate_ = true;
    log_.error("Lock not confirmed: the screen is still unlocked");
    changed();
}

LockWhenAwayController::Bluetooth LockWhenAwayController::bluetooth() const {
    // A denial by the authorizer or by the central outranks every other Bluetooth state.
    if (authorization_ == BluetoothAuthorization::denied || authorization_ == BluetoothAuthorization::restricted ||
        scanner_.state() == BleState::unauthorized) {
        return Bluetooth::notAllowed;
    }
    switch (scanner_.state()) {
        case BleState::serviceMissing:
            return Bluetooth::notRunning;
        case BleState::unsupported:
            return Bluetooth::noAdapter;
        case BleState::poweredOff:
            return Bluetooth::off;
        // unknown, resetting and poweredOn all count as fine.
        default:
            return Bluetooth::fine;
    }
}

std::optional<std::string> LockWhenAwayController::problem() const {
    if (!isOn_) return std::nullopt;
    // Bluetooth's state is said even where no locker answers: without it the
    // user would mend the locker and still find the tool blind.
    const Bluetooth bluetooth = this->bluetooth();
    // A missing locker takes one text that also names any Bluetooth problem.
    if (cannotLock()) {
        switch (bluetooth) {
            case Bluetooth::fine:
                return LockTexts::localized("Cannot lock: no screen locker of this desktop answered");
            case Bluetooth::notAllowed:
                return LockTexts::localized(
                    "Cannot lock: no screen locker of this desktop answered, and Bluetooth is not allowed for Pellomar Kit");
            case Bluetooth::notRunning:
                return LockTexts::localized(
                    "Cannot lock: no screen locker of this desktop answered, and the Bluetooth service is not running");
            case Bluetooth::noAdapter:
                return LockTexts::localized(
                    "Cannot lock: no screen locker of this desktop answered, and this computer has no Bluetooth adapter");
            case Bluetooth::off:
                return LockTexts::localized("Cannot lock: no screen locker of this desktop answered, and Bluetooth is off");
        }
    }
    switch (bluetooth) {
        case Bluetooth::fine:
            return std::nullopt;
        case Bluetooth::notAllowed:
            return LockTexts::localized("Bluetooth is not allowed for Pellomar Kit");
        case Bluetooth::notRunning:
            return LockTexts::localized("The Bluetooth service is not running");
        case Bluetooth::noAdapter:
            return LockTexts::localized("This computer has no Bluetooth adapter");
        case Bluetooth::off:
            return LockTexts::localized("Bluetooth is off");
    }
    // Reached only by a value outside the listed cases.
    return std::nullopt;
}

std::string LockWhenAwayController::briefStatusLine() const {
    // Only a missing locker makes the line long: it names both problems.
    if (!isOn_ || !cannotLock()) return {};
    switch (bluetooth()) {
        case Bluetooth::fine:
            return LockTexts::localized("Cannot lock: no screen locker");
        case Bluetooth::notAllowed:
            return LockTexts::localized("No screen locker, and Bluetooth is not allowed");
        case Bluetooth::notRunning:
            return LockTexts::localized("No screen locker, and Bluetooth is not running");
        case Bluetooth::noAdapter:
            return LockTexts::localized("No screen locker, and no Bluetooth adapter");
        case Bluetooth::off:
            return LockTexts::localized("No screen locker, and Bluetooth is off");
    }
    return {};
}

std::string LockWhenAwayController::statusLine() const {
    if (!isOn_) return LockTexts::localized("Off");
    if (auto text = problem()) return *text;
    if (!deviceID_) return LockTexts::localized("Choose your phone or watch in Settings");
    const std::string name = deviceName_.value_or("");
    // Not armed shows waiting; armed and near shows the locking rule; armed and far or not seen
    // shows locking soon.
    if (!decider_.armed) return LockTexts::filled("Waiting until %@ is near", name);
    if (signal() == DeviceSignal::near) return LockTexts::filled("Locks when %@ goes away", name);
    return LockTexts::filled("%@ is away, locking soon", name);
}

std::string LockWhenAwayController::diagnosticDetail() const {
    if (!isOn_) return "off";
    if (cannotLock()) return "on, lock function missing";
    if (!deviceID_) return "on, no device";
    // Example: "on, bluetooth 5, armed, medium, 10 s", where the number after bluetooth is
    // BleState's value.
    return "on, bluetooth " + std::to_string(static_cast<int>(scanner_.state())) + ", " + (decider_.armed ? "armed" : "waiting") +
           ", " + LockDistances::text(distance_) + ", " + std::to_string(delay_) + " s";
}
