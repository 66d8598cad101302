#pragma once
#include <cstdint>

// Reads and sets the desktop's light or dark appearance for the schedule.
// isDark is read on the main thread and must be quick; setDark may block and
// is only called from a background thread. On Linux the desktop's colour-scheme
// setting; tests use FakeAppearanceSwitcher.
class AppearanceSwitching {
public:
    virtual ~AppearanceSwitching() = default;
    // Whether the desktop's appearance is dark now.
    virtual bool isDark() const = 0;
    // Sets the appearance (true: dark). 0 when it was set; otherwise a code for
    // the user's problem report (-1: the setting could not be reached at all).
    virtual std::int32_t setDark(bool dark) = 0;
};
