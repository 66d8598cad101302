#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "AppearanceScheduleTool/Core/AppearanceTimes.h"

namespace {

using namespace std::chrono;

// "YYYY-MM-DD HH:MM[:SS]" read as wall time in UTC.
LocalCalendar::TimePoint utc(const char* text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_GE(std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 5) << text;
    return sys_days(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))) + hours(h) + minutes(mi) +
           seconds(s);
}

std::string text(std::optional<LocalCalendar::TimePoint> time) {
    if (!time) return "none";
    const auto dayStart = floor<days>(*time);
    const year_month_day date(dayStart);
    const hh_mm_ss clock(floor<seconds>(*time - dayStart));
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return out;
}

struct DarkCase {
    std::int64_t light;
    std::int64_t dark;
    const char* moment;  // in UTC, asked in UTC
    bool expected;
};

class TimesIsDark : public ::testing::TestWithParam<DarkCase> {};

TEST_P(TimesIsDark, FollowsTheLightAndDarkSpans) {
    const auto& c = GetParam();
    LocalCalendar calendar("UTC");
    EXPECT_EQ((AppearanceTimes{c.light, c.dark}.isDark(utc(c.moment), calendar)), c.expected)
        << c.light << "/" << c.dark << " at " << c.moment;
}

INSTANTIATE_TEST_SUITE_P(Spans, TimesIsDark,
                         ::testing::Values(DarkCase{420, 1140, "2026-06-01 07:00:00", false},  // exactly at light: light
                                           DarkCase{420, 1140, "2026-06-01 12:00", false},
                                           DarkCase{420, 1140, "2026-06-01 18:59:59", false},  // seconds are ignored
                                           DarkCase{420, 1140, "2026-06-01 19:00:00", true},   // exactly at dark: dark
                                           DarkCase{420, 1140, "2026-06-01 00:00", true},      // dark across midnight
                                           DarkCase{420, 1140, "2026-06-01 06:59:59", true},
                                           DarkCase{1140, 420, "2026-06-01 12:00", true},  // reversed: dark by day
                                           DarkCase{1140, 420, "2026-06-01 20:00", false},
                                           DarkCase{0, 720, "2026-06-01 00:00", false},
                                           DarkCase{0, 720, "2026-06-01 11:59", false},
                                           DarkCase{0, 720, "2026-06-01 12:00", true}, DarkCase{0, 720, "2026-06-01 23:59", true},
                                           DarkCase{420, 420, "2026-06-01 03:00", false},  // equal: never dark
                                           DarkCase{0, 0, "2026-06-01 12:00", false},
                                           // Hand-edited values far out of range behave as their time of day.
                                           DarkCase{420 + 1440 * 5, 1140 - 1440 * 3, "2026-06-01 20:00", true},
                                           DarkCase{std::numeric_limits<std::int64_t>::max(),
                                                    std::numeric_limits<std::int64_t>::min(), "2026-06-01 12:00",
                                                    true}));  // light 18:07, dark 05:52

TEST(AppearanceTimes, TheSameMomentCanBeLightInOneZoneAndDarkInAnother) {
    const AppearanceTimes times{420, 1140};
    const auto moment = utc("2026-06-01 20:00");  // 22:00 in Amsterdam, 16:00 in New York
    EXPECT_TRUE(times.isDark(moment, LocalCalendar("Europe/Amsterdam")));
    EXPECT_FALSE(times.isDark(moment, LocalCalendar("America/New_York")));
}

struct NextCase {
    const char* zone;
    std::int64_t light;
    std::int64_t dark;
    const char* after;     // UTC
    const char* expected;  // UTC, or "none"
};

class TimesNextSwitch : public ::testing::TestWithParam<NextCase> {};

TEST_P(TimesNextSwitch, IsTheEarlierOfTheTwoNextTimes) {
    const auto& c = GetParam();
    EXPECT_EQ(text(AppearanceTimes{c.light, c.dark}.nextSwitch(utc(c.after), LocalCalendar(c.zone))), c.expected);
}

// Amsterdam jumps from 02:00 to 03:00 on 2026-03-29 (01:00 UTC) and back from
// 03:00 to 02:00 on 2026-10-25 (01:00 UTC); New York from 02:00 to 03:00 on
// 2026-03-08 (07:00 UTC) and back from 02:00 to 01:00 on 2026-11-01 (06:00 UTC).
INSTANTIATE_TEST_SUITE_P(
    Zones, TimesNextSwitch,
    ::testing::Values(NextCase{"UTC", 420, 1140, "2026-06-01 12:00", "2026-06-01 19:00"},
                      NextCase{"UTC", 420, 1140, "2026-06-01 19:00:00", "2026-06-02 07:00"},  // never the moment itself
                      NextCase{"UTC", 420, 1140, "2026-06-01 23:30", "2026-06-02 07:00"},     // across midnight
                      NextCase{"UTC", 420, 420, "2026-06-01 12:00", "none"},                  // equal times
                      NextCase{"UTC", 0, 0, "2026-06-01 12:00", "none"},
                      NextCase{"Europe/Amsterdam", 420, 150, "2026-03-28 23:00", "2026-03-29 01:00"},  // 02:30 in the gap: 03:00
                      NextCase{"Europe/Amsterdam", 420, 150, "2026-03-29 05:00", "2026-03-30 00:30"},  // next day: 02:30 as usual
                      NextCase{"Europe/Amsterdam", 150, 1140, "2026-10-24 22:00", "2026-10-25 00:30"},  // first of the two 02:30s
                      NextCase{"Europe/Amsterdam", 150, 1140, "2026-10-25 00:30", "2026-10-25 18:00"},  // the repeat is no switch
                      NextCase{"America/New_York", 420, 150, "2026-03-08 05:00", "2026-03-08 07:00"},   // in the gap: 03:00 EDT
                      NextCase{"America/New_York", 90, 1140, "2026-11-01 04:00", "2026-11-01 05:30"},   // 01:30 EDT, the first
                      NextCase{"America/New_York", 90, 1140, "2026-11-01 05:30", "2026-11-02 00:00"},  // 19:00 EST, not 01:30 EST
                      NextCase{"America/New_York", 1380, 60, "2026-06-01 02:59",
                               "2026-06-01 03:00"}));  // 23:00 EDT the day before

}  // namespace
