#include "FinderKeysTool/Core/FinderKeysController.h"

#include <chrono>

// Construction reads the switch directly, so no question is asked at launch.
FinderKeysController::FinderKeysController(Ports ports)
    : ports_(std::move(ports)),
      isOn_(ports_.defaults.boolean(onKey).value_or(false)),
      isTrusted_(ports_.trust(false)),
      focusWatch_(ports_.tap.focus().availabilityChanged.connect([this] { changed.emit(); })) {}

void FinderKeysController::setOn(bool on) {
    isOn_ = on;
    ports_.defaults.set(onKey, DefaultsValue(on));
    if (isOn_ && !ports_.trust(false)) isTrusted_ = ports_.trust(true);
    update();
}

void FinderKeysController::start() {
    isRunning_ = true;
    update();
}

void FinderKeysController::stop() {
    isRunning_ = false;
    update();
}

void FinderKeysController::update() {
    isTrusted_ = ports_.trust(false);
    if (isRunning_ && isOn_) {
        // Without the permission a tap that is installed stays installed.
        isActive_ = isTrusted_ ? ports_.tap.install() : false;
    } else {
        ports_.tap.remove();
        isActive_ = false;
    }
    if (isRunning_ && isOn_ && !isActive_) {
        if (!waitTimer_.isActive()) {
            // The timer is a member: it is cancelled before this object goes.
            waitTimer_ = ports_.scheduler.every(std::chrono::milliseconds(2000), [this] { update(); });
        }
    } else {
        waitTimer_.reset();
    }
    changed.emit();
}
