#pragma once
#include <memory>
#include <optional>
#include <string>

#include "KeepAwakeTool/Core/KeepAwakeState.h"
#include "KeepAwakeTool/Core/PowerAssertionProvider.h"
#include "KeepAwakeTool/Core/RunningAppsProvider.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// Keeps the computer awake for a period: indefinitely, until a moment, or
// while a chosen application runs. Holds at most one power assertion at a
// time, checks every two seconds whether a period with an end has run out,
// keeps the user's three options in the defaults and gives the one-line status
// that the views show. Nothing of a period is stored: the tool is off at
// every launch.
//
// The desktop answers a request to stay awake later (see
// PowerAssertionProvider): between a start and its answer the controller is
// still off and a second start is ignored; turning off meanwhile makes the
// late grant be released at once. An assertion that the desktop drops by
// itself (its service went away or restarted) is taken again for the same
// period; when that is refused, the period ends with the refusal as its
// problem, so the status never claims what nothing holds. Main thread only.
class KeepAwakeController {
public:
    using AssertionID = PowerAssertionProvider::AssertionID;

    KeepAwakeController(PowerAssertionProvider& power, Clock& clock, const RunningAppsProvider& apps, Defaults& defaults,
                        Scheduler& scheduler, const LocalCalendar& calendar);
    ~KeepAwakeController();
    KeepAwakeController(const KeepAwakeController&) = delete;
    KeepAwakeController& operator=(const KeepAwakeController&) = delete;

    const KeepAwakeState& state() const { return state_; }
    const std::optional<KeepAwakeProblem>& problem() const { return problem_; }
    bool keepScreenOn() const { return keepScreenOn_; }
    const KeepAwakeTime& untilTime() const { return untilTime_; }
    const std::optional<WatchedApp>& watchedApp() const { return watchedApp_; }
    const std::optional<AssertionID>& assertion() const { return assertion_; }
    const RunningAppsProvider& apps() const { return apps_; }
    const LocalCalendar& calendar() const { return calendar_; }

    bool isOn() const { return !state_.isOff(); }
    // A start is waiting for the desktop's answer.
    bool isStarting() const { return pendingStart_.has_value(); }
    std::string statusLine() const;
    Clock::TimePoint untilTimeToday() const;
    std::string untilTimeText() const;
    // The menu's choice of the set time: "Until 17:00", or "Until 17:00
    // tomorrow" once today's 17:00 has come, as the period would then end tomorrow.
    std::string untilChoiceText() const;

    // Every write is stored at once, also of an equal value.
    void setKeepScreenOn(bool on);
    void setUntilTime(KeepAwakeTime time);
    void setWatchedApp(std::optional<WatchedApp> app);

    void turnOn();
    void turnOn(int forMinutes);
    void turnOnUntilTime();
    void turnOnWhileAppRuns();
    void turnOff();
    // The periodic end check that the ticker runs.
    void checkEnd();

    // Emitted after any change of state, problem, options or assertion.
    Signal<> changed;

    static constexpr const char* keepScreenOnKey = "keepAwake.keepScreenOn";
    static constexpr const char* untilMinutesKey = "keepAwake.untilMinutes";
    static constexpr const char* watchedAppKey = "keepAwake.watchedApp";
    static constexpr int defaultUntilMinutes = 17 * 60;
    static constexpr std::chrono::seconds tickInterval{2};

private:
    struct Token {};
    PowerAssertionKind wantedKind() const;
    std::string reason() const;
    void start(KeepAwakeState target);
    void granted(KeepAwakeState target, PowerAssertionKind kind, std::optional<AssertionID> id);
    void startTicking();
    void swapAssertion();
    void swapped(PowerAssertionKind kind, std::optional<AssertionID> id);
    void assertionLost(AssertionID id);
    // Acquires through the provider and hands the answer to `use`; an answer
    // that arrives after this controller is gone, or after the period it was
    // for has ended, is released instead.
    void acquire(PowerAssertionKind kind, std::function<void(std::optional<AssertionID>)> use);
    void setProblem(std::optional<KeepAwakeProblem> problem);

    PowerAssertionProvider& power_;
    Clock& clock_;
    const RunningAppsProvider& apps_;
    Defaults& defaults_;
    Scheduler& scheduler_;
    const LocalCalendar& calendar_;

    KeepAwakeState state_;
    std::optional<KeepAwakeProblem> problem_;
    bool keepScreenOn_ = false;
    KeepAwakeTime untilTime_;
    std::optional<WatchedApp> watchedApp_;
    std::optional<AssertionID> assertion_;
    PowerAssertionKind assertionKind_ = PowerAssertionKind::system;
    Scheduler::Timer ticker_;

    std::optional<KeepAwakeState> pendingStart_;
    bool swapPending_ = false;
    // The held assertion no longer holds; the swap on its way must replace it.
    bool lost_ = false;
    // Raised whenever a period ends, so answers meant for it are told apart.
    std::uint64_t period_ = 0;
    std::shared_ptr<Token> alive_ = std::make_shared<Token>();
    Subscription lostWatch_;
};
