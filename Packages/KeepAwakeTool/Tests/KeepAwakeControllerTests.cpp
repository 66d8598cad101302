/*
 * Drives KeepAwakeController through the fakes. Each test builds a Fixture on a fixed zone and
 * moment and lets the controller ask for power assertions. It then calls settle or advances the
 * manual scheduler so that the fake's posted answers and the controller's timers run. Checks read
 * the controller's state, problem and status line, the fake's recorded calls and held ids, the
 * stored defaults and the log. The tests cover, in turn, options, periods until a time of day or
 * for some minutes, refusals, swaps of the screen option, lost assertions and watched
 * applications.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <cstdlib>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "KeepAwakeTool/Testing/KeepAwakeFakes.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "ScopedEnv.h"

namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

// "2026-06-10T15:00:00Z" as a moment.
Clock::TimePoint utc(const char* text) {
    // Reads only the exact Y-M-DTh:m:sZ form and throws on anything else; the fields become a
    // sys_days moment, so the text is taken as UTC whatever the fixture's zone.
    int y, mo, d, h, mi, s;
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) != 6) throw std::invalid_argument(text);
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

std::string stored(const Defaults& defaults, const std::string& key) {
    auto data = defaults.data(key);
    return data ? std::string(data->begin(), data->end()) : "<none>";
}

// The application the watched-app tests choose and list as running; its JSON form is the one the
// options tests store.
const WatchedApp editor{"org.example.Editor", "Editor"};

struct Fixture : KeepAwakeFakes {
    // By default the moment is 10:00 UTC, which is 12:00 local in that summer zone, before the
    // default 17:00 set time.
    explicit Fixture(const char* zone = "Europe/Amsterdam", const char* now = "2026-06-10T10:00:00Z")
        : KeepAwakeFakes(zone, utc(now)) {
        // ICU's default locale is fixed so that output depending on it does not follow the machine
        // running the tests.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
        // Every log message goes into logged; the destructor sets an empty sink so no later log
        // call reaches this fixture after it is gone.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r.message); });
    }
    ~Fixture() { Log::setSink({}); }

    // Built on first use, so a test can first put values into defaults that the controller reads
    // when it is made.
    KeepAwakeController& controller() {
        if (!controller_) controller_ = makeController();
        return *controller_;
    }
    // Lets the fake answer what was asked.
    void settle() { scheduler.runPending(); }

    Strings logged;

private:
    std::unique_ptr<KeepAwakeController> controller_;
};

// --- options -----------------------------------------------------------------

TEST(KeepAwakeOptions, FirstLaunchReadsDefaultsAndWritesTheWatchedAppBackAsNull) {
    Fixture f;
    auto& c = f.controller();
    EXPECT_FALSE(c.keepScreenOn());
    EXPECT_EQ(c.untilTime(), (KeepAwakeTime{17, 0}));
    EXPECT_EQ(c.watchedApp(), std::nullopt);
    // With nothing stored, the missing watched app is written back as the JSON text null.
    EXPECT_EQ(stored(f.defaults, KeepAwakeController::watchedAppKey), "null");
    EXPECT_TRUE(c.state().isOff());
    EXPECT_TRUE(f.power.calls.empty());
}

TEST(KeepAwakeOptions, AnUntilMinutesThatIsNoMinuteOfTheDayReadsAs1700) {
    struct Case {
        DefaultsValue value;
        KeepAwakeTime expected;
    };
    // Only an integer from 0 to 1439 is a minute of the day. A string, a fraction, 1440, -1 or
    // 2^40 fall back to 17:00, while 545 becomes 9:05 because 545 = 9 × 60 + 5.
    for (const auto& c :
         {Case{DefaultsValue("540"), {17, 0}}, Case{DefaultsValue(9.5), {17, 0}}, Case{DefaultsValue(1440), {17, 0}},
          Case{DefaultsValue(-1), {17, 0}}, Case{DefaultsValue(std::int64_t{1} << 40), {17, 0}}, Case{DefaultsValue(0), {0, 0}},
          Case{DefaultsValue(1439), {23, 59}}, Case{DefaultsValue(545), {9, 5}}}) {
        // A fresh fixture for each case, since the stored value is read when the controller is
        // built.
        Fixture f;
        f.defaults.set(KeepAwakeController::untilMinutesKey, c.value);
        EXPECT_EQ(f.controller().untilTime(), c.expected);
    }
}

TEST(KeepAwakeOptions, AStoredWatchedAppIsReadAndAnUndecodableOneIsRewrittenAsNull) {
    Fixture good;
    const std::string json = R"({"bundleID":"org.example.Editor","name":"Editor"})";
    good.defaults.set(KeepAwakeController::watchedAppKey, DefaultsValue(DefaultsValue::Data(json.begin(), json.end())));
    EXPECT_EQ(good.controller().watchedApp(), editor);

    // A cut-off JSON document, a string and a boolean each fail to decode and are replaced by
    // null.
    for (auto value : {DefaultsValue(DefaultsValue::Data{'{'}), DefaultsValue("text, not data"), DefaultsValue(true)}) {
        Fixture bad;
        bad.defaults.set(KeepAwakeController::watchedAppKey, value);
        EXPECT_EQ(bad.controller().watchedApp(), std::nullopt);
        EXPECT_EQ(stored(bad.defaults, KeepAwakeController::watchedAppKey), "null");
    }
}

TEST(KeepAwakeOptions, WritesAreStoredAndOnlyRealChangesAreAnnounced) {
    Fixture f;
    auto& c = f.controller();
    int changes = 0;
    auto sub = c.changed.connect([&] { ++changes; });
    // With the key removed, the equal value false is still written back.
    f.defaults.remove(KeepAwakeController::keepScreenOnKey);
    c.setKeepScreenOn(false);  // equal value: stored, not announced
    EXPECT_EQ(f.defaults.boolean(KeepAwakeController::keepScreenOnKey), false);
    EXPECT_EQ(changes, 0);
    // 8:45 is stored as 8 × 60 + 45 = 525 minutes.
    c.setUntilTime({8, 45});
    EXPECT_EQ(f.defaults.integer(KeepAwakeController::untilMinutesKey), 525);
    c.setUntilTime({24, 0});  // no time of day: ignored
    EXPECT_EQ(c.untilTime(), (KeepAwakeTime{8, 45}));
    c.setWatchedApp(editor);
    EXPECT_EQ(stored(f.defaults, KeepAwakeController::watchedAppKey), R"({"bundleID":"org.example.Editor","name":"Editor"})");
    // Two announcements, for the until time and the watched app; neither the equal screen value
    // nor the ignored 24:00 is announced.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(f.power.calls.empty());  // while off, the screen option is only stored
}

// --- until a time of day -------------------------------------------------------

struct UntilCase {
    const char* name;
    const char* zone;
    const char* now;
    // The set time as minutes since midnight; 1020 is 17:00 and 150 is 02:30.
    int untilMinutes;
    const char* end;     // in UTC
    const char* status;  // right after the start
};

class KeepAwakeUntil : public ::testing::TestWithParam<UntilCase> {};

TEST_P(KeepAwakeUntil, EndsAtTheNextOccurrenceOfTheSetTime) {
    const auto& p = GetParam();
    Fixture f(p.zone, p.now);
    auto& c = f.controller();
    // For example, 375 / 60 = 6 and 375 % 60 = 15 give 06:15.
    c.setUntilTime({p.untilMinutes / 60, p.untilMinutes % 60});
    c.turnOnUntilTime();
    f.settle();
    ASSERT_EQ(c.state(), KeepAwakeState::until(utc(p.end)));
    EXPECT_EQ(c.statusLine(), p.status);
    // One timer checks for the end while the period runs.
    EXPECT_EQ(f.scheduler.activeTimers(), 1u);

    // Stops one millisecond before the end, so the period must still be on. One tick more passes
    // the end and must turn it off with nothing held and no timer left.
    f.scheduler.advance(duration_cast<milliseconds>(utc(p.end) - f.clock.now()) - milliseconds(1));
    EXPECT_TRUE(c.isOn());
    f.scheduler.advance(KeepAwakeController::tickInterval);
    EXPECT_TRUE(c.state().isOff());
    EXPECT_TRUE(f.power.held.empty());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_EQ(f.scheduler.activeTimers(), 0u);
    EXPECT_EQ(c.statusLine(), "Your computer sleeps as usual");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAwakeUntil,
    ::testing::Values(
        // 17:00:00 local on the dot: the set time is not strictly ahead, so tomorrow.
        UntilCase{"AtTheSetTime", "Europe/Amsterdam", "2026-06-10T15:00:00Z", 1020, "2026-06-11T15:00:00Z",
                  "On until tomorrow 17:00"},
        UntilCase{"OneSecondBefore", "Europe/Amsterdam", "2026-06-10T14:59:59Z", 1020, "2026-06-10T15:00:00Z", "On until 17:00"},
        // Across midnight: 23:30 with the time set to 06:15.
        UntilCase{"AcrossMidnight", "America/New_York", "2026-01-15T04:30:00Z", 375, "2026-01-15T11:15:00Z",
                  "On until tomorrow 06:15"},
        // 02:30 does not exist on 29 March 2026 in Amsterdam: the first moment after the gap, 03:00 CEST.
        UntilCase{"InTheSpringGap", "Europe/Amsterdam", "2026-03-29T00:30:00Z", 150, "2026-03-29T01:00:00Z", "On until 03:00"},
        // 02:30 happens twice on 25 October 2026: the first time, still in summer time.
        UntilCase{"RepeatedInAutumn", "Europe/Amsterdam", "2026-10-24T23:00:00Z", 150, "2026-10-25T00:30:00Z", "On until 02:30"},
        // Already in the second 02:00 hour: the next 02:30 is tomorrow's.
        UntilCase{"AfterTheFirstOfTwo", "Europe/Amsterdam", "2026-10-25T00:45:00Z", 150, "2026-10-26T01:30:00Z",
                  "On until tomorrow 02:30"}),
    caseName);

TEST(KeepAwakeUntil, MenuShowsTodaysTimeEvenWhenItHasPassed) {
    Fixture f("Europe/Amsterdam", "2026-06-10T18:00:00Z");  // 20:00 local
    auto& c = f.controller();
    // 15:00 UTC is 17:00 local here: today's set time, shown although it passed three hours ago.
    EXPECT_EQ(c.untilTimeToday(), utc("2026-06-10T15:00:00Z"));
    EXPECT_EQ(c.untilTimeText(), "17:00");
}

// The menu's choice says when the period it starts would end: today, or
// tomorrow once today's set time has come.
TEST(KeepAwakeUntil, TheMenusChoiceSaysTomorrowOnceTodaysTimeHasCome) {
    // At 10:00 local the set time lies ahead. At 18:39, and exactly at 17:00, it has come, so the
    // choice names tomorrow.
    for (const auto& [now, expected] :
         {std::pair{"2026-06-10T08:00:00Z", "Until 17:00"}, std::pair{"2026-06-10T16:39:00Z", "Until 17:00 tomorrow"},
          std::pair{"2026-06-10T15:00:00Z", "Until 17:00 tomorrow"}}) {
        Fixture f("Europe/Amsterdam", now);
        EXPECT_EQ(f.controller().untilChoiceText(), expected) << now;
    }
}

// Written in the user's locale for times (LC_ALL, LC_TIME, LANG), as every time the program shows.
TEST(KeepAwakeUntil, TheTimeIsWrittenInTheUsersLocaleForTimes) {
    Fixture f;
    auto& c = f.controller();
    // en_US writes the 12-hour form and nl_NL the 24-hour one.
    for (const auto& [locale, expected] : {std::pair{"en_US.UTF-8", "5:00 PM"}, std::pair{"nl_NL.UTF-8", "17:00"}}) {
        const ScopedEnv env("LC_ALL", locale);
        EXPECT_EQ(c.untilTimeText(), expected) << locale;
    }
}

TEST(KeepAwakeUntil, ChangingTheSetTimeDoesNotMoveARunningPeriod) {
    Fixture f("Europe/Amsterdam", "2026-06-10T10:00:00Z");
    auto& c = f.controller();
    c.turnOnUntilTime();
    f.settle();
    // The end was fixed at the start from the 17:00 set then, so it stays at 15:00 UTC.
    c.setUntilTime({9, 0});
    EXPECT_EQ(c.state(), KeepAwakeState::until(utc("2026-06-10T15:00:00Z")));
}

TEST(KeepAwakeForMinutes, FourHoursAt2230EndTomorrowAtTheFirstCheckAtOrAfter0230) {
    Fixture f("Europe/Amsterdam", "2026-06-10T20:30:00Z");  // 22:30 local
    auto& c = f.controller();
    // 240 minutes from 22:30 local end at 02:30 the next day, hence "tomorrow" in the status line.
    c.turnOn(240);
    f.settle();
    EXPECT_EQ(c.statusLine(), "On until tomorrow 02:30");
    // Two seconds short of four hours the period is still on; two seconds later it is off, after a
    // single acquire and the release of id 1.
    f.scheduler.advance(hours(4) - seconds(2));
    EXPECT_TRUE(c.isOn());
    f.scheduler.advance(seconds(2));
    EXPECT_FALSE(c.isOn());
    EXPECT_EQ(f.power.calls, (Strings{"acquire system", "release 1"}));
}

// --- starting, refusals and the order of calls --------------------------------------

TEST(KeepAwakeStart, ARefusedStartStaysOffWithAProblemThatTheNextGrantedStartClears) {
    Fixture f;
    auto& c = f.controller();
    f.power.answer = FakePowerAssertions::Answer::refuse;
    c.turnOn(15);
    f.settle();
    EXPECT_TRUE(c.state().isOff());
    EXPECT_EQ(c.assertion(), std::nullopt);
    EXPECT_EQ(f.scheduler.activeTimers(), 0u);
    EXPECT_EQ(c.problem(), KeepAwakeProblem::refused());
    EXPECT_EQ(c.statusLine(), "Could not keep awake. Try again.");

    f.power.answer = FakePowerAssertions::Answer::grant;
    // Without an argument the period has no end. The grant clears the earlier problem, and only
    // this start is logged.
    c.turnOn();
    f.settle();
    EXPECT_EQ(c.state(), KeepAwakeState::indefinitely());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_EQ(f.scheduler.activeTimers(), 0u);  // no end, nothing to check
    EXPECT_EQ(c.statusLine(), "Your computer stays awake");
    EXPECT_EQ(f.power.reasons.back(), "Pellomar Kit is keeping this computer awake");
    EXPECT_EQ(f.logged, Strings{"Keep awake on"});
}

TEST(KeepAwakeStart, AStartWhileOnOrStartingIsIgnored) {
    Fixture f;
    auto& c = f.controller();
    f.power.answer = FakePowerAssertions::Answer::wait;
    c.turnOn();
    // Comes while the first start still waits for its answer and is dropped; the later until-time
    // start comes while on and is dropped too, so only one acquire is made.
    c.turnOn(15);
    EXPECT_TRUE(c.isStarting());
    f.power.answerWaiting(true);
    f.settle();
    c.turnOnUntilTime();
    f.settle();
    EXPECT_EQ(c.state(), KeepAwakeState::indefinitely());
    EXPECT_EQ(f.power.calls, Strings{"acquire system"});
}

TEST(KeepAwakeStart, TurningOffBeforeTheDesktopAnswersReleasesTheLateGrant) {
    Fixture f;
    auto& c = f.controller();
    f.power.answer = FakePowerAssertions::Answer::wait;
    c.turnOn();
    // Turned off while the acquire still waits; the grant that then arrives as id 1 must be given
    // back.
    c.turnOff();
    f.power.answerWaiting(true);
    f.settle();
    EXPECT_TRUE(c.state().isOff());
    EXPECT_TRUE(f.power.held.empty());
    EXPECT_EQ(f.power.calls, (Strings{"acquire system", "release 1"}));
}

TEST(KeepAwakeStart, AControllerGoneBeforeTheAnswerStillReleasesIt) {
    Fixture f;
    f.power.answer = FakePowerAssertions::Answer::wait;
    {
        KeepAwakeController c(f.power, f.clock, f.apps, f.defaults, f.scheduler, f.calendar);
        // The controller is destroyed while its request waits; the grant that follows must still
        // be released, so held ends empty.
        c.turnOn();
    }
    f.power.answerWaiting(true);
    f.settle();
    EXPECT_TRUE(f.power.held.empty());
}

TEST(KeepAwakeStart, TurnOffWhileOffReleasesAndLogsNothingButClearsTheProblem) {
    Fixture f;
    auto& c = f.controller();
    f.power.answer = FakePowerAssertions::Answer::refuse;
    c.turnOn();
    f.settle();
    int changes = 0;
    auto sub = c.changed.connect([&changes] { ++changes; });
    // The first turnOff clears the refused problem and announces it once; nothing was held, so no
    // release is called and nothing is logged.
    c.turnOff();
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_EQ(changes, 1);
    c.turnOff();  // nothing left to change: views are not told again
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.power.calls, Strings{"acquire system"});
    EXPECT_TRUE(f.logged.empty());
}

// --- the screen option during a period ------------------------------------------

TEST(KeepAwakeScreen, SwappingAcquiresTheNewKindBeforeReleasingTheOld) {
    Fixture f;
    auto& c = f.controller();
    c.turnOn();
    f.settle();
    c.setKeepScreenOn(true);
    f.settle();
    // "acquire display" comes before "release 1", so there is no moment with no assertion held.
    EXPECT_EQ(f.power.calls, (Strings{"acquire system", "acquire display", "release 1"}));
    EXPECT_EQ(c.assertion(), 2u);
    EXPECT_EQ(f.power.held, (std::set<PowerAssertionProvider::AssertionID>{2}));
}

TEST(KeepAwakeScreen, ARefusedSwapKeepsTheOldAssertionWithoutAProblem) {
    Fixture f;
    auto& c = f.controller();
    c.turnOn();
    f.settle();
    // A refused swap keeps id 1 and is no problem, unlike a refused start.
    f.power.answer = FakePowerAssertions::Answer::refuse;
    c.setKeepScreenOn(true);
    f.settle();
    EXPECT_EQ(c.assertion(), 1u);
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_TRUE(c.isOn());
}

TEST(KeepAwakeScreen, AnOptionFlippedWhileTheStartIsOnItsWayEndsInTheKindAskedForLast) {
    Fixture f;
    auto& c = f.controller();
    f.power.answer = FakePowerAssertions::Answer::wait;
    c.turnOn();
    c.setKeepScreenOn(true);  // nothing held yet: only stored
    f.power.answerWaiting(true);
    f.power.answer = FakePowerAssertions::Answer::wait;
    f.settle();                // granted as "system"; a swap to "display" is now asked
    c.setKeepScreenOn(false);  // and taken back while that swap is on its way
    c.setKeepScreenOn(true);
    // Only one display acquire and one release follow: flipping the option off and on before that
    // swap was answered adds no calls.
    f.power.answerWaiting(true);
    f.settle();
    EXPECT_EQ(f.power.calls, (Strings{"acquire system", "acquire display", "release 1"}));
    EXPECT_EQ(f.power.held, (std::set<PowerAssertionProvider::AssertionID>{2}));
}

TEST(KeepAwakeScreen, TurningOffDuringASwapLeavesNothingHeld) {
    Fixture f;
    auto& c = f.controller();
    c.turnOn();
    f.settle();
    f.power.answer = FakePowerAssertions::Answer::wait;
    // Turned off while the display request waits; both the grant that then arrives and the old id
    // 1 end up released.
    c.setKeepScreenOn(true);
    c.turnOff();
    f.power.answerWaiting(true);
    f.settle();
    EXPECT_TRUE(f.power.held.empty());
}

// --- an assertion the desktop drops by itself ----------------------------------------

TEST(KeepAwakeLost, ALostAssertionIsTakenAgainForTheSamePeriod) {
    Fixture f;
    auto& c = f.controller();
    // The screen option is on before the start, so the first acquire is already a display one.
    c.setKeepScreenOn(true);
    c.turnOn(60);
    f.settle();
    // The desktop drops id 1: a new display assertion 2 is taken, and id 1 is still released after
    // it.
    f.power.lose(1);
    f.settle();
    EXPECT_EQ(f.power.calls, (Strings{"acquire display", "acquire display", "release 1"}));
    EXPECT_EQ(c.assertion(), 2u);
    EXPECT_EQ(f.power.held, (std::set<PowerAssertionProvider::AssertionID>{2}));
    // The clock has not moved, so now plus 60 minutes is still the original end.
    EXPECT_EQ(c.state(), KeepAwakeState::until(f.clock.now() + minutes(60)));
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_EQ(f.scheduler.activeTimers(), 1u);  // the period still ends when it should
}

TEST(KeepAwakeLost, WhenNothingTakesItAgainThePeriodEndsAsRefused) {
    // Lost while nothing else happens, and lost while a swap of the screen
    // option is on its way (the swap is then the one that must replace it).
    for (const bool duringSwap : {false, true}) {
        Fixture f;
        auto& c = f.controller();
        c.turnOn(60);
        f.settle();
        // Refuses the next acquire, so the one that should replace the lost assertion fails.
        f.power.answer = FakePowerAssertions::Answer::refuse;
        if (duringSwap) c.setKeepScreenOn(true);
        f.power.lose(1);
        f.settle();
        EXPECT_TRUE(c.state().isOff()) << duringSwap;
        EXPECT_EQ(c.assertion(), std::nullopt);
        EXPECT_EQ(c.problem(), KeepAwakeProblem::refused());
        EXPECT_EQ(c.statusLine(), "Could not keep awake. Try again.");
        EXPECT_EQ(f.scheduler.activeTimers(), 0u);
        EXPECT_EQ(f.power.calls.back(), "release 1");  // the id is given back all the same
        EXPECT_EQ(f.logged.back(), "Keep awake off");
    }
}

TEST(KeepAwakeLost, ALossOfAnAssertionNoLongerInUseChangesNothing) {
    Fixture f;
    auto& c = f.controller();
    c.turnOn();
    f.settle();
    c.setKeepScreenOn(true);
    f.settle();
    f.power.lose(1);  // the one the swap replaced
    f.settle();
    EXPECT_EQ(c.assertion(), 2u);
    EXPECT_EQ(f.power.calls, (Strings{"acquire system", "acquire display", "release 1"}));
    c.turnOff();
    // Lost after turnOff, when id 2 is no longer in use either.
    f.power.lose(2);
    f.settle();
    EXPECT_TRUE(c.state().isOff());
    EXPECT_EQ(c.problem(), std::nullopt);
}

// --- while an application runs ------------------------------------------------------

TEST(KeepAwakeWhileRunning, EndsWithinOneTickOfTheApplicationQuitting) {
    Fixture f;
    // The editor is listed as running before the period starts.
    f.apps.apps = {editor};
    auto& c = f.controller();
    c.setWatchedApp(editor);
    c.turnOnWhileAppRuns();
    f.settle();
    EXPECT_EQ(c.state(), KeepAwakeState::whileRunning(editor));
    EXPECT_EQ(c.statusLine(), "While Editor is running");
    // Still on after ten seconds of checks while the editor runs.
    f.scheduler.advance(seconds(10));
    EXPECT_TRUE(c.isOn());
    // Once the list is empty, one tick must be enough to notice this and end the period.
    f.apps.apps.clear();
    f.scheduler.advance(KeepAwakeController::tickInterval);
    EXPECT_TRUE(c.state().isOff());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_TRUE(f.power.held.empty());
}

TEST(KeepAwakeWhileRunning, AnApplicationThatDoesNotRunIsAProblemOnlyWhileOff) {
    Fixture f;
    auto& c = f.controller();
    c.turnOnWhileAppRuns();  // none chosen: nothing happens
    EXPECT_EQ(c.problem(), std::nullopt);
    // A watched app that is not in the running list, with an odd name to check how the name is
    // carried into the problem.
    c.setWatchedApp(WatchedApp{"org.example.Gone", "%@ <b>Gone</b>"});
    c.turnOnWhileAppRuns();
    EXPECT_EQ(c.problem(), KeepAwakeProblem::appNotRunning("%@ <b>Gone</b>"));
    EXPECT_EQ(c.statusLine(), "%@ <b>Gone</b> is not running");  // filled once, as it stands

    // Once the controller is on, the same request is ignored: no problem is set and no second
    // acquire is made.
    c.turnOn();
    f.settle();
    c.turnOnWhileAppRuns();
    EXPECT_EQ(c.state(), KeepAwakeState::indefinitely());
    EXPECT_EQ(c.problem(), std::nullopt);
    EXPECT_TRUE(f.power.calls.size() == 1);
}

}  // namespace
