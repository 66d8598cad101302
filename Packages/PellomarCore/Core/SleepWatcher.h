#pragma once
#include <functional>
#include <utility>

#include "PellomarCore/Core/Signal.h"

// Tells the program that the computer has woken from sleep. Emitted on the main
// thread. On Linux logind's PrepareForSleep(false); tests emit it themselves.
class SleepWatcher {
public:
    virtual ~SleepWatcher() = default;
    LazySignal<> didWake;

protected:
    // Runs `start` once, when the first listener connects to didWake.
    void onFirstListener(std::function<void()> start) { didWake.onFirstListener(std::move(start)); }
};
