/*
 * Turns pointer motion into shakes: ShakeMonitor passes each drag position, once a drag-and-drop
 * has begun since the press, to ShakeDetector, which counts horizontal reversals; leftDown resets
 * it, and the action fires at most once per press.
 */
#include "ShelfTool/Core/ShakeDetection.h"

#include <cmath>

bool ShakeDetector::add(ScreenPoint point, double time) {
    const double x = point.x;
    if (!extreme) {
        extreme = x;
        return false;
    }
    if (direction == 0) {
        // With minSwing 25 and the first point at 100, x 120 still waits, while x 126 sets
        // direction +1.
        if (std::abs(x - *extreme) < minSwing) return false;
        direction = x > *extreme ? 1 : -1;
        extreme = x;
        return false;
    }
    if ((x - *extreme) * direction > 0) {
        extreme = x;
    } else if (std::abs(*extreme - x) >= minSwing) {
        turns.push_back(time);
        direction = -direction;
        extreme = x;
    }
    while (!turns.empty() && time - turns.front() > window) turns.pop_front();
    if (int(turns.size()) >= reversals) {
        // Resetting makes the next shake start from a fresh first point.
        reset();
        return true;
    }
    return false;
}

void ShakeDetector::reset() {
    direction = 0;
    extreme.reset();
    turns.clear();
}

ShakeMonitor::ShakeMonitor(PointerWatcher& pointer, std::function<void(ScreenPoint)> onShake)
    : pointer_(pointer), onShake_(std::move(onShake)) {}

ShakeMonitor::~ShakeMonitor() {
    stop();
}

void ShakeMonitor::start() {
    if (started_) return;
    // started_ keeps start's answer, so stop calls pointer_.stop only after a start that
    // succeeded.
    started_ = pointer_.start({[this] { leftDown(); }, [this] { leftDragged(); }});
}

void ShakeMonitor::stop() {
    if (!started_) return;
    pointer_.stop();
    started_ = false;
}

void ShakeMonitor::leftDown() {
    dragCountAtMouseDown_ = pointer_.dragChangeCount();
    detector_.reset();
    shookThisDrag_ = false;
}

void ShakeMonitor::leftDragged() {
    // An unchanged drag counter means a plain mouse drag, which is never fed to the detector.
    if (shookThisDrag_ || pointer_.dragChangeCount() == dragCountAtMouseDown_) return;
    const auto where = pointer_.location();
    if (detector_.add(where, pointer_.uptime())) {
        shookThisDrag_ = true;
        onShake_(where);
    }
}
