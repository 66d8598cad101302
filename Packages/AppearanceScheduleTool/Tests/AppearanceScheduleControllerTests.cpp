/*
 * Tests the schedule controller against ScheduleFakes: how it reads its stored options, when it
 * asks for permission, when it switches, how it re-evaluates on waking or on a clock or zone
 * change, how it reports failures and how it tears down. Switching on or starting queues an
 * evaluation on the scheduler. The permission query then runs on the background runner, and its
 * answer comes back as a main-thread task. That task sets the fake appearance and arms one timer
 * for the next switch. Tests either settle fully or run only the main-thread tasks, so they can
 * act while the query is still pending.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "AppearanceScheduleTool/Testing/ScheduleFakes.h"

namespace {

using namespace std::chrono;
using Problem = AppearanceScheduleController::Problem;

// A controller over fakes, in UTC, at noon on 1 June 2026 with the default times
// (light from 07:00, dark from 19:00). Nothing runs until the test settles.
class ScheduleFixture : public ::testing::Test, protected ScheduleFakes {
protected:
    // ScheduleFakes starts at 10:00, and noon is moved to here. With the default 07:00 and 19:00
    // the schedule wants light, and the next switch is 19:00 today.
    ScheduleFixture() { clock.set(utc(2026, 6, 1, 12, 0)); }

    ManualBackgroundRunner background;
    std::unique_ptr<AppearanceScheduleController> controller;

    AppearanceScheduleController& make() {
        // Replacing the controller destroys any earlier one. Resetting it is how a test leaves
        // queued work with no controller to reach.
        controller = std::make_unique<AppearanceScheduleController>(ports(), background);
        return *controller;
    }

    // Takes turns between main-thread tasks and background work, so a permission answer's
    // follow-up task also runs.
    void settle() { ScheduleFakes::settle(background); }

    // Started and switched on, with the first apply done.
    AppearanceScheduleController& running() {
        auto& c = make();
        c.start();
        c.setOn(true);
        settle();
        return c;
    }

    // Started and switched on, with the first apply's permission query under way.
    AppearanceScheduleController& applying() {
        auto& c = make();
        c.start();
        c.setOn(true);
        // Only main-thread tasks run here, so the permission query stays pending on the background
        // runner.
        scheduler.runPending();
        return c;
    }

    // While the controller runs it listens on exactly these three signals (wake, clock set, zone
    // change). Torn down, it listens on none.
    std::size_t observerCount() const {
        return sleep.didWake.listenerCount() + clockWatcher.clockChanged.listenerCount() +
               clockWatcher.timeZoneChanged.listenerCount();
    }
};

// An empty optional leaves that key unstored. The expected values are what the controller reports
// after it is built.
struct StoredCase {
    const char* what;
    std::optional<DefaultsValue> light;
    std::optional<DefaultsValue> dark;
    std::optional<DefaultsValue> isOn;
    std::int64_t expectedLight;
    std::int64_t expectedDark;
    bool expectedOn;
};

class ScheduleStoredOptions : public ScheduleFixture, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(ScheduleStoredOptions, ReadAsTimesOfDayOrTheDefaultsAndAreNotWrittenBack) {
    const auto& c = GetParam();
    if (c.light) defaults.set(AppearanceScheduleController::lightMinutesKey, *c.light);
    if (c.dark) defaults.set(AppearanceScheduleController::darkMinutesKey, *c.dark);
    if (c.isOn) defaults.set(AppearanceScheduleController::isOnKey, *c.isOn);
    // Taken before construction, so the check after start and settle shows that reading and
    // evaluating wrote nothing back.
    const auto before = defaults.snapshot();
    auto& controller = make();
    EXPECT_EQ(controller.lightMinutes(), c.expectedLight) << c.what;
    EXPECT_EQ(controller.darkMinutes(), c.expectedDark) << c.what;
    EXPECT_EQ(controller.isOn(), c.expectedOn) << c.what;
    controller.start();
    settle();
    EXPECT_EQ(defaults.snapshot(), before) << c.what;
}

// 420 and 1140 are the defaults, 07:00 and 19:00, and 0 to 1439 is the accepted range. Texts,
// reals (even a whole 450.0), out-of-range and extreme values all fall back to the defaults.
// Neither "yes" nor 1 counts as on.
INSTANTIATE_TEST_SUITE_P(Values, ScheduleStoredOptions,
                         ::testing::Values(StoredCase{"nothing stored", {}, {}, {}, 420, 1140, false},
                                           StoredCase{"stored times", 360, 1320, true, 360, 1320, true},
                                           StoredCase{"edges of the day", 0, 1439, false, 0, 1439, false},
                                           StoredCase{"texts", "07:30", "x", "yes", 420, 1140, false},
                                           StoredCase{"reals", 450.0, 1200.5, 1, 420, 1140, false},
                                           StoredCase{"out of range", 1440, -1, {}, 420, 1140, false},
                                           StoredCase{"extreme",
                                                      std::numeric_limits<std::int64_t>::max(),
                                                      std::numeric_limits<std::int64_t>::min(),
                                                      {},
                                                      420,
                                                      1140,
                                                      false}));

// Only switching on asks with the prompt allowed. Here the desktop is already light at noon, so no
// switch is requested.
TEST_F(ScheduleFixture, SwitchingOnAsksWithThePromptAllowedEvenWhenTheAppearanceMatches) {
    auto& c = make();
    c.start();
    EXPECT_TRUE(asks.empty());  // started while off: nothing asked, nothing armed
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    c.setOn(true);
    EXPECT_EQ(defaults.boolean(AppearanceScheduleController::isOnKey), true);
    settle();
    EXPECT_EQ(asks, std::vector<bool>{true});
    EXPECT_TRUE(switcher.requests.empty());
    EXPECT_TRUE(c.permissionGranted());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_FALSE(c.scheduledDark());
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 1, 19, 0));
    EXPECT_EQ(scheduler.activeTimers(), 1u);
    EXPECT_EQ(observerCount(), 3u);
}

// Advancing the scheduler fires the armed timer. Evaluations after the first ask with the prompt
// not allowed.
TEST_F(ScheduleFixture, SwitchesAtTheNextSwitchTimeAndArmsTheFollowingOne) {
    auto& c = running();
    scheduler.advance(7h);  // 19:00
    settle();
    EXPECT_TRUE(switcher.dark);
    EXPECT_EQ(switcher.requests, std::vector<bool>{true});
    EXPECT_EQ(asks, (std::vector<bool>{true, false}));  // only switching on may prompt
    EXPECT_TRUE(c.scheduledDark());
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 2, 7, 0));
    // From 19:00, twelve hours later is 07:00 on 2 June, which brings back light.
    scheduler.advance(12h);
    settle();
    EXPECT_FALSE(switcher.dark);
    EXPECT_EQ(scheduler.activeTimers(), 1u);
}

// Moving only the clock leaves the 19:00 timer unfired, as in sleep.
TEST_F(ScheduleFixture, ASwitchMissedWhileAsleepIsMadeOnWaking) {
    auto& c = running();
    clock.advance(9h);  // asleep until 21:00: the main loop's timers did not run meanwhile
    sleep.didWake.emit();
    EXPECT_FALSE(switcher.dark);  // not inside the sender: on the loop's next turn
    settle();
    EXPECT_TRUE(switcher.dark);
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 2, 7, 0));
    EXPECT_EQ(scheduler.activeTimers(), 1u);  // the stale timer was replaced
    scheduler.advance(10h);                   // 07:00 next day
    settle();
    EXPECT_FALSE(switcher.dark);
    EXPECT_EQ(switcher.requests, (std::vector<bool>{true, false}));
}

// 23:00 UTC is past the 19:00 switch, so the desktop goes dark. The zone change then makes it
// 16:00 in Los Angeles, light again, with the next switch at 19:00 there, which is 02:00 UTC.
TEST_F(ScheduleFixture, AClockSetOrAZoneChangeThatPassesASwitchSwitchesAtOnce) {
    auto& c = running();
    clock.set(utc(2026, 6, 1, 23, 0));
    clockWatcher.clockChanged.emit();
    settle();
    EXPECT_TRUE(switcher.dark);
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 2, 7, 0));

    calendar.setZone("America/Los_Angeles");  // 16:00 there
    clockWatcher.timeZoneChanged.emit();
    settle();
    EXPECT_FALSE(switcher.dark);
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 2, 2, 0));  // 19:00 in Los Angeles
    EXPECT_EQ(asks, (std::vector<bool>{true, false, false}));
}

// Failure code 1 while dark at noon gives switchFailed 1. Switching off clears it and tears down
// at once, before any settling.
TEST_F(ScheduleFixture, SwitchingOffClearsTheProblemAndTearsDownButLeavesTheAppearance) {
    switcher.dark = true;
    switcher.nextCode = 1;
    auto& c = running();
    ASSERT_EQ(c.problem(), (Problem{Problem::Kind::switchFailed, 1}));
    c.setOn(false);
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_EQ(observerCount(), 0u);
    settle();
    EXPECT_TRUE(switcher.dark);
    EXPECT_EQ(defaults.boolean(AppearanceScheduleController::isOnKey), false);
    EXPECT_FALSE(c.scheduledDark());  // the last evaluation's values stay
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 1, 19, 0));
}

// While stopped, waking at 20:00 changes nothing. Starting again evaluates, finds dark due and
// switches without prompting.
TEST_F(ScheduleFixture, StoppingTearsDownAndStartingEvaluatesAgainWithoutAsking) {
    auto& c = running();
    c.stop();
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_EQ(observerCount(), 0u);
    clock.set(utc(2026, 6, 1, 20, 0));
    sleep.didWake.emit();
    settle();
    EXPECT_FALSE(switcher.dark);  // stopped: nothing listens
    c.start();
    settle();
    EXPECT_TRUE(switcher.dark);
    EXPECT_EQ(asks, (std::vector<bool>{true, false}));
}

struct FailureCase {
    const char* what;
    std::int32_t permission;
    std::int32_t switchCode;
    std::optional<Problem> expected;
    std::vector<bool> expectedRequests;
};

class ScheduleFailures : public ScheduleFixture, public ::testing::WithParamInterface<FailureCase> {};

// A nonzero permission status ends the apply before any switch request. A nonzero switch code
// becomes switchFailed with that code.
TEST_P(ScheduleFailures, NameTheFirstStepThatFailed) {
    const auto& c = GetParam();
    switcher.dark = true;  // noon: the schedule wants light
    permissionStatus = c.permission;
    switcher.nextCode = c.switchCode;
    auto& controller = running();
    EXPECT_EQ(controller.problem(), c.expected) << c.what;
    // Permission counts as granted only for status 0.
    EXPECT_EQ(controller.permissionGranted(), c.permission == 0) << c.what;
    EXPECT_EQ(switcher.requests, c.expectedRequests) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScheduleFailures,
    ::testing::Values(FailureCase{"refused", -1743, 0, Problem{Problem::Kind::permissionMissing, -1743}, {}},
                      FailureCase{"cannot reach the setting", 0, -1, Problem{Problem::Kind::switchFailed, -1}, {false}},
                      FailureCase{"setting failed", 0, 1, Problem{Problem::Kind::switchFailed, 1}, {false}},
                      FailureCase{"switched", 0, 0, std::nullopt, {false}}));

// An evaluation that needs no switch leaves the problem in place. Only the successful switch to
// dark at 20:00 clears it.
TEST_F(ScheduleFixture, AProblemStaysWhileTheAppearanceHappensToMatchAndGoesWithTheNextGoodApply) {
    switcher.dark = true;
    switcher.nextCode = 1;
    auto& c = running();
    ASSERT_TRUE(c.problem());
    switcher.dark = false;  // changed by someone else: now it matches
    clockWatcher.clockChanged.emit();
    settle();
    EXPECT_EQ(c.problem(), (Problem{Problem::Kind::switchFailed, 1}));
    switcher.nextCode = 0;
    clock.set(utc(2026, 6, 1, 20, 0));
    clockWatcher.clockChanged.emit();
    settle();
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_TRUE(switcher.dark);
}

// All these changes, and a switch-on, arrive while one apply is under way. They collapse into a
// single re-run that asks without the prompt. Both the apply and the re-run request light, and
// both fail with code 1.
TEST_F(ScheduleFixture, RequestsDuringAnApplyGiveOneRerunThatNeverAsks) {
    switcher.dark = true;
    switcher.nextCode = 1;  // each apply fails, so the re-run has work to do
    auto& c = applying();
    ASSERT_EQ(background.pending(), 1u);  // the permission query is under way
    for (int i = 0; i < 5; ++i) {
        c.setLightMinutes(420);
        clockWatcher.clockChanged.emit();
    }
    c.setOn(true);  // a switch-on during an apply gets no prompt either
    settle();
    EXPECT_EQ(asks, (std::vector<bool>{true, false}));
    EXPECT_EQ(switcher.requests, (std::vector<bool>{false, false}));
}

// The dark time is changed while the query is pending. At noon with dark from 10:00, dark is
// wanted, so the already dark desktop gets no request.
TEST_F(ScheduleFixture, TheApplyUsesWhatTheScheduleSaysWhenThePermissionAnswers) {
    switcher.dark = true;
    auto& c = make();
    c.start();
    c.setOn(true);  // noon: light wanted
    scheduler.runPending();
    c.setDarkMinutes(600);  // now dark from 10:00: the desktop is right already
    settle();
    EXPECT_TRUE(switcher.requests.empty());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_TRUE(c.scheduledDark());
}

// The due re-run finds the controller off. It asks nothing and arms nothing.
TEST_F(ScheduleFixture, ARerunAfterSwitchingOffLeavesEverythingTornDown) {
    switcher.dark = true;
    auto& c = applying();
    clockWatcher.clockChanged.emit();  // a re-run is now due
    scheduler.runPending();
    c.setOn(false);
    settle();
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_EQ(observerCount(), 0u);
    EXPECT_EQ(asks, std::vector<bool>{true});
    EXPECT_EQ(switcher.requests, std::vector<bool>{false});  // the apply under way ran to its end
}

// Equal times give light with no next switch and no timer. A wake still re-evaluates and turns the
// desktop light again.
TEST_F(ScheduleFixture, EqualTimesMeanLightAndNoTimer) {
    switcher.dark = true;
    auto& c = make();
    c.start();
    c.setOn(true);
    c.setDarkMinutes(420);
    settle();
    EXPECT_FALSE(c.scheduledDark());
    EXPECT_EQ(c.nextSwitch(), std::nullopt);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_FALSE(switcher.dark);
    switcher.dark = true;
    sleep.didWake.emit();
    settle();
    EXPECT_FALSE(switcher.dark);
}

// Storing an unchanged light time also writes the dark time and emits no change. Invalid times are
// dropped. Dark at 1439 moves the next switch to 23:59 today without settling, and time edits
// never prompt.
TEST_F(ScheduleFixture, WritingATimeStoresBothAndOutOfRangeWritesAreIgnored) {
    auto& c = running();
    int changes = 0;
    auto subscription = c.changed.connect([&] { ++changes; });
    c.setLightMinutes(420);  // equal: stored anyway, nobody told
    EXPECT_EQ(defaults.integer(AppearanceScheduleController::lightMinutesKey), 420);
    EXPECT_EQ(defaults.integer(AppearanceScheduleController::darkMinutesKey), 1140);
    EXPECT_EQ(changes, 0);
    for (std::int64_t bad : {-1, 1440, 100000}) {
        c.setDarkMinutes(bad);
        c.setLightMinutes(bad);
    }
    EXPECT_EQ(c.lightMinutes(), 420);
    EXPECT_EQ(c.darkMinutes(), 1140);
    c.setDarkMinutes(1439);
    EXPECT_EQ(defaults.integer(AppearanceScheduleController::darkMinutesKey), 1439);
    EXPECT_EQ(c.nextSwitch(), utc(2026, 6, 1, 23, 59));
    settle();
    EXPECT_EQ(asks, std::vector<bool>{true});
}

// Both the permission answer and the wake's queued evaluation arrive after the reset. Neither one
// switches or arms a timer.
TEST_F(ScheduleFixture, WorkHandedBackAfterTheControllerIsGoneIsDropped) {
    switcher.dark = true;
    applying();
    sleep.didWake.emit();  // an evaluation is queued as well
    controller.reset();
    settle();  // the permission answer and the queued evaluation find no controller
    EXPECT_EQ(asks, std::vector<bool>{true});
    EXPECT_TRUE(switcher.requests.empty());
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

}  // namespace
