#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "PellomarCore/Core/Signal.h"

// Tells the program that the wall clock was set (not merely ticking on) or that
// the system's time zone changed, so that anything planned by wall time is
// planned again. Emitted on the main thread. On Linux a timer that the kernel
// cancels when the clock is set, and a watch on the zone setting; tests emit
// the signals themselves.
class ClockWatcher {
public:
    virtual ~ClockWatcher() = default;
    LazySignal<> clockChanged;
    LazySignal<> timeZoneChanged;

protected:
    // Runs `start` once, when the first listener connects to either signal.
    void onFirstListener(std::function<void()> start) {
        auto once = std::make_shared<std::function<void()>>(std::move(start));
        const auto run = [once] {
            if (auto first = std::exchange(*once, nullptr)) first();
        };
        clockChanged.onFirstListener(run);
        timeZoneChanged.onFirstListener(run);
    }
};
