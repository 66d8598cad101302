/*
 * Measures the clock and the dark time from the light time modulo a day, so a dark part that runs
 * past midnight becomes one comparison; the next switch is whichever of the two times the calendar
 * reaches first.
 */
#include "AppearanceScheduleTool/Core/AppearanceTimes.h"

#include <algorithm>

int AppearanceTimes::timeOfDay(std::int64_t minutes) {
    const std::int64_t rest = minutes % minutesPerDay;  // in (-1440, 1440), never overflows
    return static_cast<int>(rest < 0 ? rest + minutesPerDay : rest);
}

bool AppearanceTimes::isDark(LocalCalendar::TimePoint moment, const LocalCalendar& calendar) const {
    const int lightTime = timeOfDay(light);
    const int now = calendar.minutesOfDay(moment);
    const int span = timeOfDay(static_cast<std::int64_t>(timeOfDay(dark)) - lightTime);  // length of the light part
    const int pos = timeOfDay(static_cast<std::int64_t>(now) - lightTime);               // minutes since light began
    // Light 420 and dark 1140 give span 720; at 20:00 pos is 780, so dark; at 06:00 pos is 1380,
    // also dark.
    return span != 0 && pos >= span;
}

std::optional<LocalCalendar::TimePoint> AppearanceTimes::nextSwitch(LocalCalendar::TimePoint moment,
                                                                    const LocalCalendar& calendar) const {
    const int lightTime = timeOfDay(light);
    const int darkTime = timeOfDay(dark);
    if (lightTime == darkTime) return std::nullopt;
    return std::min(calendar.nextTimePoint(moment, lightTime), calendar.nextTimePoint(moment, darkTime));
}
