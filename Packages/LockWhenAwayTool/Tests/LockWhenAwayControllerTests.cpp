/*
 * Tests LockWhenAwayController directly over a manual clock and scheduler, in-memory defaults and
 * fake Bluetooth, locker and authorizer. The fixture builds the controller from stored defaults;
 * watchingPhone stores the phone and the on switch, then runs, applies and reports Bluetooth on.
 * Tests feed advertisements with sample and move time with scheduler.advance: the controller steps
 * each second, arms when the phone is near, asks the locker after the delay of silence, and about
 * two seconds after an accepted request checks whether the screen locked. Two tables cover stored
 * options with their fallbacks and the problem texts.
 */
#include <gtest/gtest.h>

#include "LockWhenAwayTool/Core/LockWhenAwayController.h"
#include "LockWhenAwayTool/Testing/LockFakes.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {
using namespace std::chrono_literals;
using C = LockWhenAwayController;

const std::string phone = "00000000-0000-0000-0000-000000000001";

struct ControllerFixture : ::testing::Test {
    ManualClock wall;
    ManualScheduler scheduler{wall};
    ManualMonotonicClock clock{wall};
    MemoryDefaults defaults;
    FakeBleCentralFactory bluetooth;
    FakeScreenLocker locker;
    FakeAuthorizer authorizer;
    SleepWatcher sleep;
    std::unique_ptr<C> controller;

    // Options are read at construction, so defaults must be set before make.
    C& make() {
        controller = std::make_unique<C>(C::Services{defaults, bluetooth, locker, authorizer, scheduler, clock, &sleep});
        return *controller;
    }
    // On and running with the phone chosen, Bluetooth on.
    C& watchingPhone() {
        defaults.set(C::deviceIDKey, phone);
        defaults.set(C::deviceNameKey, "Anna's phone");
        defaults.set(C::isOnKey, true);
        auto& c = make();
        // setRunning alone starts nothing; apply acts on it, and the poweredOn report is what lets
        // the scanner work.
        c.setRunning(true);
        c.apply();
        bluetooth.latest->report(BleState::poweredOn);
        return c;
    }
    // One advertisement from the phone: -50 arms, a run of -99 reads as away.
    void sample(int rssi) { bluetooth.latest->advertise(phone, rssi); }
};

struct OptionCase {
    const char* name;
    std::optional<DefaultsValue> id, distance, delay;
    std::optional<std::string> expectedID;
    LockDistance expectedDistance;
    int expectedDelay;
};
class Options : public ControllerFixture, public ::testing::WithParamInterface<OptionCase> {};

// isOn stays false because no case stores isOnKey; the decider's delay must match the
// controller's.
TEST_P(Options, StoredOptionsReadWithTheirFallbacks) {
    const auto& c = GetParam();
    if (c.id) defaults.set(C::deviceIDKey, *c.id);
    if (c.distance) defaults.set(C::distanceKey, *c.distance);
    if (c.delay) defaults.set(C::delayKey, *c.delay);
    auto& controller = make();
    EXPECT_EQ(controller.deviceID(), c.expectedID);
    EXPECT_EQ(controller.distance(), c.expectedDistance);
    EXPECT_EQ(controller.delay(), c.expectedDelay);
    EXPECT_EQ(controller.decider().delay, c.expectedDelay);
    EXPECT_FALSE(controller.isOn());
}

// Invalid or absent options fall back to no device, medium and 10 s. IDs read back uppercased,
// distance text must match exactly ("Far" fails), and the delay must be an integer above zero:
// "45" as text, 0 and -5 all give 10.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(OptionCase{"absent", {}, {}, {}, std::nullopt, LockDistance::medium, 10},
                      OptionCase{"all_set", DefaultsValue(phone), DefaultsValue("far"), DefaultsValue(45), phone,
                                 LockDistance::far, 45},
                      OptionCase{"lowercase_id_reads_upper",
                                 DefaultsValue("0000000a-0000-0000-0000-00000000000b"),
                                 {},
                                 {},
                                 "0000000A-0000-0000-0000-00000000000B",
                                 LockDistance::medium,
                                 10},
                      OptionCase{"bad_texts", DefaultsValue("phone"), DefaultsValue("Far"), DefaultsValue("45"), std::nullopt,
                                 LockDistance::medium, 10},
                      OptionCase{"zero_delay_would_lock_out", {}, {}, DefaultsValue(0), std::nullopt, LockDistance::medium, 10},
                      OptionCase{"negative_delay", {}, {}, DefaultsValue(-5), std::nullopt, LockDistance::medium, 10}),
    caseName);

// With no device the scanner watches the Bluetooth state without scanning, while the step timer
// still runs.
TEST_F(ControllerFixture, OnWithoutDeviceWatchesWithoutScanning) {
    auto& c = make();
    c.setRunning(true);
    c.setOn(true);
    EXPECT_EQ(defaults.boolean(C::isOnKey), true);
    bluetooth.latest->report(BleState::poweredOn);
    EXPECT_TRUE(c.scanner().watching());
    EXPECT_FALSE(bluetooth.latest->scanning);
    EXPECT_TRUE(c.isTicking());
    EXPECT_EQ(c.statusLine(), "Choose your phone or watch in Settings");
    EXPECT_EQ(c.diagnosticDetail(), "on, no device");
}

// Armed at t, silent after: the step at t+10 asks the locker once; answer(true) and two seconds
// later it counts as done and waiting starts again.
TEST_F(ControllerFixture, StatusFollowsTheDeviceUntilTheLock) {
    auto& c = watchingPhone();
    EXPECT_EQ(c.statusLine(), "Waiting until Anna's phone is near");
    sample(-50);
    EXPECT_EQ(c.statusLine(), "Locks when Anna's phone goes away");
    EXPECT_EQ(c.diagnosticDetail(), "on, bluetooth 5, armed, medium, 10 s");
    scheduler.advance(10s);  // silent for the delay: locked at the step of t+10
    EXPECT_EQ(locker.locks, 1);
    locker.answer(true);
    scheduler.advance(2s);
    EXPECT_FALSE(c.lockFailed());
    EXPECT_TRUE(c.isOn());
    EXPECT_EQ(c.statusLine(), "Waiting until Anna's phone is near");
}

TEST_F(ControllerFixture, AwayShowsLockingSoon) {
    auto& c = watchingPhone();
    sample(-50);
    for (int i = 0; i < 5; ++i) sample(-99);
    EXPECT_EQ(c.statusLine(), "Anna's phone is away, locking soon");
}

// answer(true, false) means accepted but not locked: not a failure until the two-second check, and
// setOn(true) clears it though already on.
TEST_F(ControllerFixture, ALockTheDesktopTookButDidNotDoIsAFailure) {
    auto& c = watchingPhone();
    sample(-50);
    scheduler.advance(10s);
    locker.answer(true, false);
    EXPECT_FALSE(c.lockFailed());
    scheduler.advance(2s);
    EXPECT_TRUE(c.lockFailed());
    EXPECT_EQ(c.statusLine(), "Cannot lock: no screen locker of this desktop answered");
    c.setOn(true);  // switching on again clears it
    EXPECT_FALSE(c.lockFailed());
}

// A failure is lifted when a later step finds the screen locked.
TEST_F(ControllerFixture, ALockSeenLateClearsTheFailure) {
    auto& c = watchingPhone();
    sample(-50);
    scheduler.advance(10s);
    locker.answer(true, false);
    scheduler.advance(2s);  // not locked yet: reported
    ASSERT_TRUE(c.lockFailed());
    locker.locked = true;  // the desktop's lock state arrives
    scheduler.advance(1s);
    EXPECT_FALSE(c.lockFailed());
    EXPECT_EQ(c.statusLine(), "Waiting until Anna's phone is near");
}

// Unlike a late lock, a refused one stays a failure even if the screen then gets locked.
TEST_F(ControllerFixture, ALockedScreenDoesNotHideARefusedLock) {
    auto& c = watchingPhone();
    sample(-50);
    scheduler.advance(10s);
    locker.answer(false);
    locker.locked = true;  // the user locked by hand
    scheduler.advance(1s);
    EXPECT_TRUE(c.lockFailed());
}

// A refusal is a failure at once, with no waiting for the check.
TEST_F(ControllerFixture, ARefusedLockIsAFailure) {
    auto& c = watchingPhone();
    sample(-50);
    scheduler.advance(10s);
    locker.answer(false);
    EXPECT_TRUE(c.lockFailed());
    EXPECT_EQ(c.diagnosticDetail(), "on, lock function missing");
}

// No lock request is made when the delay ends, yet the failure is set.
TEST_F(ControllerFixture, NoLockerIsAProblemAtOnce) {
    locker.available = false;
    auto& c = watchingPhone();
    EXPECT_EQ(c.statusLine(), "Cannot lock: no screen locker of this desktop answered");
    EXPECT_EQ(c.diagnosticDetail(), "on, lock function missing");
    sample(-50);
    scheduler.advance(10s);
    EXPECT_EQ(locker.locks, 0);
    EXPECT_TRUE(c.lockFailed());
}

// Each step that finds the screen locked restarts the wait, so the lock falls at t+13, not t+10.
// After rearming at t+16, the wake at t+21 restarts it too: the lock comes at t+31 instead of
// t+26.
TEST_F(ControllerFixture, LockedScreenAndWakeRestartTheWait) {
    auto& c = watchingPhone();
    sample(-50);           // armed at t
    locker.locked = true;  // the user locks the screen; the steps of t+1 .. t+3 find it locked
    scheduler.advance(3s);
    locker.locked = false;
    scheduler.advance(9s);
    EXPECT_EQ(locker.locks, 0);
    scheduler.advance(1s);  // t+13: ten seconds after the last step that found it locked
    EXPECT_EQ(locker.locks, 1);

    locker.answer(true);
    scheduler.advance(2s);  // confirmed locked
    EXPECT_FALSE(c.lockFailed());
    locker.locked = false;
    scheduler.advance(1s);
    sample(-50);  // t+16, back and armed
    ASSERT_TRUE(c.decider().armed);
    scheduler.advance(5s);
    sleep.didWake();  // t+21
    scheduler.advance(9s);
    EXPECT_EQ(locker.locks, 1);
    scheduler.advance(1s);
    EXPECT_EQ(locker.locks, 2);
}

// Distance and delay are stored and keep the arming; a delay of 0 is ignored. Choosing any device,
// even the same one, disarms but keeps ticking; choosing none removes both keys.
TEST_F(ControllerFixture, ChoosingResetsArmingButDistanceAndDelayDoNot) {
    auto& c = watchingPhone();
    sample(-50);
    c.setDistance(LockDistance::far);
    c.setDelay(30);
    EXPECT_TRUE(c.decider().armed);
    EXPECT_EQ(defaults.text(C::distanceKey), "far");
    EXPECT_EQ(defaults.integer(C::delayKey), 30);
    c.setDelay(0);
    EXPECT_EQ(c.delay(), 30);
    c.choose(NearbyDevice{phone, "Anna's phone", 0, clock.now()});
    EXPECT_FALSE(c.decider().armed);
    EXPECT_TRUE(c.isTicking());
    c.choose(std::nullopt);
    EXPECT_FALSE(defaults.contains(C::deviceIDKey));
    EXPECT_FALSE(defaults.contains(C::deviceNameKey));
}

// Off also removes the wake listener and reports no problem.
TEST_F(ControllerFixture, OffStopsTimerAndWakeWatch) {
    auto& c = watchingPhone();
    c.setOn(false);
    EXPECT_FALSE(c.isTicking());
    EXPECT_EQ(sleep.didWake.listenerCount(), 0u);
    EXPECT_EQ(c.statusLine(), "Off");
    EXPECT_EQ(c.diagnosticDetail(), "off");
    EXPECT_FALSE(c.problem());
}

struct ProblemCase {
    const char* name;
    BluetoothAuthorization authorization;
    BleState state;
    std::optional<std::string> problem;
    bool lockerAnswers = true;
};
class Problems : public ControllerFixture, public ::testing::WithParamInterface<ProblemCase> {};

// A missing locker does not hide what Bluetooth lacks.
TEST_P(Problems, BluetoothProblems) {
    locker.available = GetParam().lockerAnswers;
    auto& c = watchingPhone();
    // Changed after start; the one-second step reads the authorizer again.
    authorizer.value = GetParam().authorization;
    bluetooth.latest->report(GetParam().state);
    scheduler.advance(1s);
    EXPECT_EQ(c.problem(), GetParam().problem);
}

const auto allowed = BluetoothAuthorization::allowedAlways;
const std::string noLocker = "Cannot lock: no screen locker of this desktop answered";

// The locker problem comes first, the Bluetooth one is added after ", and" starting lowercase;
// denied and unauthorized give the same text.
INSTANTIATE_TEST_SUITE_P(
    Table, Problems,
    ::testing::Values(
        ProblemCase{"allowed", allowed, BleState::poweredOn, std::nullopt},
        ProblemCase{"denied", BluetoothAuthorization::denied, BleState::poweredOn, "Bluetooth is not allowed for Pellomar Kit"},
        ProblemCase{"unauthorized_state", allowed, BleState::unauthorized, "Bluetooth is not allowed for Pellomar Kit"},
        ProblemCase{"off", allowed, BleState::poweredOff, "Bluetooth is off"},
        ProblemCase{"no_adapter", allowed, BleState::unsupported, "This computer has no Bluetooth adapter"},
        ProblemCase{"no_service", allowed, BleState::serviceMissing, "The Bluetooth service is not running"},
        ProblemCase{"no_locker", allowed, BleState::poweredOn, noLocker, false},
        ProblemCase{"no_locker_denied", BluetoothAuthorization::denied, BleState::poweredOn,
                    noLocker + ", and Bluetooth is not allowed for Pellomar Kit", false},
        ProblemCase{"no_locker_off", allowed, BleState::poweredOff, noLocker + ", and Bluetooth is off", false},
        ProblemCase{"no_locker_no_adapter", allowed, BleState::unsupported,
                    noLocker + ", and this computer has no Bluetooth adapter", false},
        ProblemCase{"no_locker_no_service", allowed, BleState::serviceMissing,
                    noLocker + ", and the Bluetooth service is not running", false}),
    caseName);

// Without a name the status leaves an empty place; a name with format signs goes in literally.
TEST_F(ControllerFixture, MissingNameLeavesAnEmptyPlaceAndNamesAreNotFormats) {
    defaults.set(C::deviceIDKey, phone);
    defaults.set(C::isOnKey, true);
    auto& c = make();
    EXPECT_EQ(c.statusLine(), "Waiting until  is near");
    c.setDeviceName("%@ %lld");
    EXPECT_EQ(c.statusLine(), "Waiting until %@ %lld is near");
}

// The central goes only once neither running nor discovering needs it and apply has acted.
TEST_F(ControllerFixture, StopTurnsDiscoveryOffAndReleasesTheCentral) {
    auto& c = watchingPhone();
    c.scanner().setDiscovering(true);
    c.setRunning(false);
    c.scanner().setDiscovering(false);
    c.apply();
    EXPECT_FALSE(c.scanner().hasCentral());
    scheduler.runPending();
}
}  // namespace
