#pragma once
#include "PellomarCore/Core/Signal.h"

// Tells the program that the computer has woken from sleep. Emitted on the main
// thread. On Linux logind's PrepareForSleep(false); tests emit it themselves.
class SleepWatcher {
public:
    virtual ~SleepWatcher() = default;
    Signal<> didWake;
};
