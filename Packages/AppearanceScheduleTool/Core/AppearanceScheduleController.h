#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"
#include "AppearanceScheduleTool/Core/AppearanceTimes.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/ClockWatcher.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/LocalCalendar.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/SleepWatcher.h"

// Runs the appearance schedule: keeps the user's switch and the two times,
// decides with AppearanceTimes whether the desktop should be light or dark now,
// switches it when it differs, and decides again at the next switch time, after
// the computer wakes, and after the clock is set or the time zone changes.
// Used on the main thread only; its observable state is announced by `changed`.
//
// The permission query and the switch itself may block, so they run on the
// background runner and hand their results back through the scheduler. Only
// one apply runs at a time; requests that arrive meanwhile collapse into one
// re-run after it, which never lets the system ask the user.
class AppearanceScheduleController {
public:
    static constexpr const char* isOnKey = "appearanceSchedule.isOn";
    static constexpr const char* lightMinutesKey = "appearanceSchedule.lightMinutes";
    static constexpr const char* darkMinutesKey = "appearanceSchedule.darkMinutes";
    // The desktop's own light theme that the last switch to dark replaced, given back at light.
    static constexpr const char* lightThemeKey = "appearanceSchedule.lightTheme";
    static constexpr std::int64_t defaultLightMinutes = 420;  // 07:00
    static constexpr std::int64_t defaultDarkMinutes = 1140;  // 19:00

    // The permission query: 0 when the program may change the appearance. With
    // `ask` true the system may ask the user first. Called on the background runner.
    using Permission = std::function<std::int32_t(bool ask)>;

    // Why the schedule last failed to act.
    struct Problem {
        enum class Kind { permissionMissing, switchFailed };
        Kind kind;
        std::int32_t code = 0;  // the permission status, or the switcher's code
        bool operator==(const Problem&) const = default;
    };

    // What the schedule reads, sets and listens to.
    struct Ports {
        Defaults& defaults;  // holds the three options
        AppearanceSwitching& switcher;
        Permission permission;
        const Clock& clock;
        const LocalCalendar& calendar;  // the user's zone, asked afresh at each evaluation
        Scheduler& scheduler;
        SleepWatcher& sleep;
        ClockWatcher& clockWatcher;
    };

    // Reads the three options; starts nothing and listens to nothing. A stored
    // time that is not an integer from 0 to 1439 reads as its default, and
    // nothing is written back. Blocking work goes to `background`.
    AppearanceScheduleController(Ports ports, BackgroundRunner& background);
    ~AppearanceScheduleController();
    AppearanceScheduleController(const AppearanceScheduleController&) = delete;
    AppearanceScheduleController& operator=(const AppearanceScheduleController&) = delete;

    void start();
    void stop();
    // The user's switch: stored, and the one request that may let the system ask.
    void setOn(bool on);

    bool isOn() const { return isOn_; }
    std::int64_t lightMinutes() const { return lightMinutes_; }
    std::int64_t darkMinutes() const { return darkMinutes_; }
    // Each write stores both times and evaluates again without asking. A value
    // outside 0...1439 is not a time of day and is ignored.
    void setLightMinutes(std::int64_t minutes);
    void setDarkMinutes(std::int64_t minutes);

    // What the schedule said at the last evaluation (true: dark).
    bool scheduledDark() const { return scheduledDark_; }
    // The next switch found at the last evaluation; none when the times are equal.
    std::optional<Clock::TimePoint> nextSwitch() const { return nextSwitch_; }
    // How far the appearance reaches on this desktop, as last read or switched.
    AppearanceSwitching::Reach reach() const { return reach_; }
    // Whether the last permission query answered 0.
    bool permissionGranted() const { return permissionGranted_; }
    void setPermissionGranted(bool granted);
    // Why the schedule last failed to act; none after a success.
    const std::optional<Problem>& problem() const { return problem_; }

    // The permission query, for the main page (which asks without prompting).
    std::int32_t permission(bool ask) const { return permission_(ask); }

    // Emitted on the main thread after any observable value changed.
    Signal<> changed;

private:
    void timesChanged();
    void update(bool ask);
    void addObservers();
    void evaluate(bool ask);
    void apply(bool ask);
    void permissionAnswered(std::int32_t status);
    void switched(std::int32_t code, AppearanceSwitching::Reach reach, const std::string& lightTheme);
    void applyDone();
    // Runs `step` on the main thread's next turn, unless this controller is gone by then.
    void later(std::function<void(AppearanceScheduleController&)> step);

    template <typename T>
    void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        changed.emit();
    }

    Defaults& defaults_;
    AppearanceSwitching& switcher_;
    Permission permission_;
    const Clock& clock_;
    const LocalCalendar& calendar_;
    Scheduler& scheduler_;
    BackgroundRunner& background_;
    SleepWatcher& sleep_;
    ClockWatcher& clockWatcher_;

    bool isOn_ = false;
    std::int64_t lightMinutes_ = defaultLightMinutes;
    std::int64_t darkMinutes_ = defaultDarkMinutes;
    bool scheduledDark_ = false;
    AppearanceSwitching::Reach reach_ = AppearanceSwitching::Reach::wholeDesktop;
    std::optional<Clock::TimePoint> nextSwitch_;
    bool permissionGranted_ = false;
    std::optional<Problem> problem_;

    bool running_ = false;
    Scheduler::Timer timer_;
    SubscriptionBag observers_;
    bool busy_ = false;
    bool again_ = false;
    // Work handed back from elsewhere checks this before it touches the controller.
    std::shared_ptr<AppearanceScheduleController*> self_;
};
