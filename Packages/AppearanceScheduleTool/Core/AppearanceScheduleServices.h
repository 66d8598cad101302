#pragma once

class AppearanceSwitching;

// What only the Appearance schedule uses, filled by the composition root
// (Linux: GSettingsAppearanceSwitcher) and by tests with fakes. A member left
// none is replaced by the tool: an appearance that cannot be set.
struct AppearanceScheduleServices {
    AppearanceSwitching* appearance = nullptr;  // the desktop's light or dark appearance
};
