/*
 * Keeps the appearance schedule's options in defaults and drives the switch in steps that pass
 * between the main loop and the background runner. update decides whether to listen and evaluate.
 * evaluate computes the scheduled state and next switch, arms a timer, and starts an apply only
 * when the look differs or asking is requested. apply queries permission in the background;
 * permissionAnswered checks the look again and runs setDark in the background, and switched
 * records the result. busy_ and again_ keep one apply at a time, and each hand-back goes through a
 * weak pointer to self_.
 */
#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"

#include <algorithm>

namespace {

// Out-of-range values such as 1440 or -5, and a missing key, all read as the fallback.
std::int64_t readMinutes(const Defaults& defaults, const char* key, std::int64_t fallback) {
    const auto stored = defaults.integer(key);
    if (!stored || *stored < 0 || *stored >= AppearanceTimes::minutesPerDay) return fallback;
    return *stored;
}

bool isTimeOfDay(std::int64_t minutes) {
    return minutes >= 0 && minutes < AppearanceTimes::minutesPerDay;
}

}  // namespace

AppearanceScheduleController::AppearanceScheduleController(Ports services, BackgroundRunner& background)
    : defaults_(services.defaults),
      switcher_(services.switcher),
      permission_(std::move(services.permission)),
      clock_(services.clock),
      calendar_(services.calendar),
      scheduler_(services.scheduler),
      background_(background),
      sleep_(services.sleep),
      clockWatcher_(services.clockWatcher),
      isOn_(defaults_.boolean(isOnKey).value_or(false)),
      lightMinutes_(readMinutes(defaults_, lightMinutesKey, defaultLightMinutes)),
      darkMinutes_(readMinutes(defaults_, darkMinutesKey, defaultDarkMinutes)),
      self_(std::make_shared<AppearanceScheduleController*>(this)) {}

AppearanceScheduleController::~AppearanceScheduleController() = default;

void AppearanceScheduleController::later(std::function<void(AppearanceScheduleController&)> step) {
    std::weak_ptr<AppearanceScheduleController*> weak = self_;
    scheduler_.post([weak, step = std::move(step)] {
        // The step runs only if the controller still exists when the scheduler gets to it.
        if (auto self = weak.lock()) step(**self);
    });
}

void AppearanceScheduleController::start() {
    running_ = true;
    update(false);
}

void AppearanceScheduleController::stop() {
    running_ = false;
    update(false);
}

void AppearanceScheduleController::setOn(bool on) {
    assign(isOn_, on);
    defaults_.set(isOnKey, on);
    // Switching off clears any problem; switching on keeps it until the next result replaces it.
    if (!on) assign(problem_, std::optional<Problem>());
    // Switching on is the one request that lets the system ask the user.
    update(on);
}

void AppearanceScheduleController::setLightMinutes(std::int64_t minutes) {
    if (!isTimeOfDay(minutes)) return;
    assign(lightMinutes_, minutes);
    timesChanged();
}

void AppearanceScheduleController::setDarkMinutes(std::int64_t minutes) {
    if (!isTimeOfDay(minutes)) return;
    assign(darkMinutes_, minutes);
    timesChanged();
}

void AppearanceScheduleController::setPermissionGranted(bool granted) {
    assign(permissionGranted_, granted);
}

void AppearanceScheduleController::timesChanged() {
    defaults_.set(lightMinutesKey, lightMinutes_);
    defaults_.set(darkMinutesKey, darkMinutes_);
    update(false);
}

void AppearanceScheduleController::update(bool ask) {
    if (running_ && isOn_) {
        // Observers are connected only when none are held, so repeated updates while on never
        // double the connections.
        if (observers_.size() == 0) addObservers();
        evaluate(ask);
        return;
    }
    // Off: nothing listens and nothing is planned. The last state stays shown,
    // the appearance stays as it is, and an apply under way runs to its end.
    timer_.reset();
    observers_.clear();
}

void AppearanceScheduleController::addObservers() {
    // Each event evaluates on its own turn of the main loop, not inside the sender.
    const auto evaluateLater = [this] { later([](auto& self) { self.evaluate(false); }); };
    observers_.add(sleep_.didWake.connect(evaluateLater));
    observers_.add(clockWatcher_.clockChanged.connect(evaluateLater));
    observers_.add(clockWatcher_.timeZoneChanged.connect(evaluateLater));
}

void AppearanceScheduleController::evaluate(bool ask) {
    const auto now = clock_.now();
    const AppearanceTimes times{lightMinutes_, darkMinutes_};
    assign(scheduledDark_, times.isDark(now, calendar_));
    assign(nextSwitch_, times.nextSwitch(now, calendar_));

    timer_.reset();
    if (nextSwitch_) {
        // Rounding up to the scheduler's unit keeps the timer from firing before the switch, and a
        // switch already past clamps to a zero delay.
        const auto delay = std::max(std::chrono::ceil<Scheduler::Duration>(*nextSwitch_ - now), Scheduler::Duration(0));
        // The timer defers evaluate through later, so it runs on its own turn and only while the
        // controller exists.
        timer_ = scheduler_.after(delay, [this] { later([](auto& self) { self.evaluate(false); }); });
    }

    const auto look = switcher_.look(scheduledDark_);
    assign(reach_, look.reach);
    if (!ask && look.shows) return;  // right already; an old problem stays shown
    // A request during an apply is only remembered; applyDone turns it into one re-run.
    if (busy_) {
        again_ = true;
        return;
    }
    apply(ask);
}

void AppearanceScheduleController::apply(bool ask) {
    busy_ = true;
    std::weak_ptr<AppearanceScheduleController*> weak = self_;
    background_.run([permission = permission_, &scheduler = scheduler_, weak, ask] {
        const std::int32_t status = permission(ask);
        scheduler.post([weak, status] {
            if (auto self = weak.lock()) (*self)->permissionAnswered(status);
        });
    });
}

void AppearanceScheduleController::permissionAnswered(std::int32_t status) {
    // Any nonzero status counts as missing permission; it is recorded as the problem's code and
    // the apply ends without switching.
    assign(permissionGranted_, status == 0);
    if (status != 0) {
        assign(problem_, std::optional<Problem>(Problem{Problem::Kind::permissionMissing, status}));
        applyDone();
        return;
    }
    // What the schedule says now, not when the apply began: a time may have changed meanwhile.
    const bool dark = scheduledDark_;
    const auto look = switcher_.look(dark);
    assign(reach_, look.reach);
    if (look.shows) {
        assign(problem_, std::optional<Problem>());
        applyDone();
        return;
    }
    std::weak_ptr<AppearanceScheduleController*> weak = self_;
    background_.run([&switcher = switcher_, &scheduler = scheduler_, weak, dark,
                     lightTheme = defaults_.text(lightThemeKey).value_or("")]() mutable {
        const std::int32_t code = switcher.setDark(dark, lightTheme);
        const auto reach = switcher.reach();
        scheduler.post([weak, code, reach, lightTheme = std::move(lightTheme)] {
            if (auto self = weak.lock()) (*self)->switched(code, reach, lightTheme);
        });
    });
}

void AppearanceScheduleController::switched(std::int32_t code, AppearanceSwitching::Reach reach, const std::string& lightTheme) {
    // An empty theme is never stored, and one equal to the stored value is not written again.
    if (!lightTheme.empty() && defaults_.text(lightThemeKey) != lightTheme) defaults_.set(lightThemeKey, lightTheme);
    assign(reach_, reach);
    if (code == 0)
        assign(problem_, std::optional<Problem>());
    else
        assign(problem_, std::optional<Problem>(Problem{Problem::Kind::switchFailed, code}));
    applyDone();
}

void AppearanceScheduleController::applyDone() {
    busy_ = false;
    // A request that arrived while busy re-runs update(false) once, so that re-run never lets the
    // system ask.
    if (again_) {
        again_ = false;
        update(false);
    }
}
