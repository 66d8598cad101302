#pragma once
#include <cstdint>
#include <optional>

#include "PellomarCore/Core/LocalCalendar.h"

// The two times of day at which the schedule turns the desktop light and dark,
// in minutes after midnight, and what they mean at a given moment. The light
// part of the day runs from `light` (included) to `dark` (excluded), the dark
// part from `dark` to `light`; either may run past midnight. Equal times mean
// nothing is ever dark and nothing ever switches. Both answers depend only on
// the two fields, the moment and the calendar's zone.
//
// The times are meant to lie in 0...1439. Any other value (only a hand-edited
// store can give one) is taken as the same time of day modulo a day, so the
// arithmetic can neither overflow nor go negative.
struct AppearanceTimes {
    static constexpr std::int64_t minutesPerDay = 1440;

    std::int64_t light = 420;
    std::int64_t dark = 1140;

    // True when the schedule says dark at `moment`; seconds are ignored.
    bool isDark(LocalCalendar::TimePoint moment, const LocalCalendar& calendar) const;
    // The first moment strictly after `moment` at which the schedule changes,
    // none when the two times are equal. A time skipped by a forward clock
    // change falls at the end of the gap, a repeated time at its first occurrence.
    std::optional<LocalCalendar::TimePoint> nextSwitch(LocalCalendar::TimePoint moment, const LocalCalendar& calendar) const;

    // `minutes` as a time of day in 0...1439.
    static int timeOfDay(std::int64_t minutes);
};
