#pragma once
#include <QObject>
#include <QPalette>
#include <cstdint>
#include <string>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// The program's own windows in the appearance the schedule gives the desktop.
// Qt draws the program's widgets light whatever the desktop's theme, so on a
// desktop the schedule turned dark they would stay light. This switcher passes
// every call on to the desktop's and, once the desktop has the light or dark
// appearance (set now, or found already there), gives the program the
// matching palette, on the main thread.
class FollowingAppearance final : public AppearanceSwitching {
public:
    // Made on the main thread; `desktop` outlives it.
    explicit FollowingAppearance(AppearanceSwitching& desktop) : desktop_(desktop) {}

    bool isDark() const override { return desktop_.isDark(); }
    Look look(bool dark) const override;
    Reach reach() const override { return desktop_.reach(); }
    // From the background thread, as the port says.
    std::int32_t setDark(bool dark, std::string& lightTheme) override;

    // The palette of the program's windows in the light or the dark appearance.
    static QPalette palette(bool dark);
    // Gives the application that palette, unless it has it already (main thread).
    static void follow(bool dark);

private:
    AppearanceSwitching& desktop_;
    QObject mainThread_;  // the queued palette changes die with the switcher
};
