/*
 * Tests the calendar that turns UTC moments into local minutes of the day and dates for a named
 * zone, and turns wall times back into UTC, across daylight-saving gaps and repeats. Two small
 * helpers parse and print "YYYY-MM-DD HH:MM" as UTC, so the parameter tables and any failures read
 * as times. Three parameterized suites cover UTC to local, local to UTC, and the next matching
 * wall time after a moment. A last test shows that a calendar made without a zone follows TZ until
 * setZone is called.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "PellomarCore/Core/LocalCalendar.h"
#include "ScopedEnv.h"

namespace {

using namespace std::chrono;

// "YYYY-MM-DD HH:MM" as a UTC moment.
LocalCalendar::TimePoint utc(const char* text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    // sscanf returns the number of fields it filled, so a malformed literal fails here. The zeros
    // above keep the result defined in that case.
    EXPECT_EQ(std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi), 5) << text;
    // sys_days of the civil date is midnight UTC, and the hours and minutes are added without any
    // zone.
    return sys_days(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))) + hours(h) + minutes(mi);
}

// A UTC moment as "YYYY-MM-DD HH:MM", so that a failure reads as a time.
std::string text(LocalCalendar::TimePoint time) {
    // Flooring to days gives midnight UTC of the moment's date. The rest of the day is split into
    // hours and minutes, and seconds are dropped.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<minutes>(time - day));
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return out;
}

year_month_day ymd(int y, unsigned m, unsigned d) {
    return year(y) / month(m) / day(d);
}

// Amsterdam: 2026-03-29 02:00 CET jumps to 03:00 CEST (01:00 UTC); 2026-10-25
// 03:00 CEST falls back to 02:00 CET (01:00 UTC). New York: 2026-03-08 02:00 EST
// jumps to 03:00 EDT (07:00 UTC); 2026-11-01 02:00 EDT falls back to 01:00 EST
// (06:00 UTC).
struct LocalCase {
    const char* zone;
    const char* utc;
    // The local minute of the day, from 0 to 1439; for example, 02:30 is 2*60+30 = 150.
    int minutes;
    year_month_day date;
};

class LocalWallTime : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalWallTime, GivesTheLocalMinuteAndDate) {
    const auto& c = GetParam();
    LocalCalendar calendar(c.zone);
    // Both autumn Amsterdam cases expect 150. 00:30 UTC is the first 02:30 and 01:30 UTC is the
    // repeated 02:30, so the minute alone cannot tell the two apart.
    EXPECT_EQ(calendar.minutesOfDay(utc(c.utc)), c.minutes);
    EXPECT_EQ(calendar.date(utc(c.utc)), c.date);
}

// The New York case at 03:59 UTC is 23:59 EDT of the evening before, so the expected minute is
// 1439 and the date is the previous day. The unknown zone falls back to UTC, so 12:34 gives
// 12*60+34 = 754.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalWallTime,
    ::testing::Values(LocalCase{"Europe/Amsterdam", "2026-03-28 23:30", 30, ymd(2026, 3, 29)},     // a day ahead of UTC
                      LocalCase{"Europe/Amsterdam", "2026-03-29 01:00", 180, ymd(2026, 3, 29)},    // end of the gap
                      LocalCase{"Europe/Amsterdam", "2026-10-25 00:30", 150, ymd(2026, 10, 25)},   // first 02:30
                      LocalCase{"Europe/Amsterdam", "2026-10-25 01:30", 150, ymd(2026, 10, 25)},   // second 02:30
                      LocalCase{"America/New_York", "2026-11-01 03:59", 1439, ymd(2026, 10, 31)},  // a day behind
                      LocalCase{"America/New_York", "2026-03-08 07:00", 180, ymd(2026, 3, 8)},
                      LocalCase{"No/Such_Zone", "2026-06-01 12:34", 754, ymd(2026, 6, 1)}));  // unknown: UTC

struct MomentCase {
    const char* zone;
    year_month_day date;
    // Local minute of the day to resolve on the given date, from 0 to 1439.
    int minutes;
    const char* expectedUtc;
};

class LocalMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(LocalMoment, ResolvesSkippedAndRepeatedWallTimes) {
    const auto& c = GetParam();
    // A wall time inside the spring gap resolves to the end of the gap. In Amsterdam, 150 (02:30)
    // and 180 (03:00) both give 01:00 UTC. A repeated wall time resolves to its first occurrence:
    // in autumn, 150 gives 00:30 UTC, not 01:30.
    EXPECT_EQ(text(LocalCalendar(c.zone).timePoint(c.date, c.minutes)), c.expectedUtc);
}

// A summer day in Amsterdam is two hours ahead, so 1439 (23:59 local) is 21:59 UTC the same day.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalMoment,
    ::testing::Values(MomentCase{"Europe/Amsterdam", ymd(2026, 3, 29), 90, "2026-03-29 00:30"},    // before the gap
                      MomentCase{"Europe/Amsterdam", ymd(2026, 3, 29), 150, "2026-03-29 01:00"},   // in it: 03:00
                      MomentCase{"Europe/Amsterdam", ymd(2026, 3, 29), 180, "2026-03-29 01:00"},   // after it
                      MomentCase{"Europe/Amsterdam", ymd(2026, 10, 25), 150, "2026-10-25 00:30"},  // first of two
                      MomentCase{"Europe/Amsterdam", ymd(2026, 10, 25), 180, "2026-10-25 02:00"},
                      MomentCase{"Europe/Amsterdam", ymd(2026, 6, 1), 1439, "2026-06-01 21:59"},
                      MomentCase{"America/New_York", ymd(2026, 3, 8), 150, "2026-03-08 07:00"},  // in the gap
                      MomentCase{"America/New_York", ymd(2026, 11, 1), 90, "2026-11-01 05:30"},  // first of two
                      MomentCase{"America/New_York", ymd(2026, 11, 1), 0, "2026-11-01 04:00"}));

struct NextCase {
    const char* zone;
    const char* nowUtc;
    int minutes;
    const char* expectedUtc;
};

class LocalNext : public ::testing::TestWithParam<NextCase> {};

TEST_P(LocalNext, IsTheFirstMatchingWallTimeStrictlyAfterNow) {
    const auto& c = GetParam();
    // The cases show three rules. A time inside the gap fires at the end of the gap. When now
    // already equals the match, the next day's match is used. In a repeat only the first
    // occurrence counts, so asking after it gives the next day.
    EXPECT_EQ(text(LocalCalendar(c.zone).nextTimePoint(utc(c.nowUtc), c.minutes)), c.expectedUtc);
}

// At 03:00 UTC New York is at 23:00 EDT the evening before. 1410 = 23*60+30, so the answer is
// 23:30 that same local evening, which is 03:30 UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalNext,
    ::testing::Values(NextCase{"Europe/Amsterdam", "2026-03-29 00:30", 150, "2026-03-29 01:00"},  // 02:30 skipped: end of the gap
                      NextCase{"Europe/Amsterdam", "2026-03-29 01:00", 150, "2026-03-30 00:30"},  // already there: tomorrow
                      NextCase{"Europe/Amsterdam", "2026-10-24 23:00", 150, "2026-10-25 00:30"},  // the first 02:30
                      NextCase{"Europe/Amsterdam", "2026-10-25 00:45", 150, "2026-10-26 01:30"},  // the repeat does not count
                      NextCase{"Europe/Amsterdam", "2026-06-01 21:59", 0, "2026-06-01 22:00"},    // across midnight
                      NextCase{"Europe/Amsterdam", "2026-06-01 05:00", 420, "2026-06-02 05:00"},  // strictly after now
                      NextCase{"America/New_York", "2026-03-08 06:30", 150, "2026-03-08 07:00"},
                      NextCase{"America/New_York", "2026-11-01 05:45", 90, "2026-11-02 06:30"},
                      NextCase{"America/New_York", "2026-11-01 03:00", 1410,
                               "2026-11-01 03:30"}));  // 23:30 of the evening before

TEST(LocalCalendar, WithoutAZoneFollowsTheSystemZoneAsItChanges) {
    ScopedEnv tz("TZ", "Europe/Amsterdam");
    LocalCalendar calendar;
    EXPECT_EQ(calendar.zoneName(), "Europe/Amsterdam");
    // Amsterdam in summer is UTC+2, so 12:00 UTC is minute 14*60.
    EXPECT_EQ(calendar.minutesOfDay(utc("2026-06-01 12:00")), 14 * 60);
    // TZ is changed after the calendar was built, in the colon-prefixed form. The calendar reports
    // the zone without the colon and uses it on its next call.
    tz.set("TZ", ":America/New_York");
    EXPECT_EQ(calendar.zoneName(), "America/New_York");
    EXPECT_EQ(calendar.minutesOfDay(utc("2026-06-01 12:00")), 8 * 60);
    // Once a zone is set explicitly, the calendar uses it: Tokyo at 12:00 UTC is 21:00, minute
    // 1260.
    calendar.setZone("Asia/Tokyo");
    EXPECT_EQ(calendar.minutesOfDay(utc("2026-06-01 12:00")), 21 * 60);
}

}  // namespace
