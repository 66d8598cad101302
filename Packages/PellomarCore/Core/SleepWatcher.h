#pragma once
#include <functional>
#include <utility>

#include "PellomarCore/Core/Signal.h"

// Tells the program that the computer has woken from sleep. Emitted on the main
// thread. On Linux logind's PrepareForSleep(false); tests emit it themselves.
class SleepWatcher {
public:
    // A signal that tells its watcher when the first listener connects, so
    // that nothing is asked of the system while nobody listens.
    class WakeSignal : public Signal<> {
    public:
        [[nodiscard]] Subscription connect(Slot slot) {
            if (auto first = std::exchange(firstListener_, nullptr)) first();
            return Signal<>::connect(std::move(slot));
        }

    private:
        friend class SleepWatcher;
        std::function<void()> firstListener_;
    };

    virtual ~SleepWatcher() = default;
    WakeSignal didWake;

protected:
    // Runs `start` once, when the first listener connects to didWake.
    void onFirstListener(std::function<void()> start) { didWake.firstListener_ = std::move(start); }
};
