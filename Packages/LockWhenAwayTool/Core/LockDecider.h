#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How far the watched device may go before the computer locks. The order of
// the cases is the order of the choices shown to the user.
enum class LockDistance { near, medium, far };

namespace LockDistances {
inline constexpr LockDistance allCases[] = {LockDistance::near, LockDistance::medium, LockDistance::far};
// The stored text: "near", "medium", "far".
const char* text(LockDistance distance);
// The distance a stored text names; none for any other text.
std::optional<LockDistance> fromText(const std::string& text);
// The threshold base in dB: -10 times the distance's position.
int thresholdBase(LockDistance distance);
}  // namespace LockDistances

// The watched device's signal as shown to the user.
enum class DeviceSignal { near, far, notSeen };

// Turns the signal-strength samples of one watched device into a yes-or-no
// answer each second: lock now, or not. Samples are smoothed over the last
// five; a pair of thresholds 6 dB apart tells away from near. It never locks
// before the device has once been seen close by with the screen unlocked
// (armed), waits the delay, and restarts the wait after the screen was found
// locked or the computer woke (the quiet time).
//
// Pure value type: every time is passed in by the caller. Times are of a
// monotonic clock, so that setting the wall clock forward never makes an
// armed decider lock at once.
struct LockDecider {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;

    LockDecider(LockDistance distance, double delay) : distance(distance), delay(delay) {}

    LockDistance distance;
    double delay;  // seconds
    bool armed = false;
    bool isAway = false;
    std::optional<TimePoint> lastSeen;
    std::optional<TimePoint> awaySince;
    std::optional<TimePoint> quietSince;
    std::vector<int> recent;  // dBm, oldest first, at most `window`

    static constexpr std::size_t window = 5;

    // The mean of `recent` truncated toward zero; none while empty.
    std::optional<int> smoothedRSSI() const;
    // Records one sample; a strength of 0 or more is no reading and changes nothing.
    void add(int rssi, TimePoint at, bool screenLocked);
    // Asked once a second; records the quiet time and disarms when it answers true.
    bool shouldLock(TimePoint at, bool screenLocked);
    DeviceSignal signal(TimePoint now) const;
};
