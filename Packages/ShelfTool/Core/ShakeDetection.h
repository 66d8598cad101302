#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// A point in screen coordinates (logical pixels).
struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Counts reversals of the pointer's horizontal direction: a first swing of at
// least `minSwing` sets a direction, then `reversals` returns of at least
// `minSwing` from the farthest point reached, all within `window` seconds of
// the latest position, make a shake. Only x is used.
struct ShakeDetector {
    int reversals = 4;
    double window = 0.8;
    double minSwing = 25.0;
    double direction = 0;
    std::optional<double> extreme;
    std::deque<double> turns;

    // Feeds one position with its time (seconds, monotonic); true when it completes a shake.
    bool add(ScreenPoint point, double time);
    void reset();
};

// The global pointer as the shake monitor needs it: left-button presses and
// drags sent to other programs, where the pointer is, and a counter that moves
// whenever a drag-and-drop operation starts anywhere on the display.
class PointerWatcher {
public:
    struct Handlers {
        std::function<void()> leftDown;
        std::function<void()> leftDragged;
    };
    virtual ~PointerWatcher() = default;
    // Starts delivering events on the main thread; false when the display offers no global pointer.
    virtual bool start(Handlers handlers) = 0;
    virtual void stop() = 0;
    virtual std::uint64_t dragChangeCount() const = 0;
    virtual ScreenPoint location() const = 0;
    // Seconds on a monotonic clock.
    virtual double uptime() const = 0;
};

// Calls its action once per drag-and-drop operation when the pointer is shaken
// during it. Plain mouse drags (selecting text, moving a window) never count:
// the drag counter must have moved since the button went down.
class ShakeMonitor {
public:
    ShakeMonitor(PointerWatcher& pointer, std::function<void(ScreenPoint)> onShake);
    ~ShakeMonitor();
    ShakeMonitor(const ShakeMonitor&) = delete;
    ShakeMonitor& operator=(const ShakeMonitor&) = delete;

    void start();
    void stop();
    bool isStarted() const { return started_; }

private:
    void leftDown();
    void leftDragged();

    PointerWatcher& pointer_;
    std::function<void(ScreenPoint)> onShake_;
    ShakeDetector detector_;
    std::uint64_t dragCountAtMouseDown_ = 0;
    bool shookThisDrag_ = false;
    bool started_ = false;
};
