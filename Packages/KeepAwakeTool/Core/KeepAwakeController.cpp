#include "KeepAwakeTool/Core/KeepAwakeController.h"

#include "KeepAwakeTool/Core/KeepAwakeTexts.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/TimeOfDayFormat.h"

namespace {
const Log& log() {
    static const Log instance(LogCategory::keepAwake);
    return instance;
}
}  // namespace

KeepAwakeController::KeepAwakeController(PowerAssertionProvider& power, Clock& clock, const RunningAppsProvider& apps,
                                         Defaults& defaults, Scheduler& scheduler, const LocalCalendar& calendar)
    : power_(power), clock_(clock), apps_(apps), defaults_(defaults), scheduler_(scheduler), calendar_(calendar) {
    keepScreenOn_ = defaults_.boolean(keepScreenOnKey).value_or(false);
    // A stored value that is no integer, or no minute of a day, cannot be an
    // until-time: it reads as the default.
    auto minutes = defaults_.integer(untilMinutesKey).value_or(defaultUntilMinutes);
    if (minutes < 0 || minutes >= LocalCalendar::minutesPerDay) minutes = defaultUntilMinutes;
    untilTime_ = {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
    std::optional<WatchedApp> app;
    if (auto data = defaults_.data(watchedAppKey)) app = WatchedApp::decode(*data);
    setWatchedApp(std::move(app));  // stores it back, so the key always exists from here on
    lostWatch_ = power_.lost.connect([this](AssertionID id) { assertionLost(id); });
}

KeepAwakeController::~KeepAwakeController() {
    // The tool's stop ends every period; this only guards against a controller
    // dropped without it, so that no assertion outlives its owner.
    ticker_.reset();
    if (assertion_) power_.release(*assertion_);
}

PowerAssertionKind KeepAwakeController::wantedKind() const {
    return keepScreenOn_ ? PowerAssertionKind::systemAndDisplay : PowerAssertionKind::system;
}

std::string KeepAwakeController::reason() const {
    return KeepAwakeTexts::localized(KeepAwakeTexts::Key::reason);
}

void KeepAwakeController::setKeepScreenOn(bool on) {
    const bool differs = on != keepScreenOn_;
    keepScreenOn_ = on;
    defaults_.set(keepScreenOnKey, DefaultsValue(on));
    if (isOn()) swapAssertion();
    if (differs) changed();
}

void KeepAwakeController::setUntilTime(KeepAwakeTime time) {
    // Only a real time of day is taken: anything else could never be reached.
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) return;
    const bool differs = time != untilTime_;
    untilTime_ = time;
    defaults_.set(untilMinutesKey, DefaultsValue(time.minutes()));
    if (differs) changed();
}

void KeepAwakeController::setWatchedApp(std::optional<WatchedApp> app) {
    const bool differs = app != watchedApp_;
    watchedApp_ = std::move(app);
    const auto json = WatchedApp::encode(watchedApp_);
    defaults_.set(watchedAppKey, DefaultsValue(DefaultsValue::Data(json.begin(), json.end())));
    if (differs) changed();
}

void KeepAwakeController::setProblem(std::optional<KeepAwakeProblem> problem) {
    problem_ = std::move(problem);
}

void KeepAwakeController::acquire(PowerAssertionKind kind, std::function<void(std::optional<AssertionID>)> use) {
    std::weak_ptr<Token> alive = alive_;
    PowerAssertionProvider* power = &power_;
    const auto period = period_;
    power_.acquire(kind, reason(), [this, alive, power, period, use = std::move(use)](std::optional<AssertionID> id) {
        if (alive.lock() && period == period_) {
            use(id);
        } else if (id) {
            // The controller is gone, or the period this was for has ended:
            // nobody else would ever end this assertion.
            power->release(*id);
        }
    });
}

void KeepAwakeController::start(KeepAwakeState target) {
    if (assertion_ || pendingStart_) return;
    pendingStart_ = target;
    const auto kind = wantedKind();
    acquire(kind, [this, target, kind](std::optional<AssertionID> id) { granted(target, kind, id); });
    changed();
}

void KeepAwakeController::granted(KeepAwakeState target, PowerAssertionKind kind, std::optional<AssertionID> id) {
    pendingStart_.reset();
    if (!id) {
        setProblem(KeepAwakeProblem::refused());
        changed();
        return;
    }
    assertion_ = id;
    assertionKind_ = kind;
    state_ = std::move(target);
    setProblem(std::nullopt);
    if (!std::holds_alternative<KeepAwakeState::Indefinitely>(state_.value)) startTicking();
    log().info("Keep awake on");
    changed();
    // The screen option may have changed while the start was on its way.
    if (assertionKind_ != wantedKind()) swapAssertion();
}

void KeepAwakeController::turnOn() {
    start(KeepAwakeState::indefinitely());
}

void KeepAwakeController::turnOn(int forMinutes) {
    start(KeepAwakeState::until(clock_.now() + std::chrono::minutes(forMinutes)));
}

void KeepAwakeController::turnOnUntilTime() {
    start(KeepAwakeState::until(calendar_.nextTimePoint(clock_.now(), untilTime_.minutes())));
}

void KeepAwakeController::turnOnWhileAppRuns() {
    if (!watchedApp_) return;
    if (apps_.isRunning(watchedApp_->bundleID)) {
        start(KeepAwakeState::whileRunning(*watchedApp_));
    } else if (!isOn() && !isStarting()) {
        setProblem(KeepAwakeProblem::appNotRunning(watchedApp_->name));
        changed();
    }
}

void KeepAwakeController::turnOff() {
    const bool hadSomething = isOn() || isStarting() || problem_.has_value();
    ticker_.reset();
    ++period_;  // answers still on their way are for a period that has ended
    pendingStart_.reset();
    swapPending_ = false;
    lost_ = false;
    if (assertion_) power_.release(*assertion_);
    assertion_.reset();
    if (isOn()) log().info("Keep awake off");
    state_ = KeepAwakeState::off();
    setProblem(std::nullopt);
    if (hadSomething) changed();
}

void KeepAwakeController::startTicking() {
    ticker_ = scheduler_.every(tickInterval, [this] { checkEnd(); });
}

void KeepAwakeController::checkEnd() {
    if (const auto* running = std::get_if<KeepAwakeState::WhileRunning>(&state_.value)) {
        if (!apps_.isRunning(running->app.bundleID)) turnOff();
    } else if (const auto* until = std::get_if<KeepAwakeState::Until>(&state_.value)) {
        if (clock_.now() >= until->date) turnOff();
    }
}

void KeepAwakeController::swapAssertion() {
    if (!assertion_ || swapPending_) return;
    swapPending_ = true;
    const auto kind = wantedKind();
    acquire(kind, [this, kind](std::optional<AssertionID> id) { swapped(kind, id); });
}

void KeepAwakeController::swapped(PowerAssertionKind kind, std::optional<AssertionID> id) {
    swapPending_ = false;
    if (!id) {
        if (!lost_) return;  // refused: the old assertion stays; the provider has logged why
        // Nothing holds the computer awake any more, and nothing would take
        // it again: the period ends as a refused start does.
        turnOff();
        setProblem(KeepAwakeProblem::refused());
        changed();
        return;
    }
    // The new assertion exists before the old one goes, so the computer is
    // never left without one.
    if (assertion_) power_.release(*assertion_);
    assertion_ = id;
    assertionKind_ = kind;
    lost_ = false;
    changed();
    // The option may have been switched again while this swap was on its way.
    if (assertionKind_ != wantedKind()) swapAssertion();
}

void KeepAwakeController::assertionLost(AssertionID id) {
    if (assertion_ != id) return;  // one already replaced, or released
    log().error("Power assertion lost, taking it again");
    lost_ = true;
    // A swap already on its way replaces it; otherwise one is asked for now.
    swapAssertion();
}

Clock::TimePoint KeepAwakeController::untilTimeToday() const {
    const auto now = clock_.now();
    return calendar_.timePoint(calendar_.date(now), untilTime_.minutes());
}

std::string KeepAwakeController::untilTimeText() const {
    return TimeOfDayFormat::user().text(calendar_.minutesOfDay(untilTimeToday()));
}

std::string KeepAwakeController::untilChoiceText() const {
    using T = KeepAwakeTexts::Key;
    const auto now = clock_.now();
    const bool tomorrow = calendar_.date(calendar_.nextTimePoint(now, untilTime_.minutes())) != calendar_.date(now);
    return KeepAwakeTexts::filled(tomorrow ? T::untilTomorrow : T::until, untilTimeText());
}

std::string KeepAwakeController::statusLine() const {
    using T = KeepAwakeTexts::Key;
    if (problem_) {
        if (const auto* notRunning = std::get_if<KeepAwakeProblem::AppNotRunning>(&problem_->value)) {
            return KeepAwakeTexts::filled(T::appNotRunning, notRunning->name);
        }
        return KeepAwakeTexts::localized(T::refused);
    }
    if (const auto* running = std::get_if<KeepAwakeState::WhileRunning>(&state_.value)) {
        return KeepAwakeTexts::filled(T::whileRunning, running->app.name);
    }
    if (const auto* until = std::get_if<KeepAwakeState::Until>(&state_.value)) {
        const auto time = TimeOfDayFormat::user().text(calendar_.minutesOfDay(until->date));
        const bool today = calendar_.date(until->date) == calendar_.date(clock_.now());
        return KeepAwakeTexts::filled(today ? T::onUntil : T::onUntilTomorrow, time);
    }
    if (std::holds_alternative<KeepAwakeState::Indefinitely>(state_.value)) return KeepAwakeTexts::localized(T::staysAwake);
    return KeepAwakeTexts::localized(T::sleepsAsUsual);
}
