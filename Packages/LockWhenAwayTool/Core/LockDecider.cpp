/*
 * Gives each lock distance its stored text and threshold, and carries out the decider's smoothing,
 * hysteresis and timing. add() keeps the last five samples and flips isAway across the two
 * thresholds. shouldLock() measures the wait from the latest of the last sample, the start of
 * being away and the quiet time. signal() turns the same state into what the user sees.
 */
#include "LockWhenAwayTool/Core/LockDecider.h"

#include <algorithm>
#include <numeric>

namespace LockDistances {
const char* text(LockDistance distance) {
    switch (distance) {
        case LockDistance::near:
            return "near";
        case LockDistance::medium:
            return "medium";
        case LockDistance::far:
            return "far";
    }
    // Reached only by a value outside the three cases, which reads as "medium".
    return "medium";
}

std::optional<LockDistance> fromText(const std::string& stored) {
    for (LockDistance d : allCases) {
        if (stored == text(d)) return d;
    }
    return std::nullopt;
}

int thresholdBase(LockDistance distance) {
    // near gives 0, medium gives -10 and far gives -20.
    return -10 * static_cast<int>(distance);
}
}  // namespace LockDistances

std::optional<int> LockDecider::smoothedRSSI() const {
    if (recent.empty()) return std::nullopt;
    const long sum = std::accumulate(recent.begin(), recent.end(), 0L);
    // Example: samples -61 and -62 sum to -123, and -123 / 2 gives -61.
    return static_cast<int>(sum / static_cast<long>(recent.size()));  // truncates toward zero
}

void LockDecider::add(int rssi, TimePoint at, bool screenLocked) {
    if (rssi >= 0) return;
    recent.push_back(rssi);
    if (recent.size() > window) recent.erase(recent.begin(), recent.end() - window);
    lastSeen = at;
    // Example for medium (base -10): a near device turns away when s drops below -72, and an away
    // device comes back when s reaches -66 or above.
    const int s = smoothedRSSI().value_or(rssi);
    const int base = LockDistances::thresholdBase(distance);
    if (isAway) {
        if (s < base - 56) return;
        isAway = false;
    } else if (s < base - 62) {
        isAway = true;
        awaySince = at;
        return;
    }
    // Only a near sample taken with the screen unlocked arms the decider, including the sample
    // that ends being away.
    if (!screenLocked) armed = true;
}

bool LockDecider::shouldLock(TimePoint at, bool screenLocked) {
    if (screenLocked) {
        quietSince = at;
        return false;
    }
    if (!armed || !lastSeen) return false;
    // While away, the wait counts from when the device went away; otherwise it counts from the
    // last sample.
    TimePoint start = isAway ? awaySince.value_or(*lastSeen) : *lastSeen;
    // A later quiet time (screen found locked, or a wake) pushes the start forward.
    if (quietSince && *quietSince > start) start = *quietSince;
    // Example: delay 10, device away at t, no quiet time: the answer is true at t + 10. Disarming
    // means no further lock until a near sample arms the decider again.
    if (Seconds(at - start).count() >= delay) {
        armed = false;
        return true;
    }
    return false;
}

DeviceSignal LockDecider::signal(TimePoint now) const {
    if (!lastSeen) return DeviceSignal::notSeen;
    // A sample within the last `delay` seconds shows near or far; an older one shows not seen.
    if (Seconds(now - *lastSeen).count() < delay) return isAway ? DeviceSignal::far : DeviceSignal::near;
    return DeviceSignal::notSeen;
}
