/*
 * Answers wall-time questions for one zone. Each call builds a fresh ICU zone and Gregorian
 * calendar from the stored name, so an empty name follows system zone changes at once and calls
 * never share a calendar. The system zone comes from TZ, then the /etc/localtime link, then
 * /etc/timezone, then ICU's host detection. Unknown names fall back to GMT. Moments pass through
 * ICU's millisecond UDate, and nextTimePoint is built from date and timePoint.
 */
#include "PellomarCore/Core/LocalCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

// Read afresh every time: ICU caches its own answer for the life of the
// process, which would hide a change of zone.
std::string LocalCalendar::systemZoneName() {
    // Keeps what follows the last "zoneinfo/" (9 characters):
    // "/usr/share/zoneinfo/Europe/Amsterdam" gives "Europe/Amsterdam". A path without it gives
    // empty.
    const auto afterZoneinfo = [](const std::string& path) -> std::string {
        const auto pos = path.rfind("zoneinfo/");
        return pos == std::string::npos ? std::string() : path.substr(pos + 9);
    };
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        // A leading colon is dropped. An absolute path without zoneinfo/ gives empty rather than
        // falling through to /etc/localtime.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty() && name[0] == '/') return afterZoneinfo(name);
        // Other values, POSIX rule strings among them, are returned as they are; timeZone then
        // detects the host zone when ICU rejects them.
        return name;
    }
    std::error_code error;
    // The error-code overload does not throw when /etc/localtime is missing or not a link; that
    // case falls through to /etc/timezone.
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        if (auto name = afterZoneinfo(target.string()); !name.empty()) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty()) return name;
    return {};
}

namespace {

using namespace std::chrono;

bool isUnknown(const icu::TimeZone& zone) {
    // ICU hands back its unknown zone rather than null for an ID it does not recognise, so a
    // comparison is needed.
    return zone == icu::TimeZone::getUnknown();
}

std::unique_ptr<icu::TimeZone> makeZone(const std::string& name) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    if (zone && !isUnknown(*zone)) return zone;
    return nullptr;
}

UDate toUDate(LocalCalendar::TimePoint time) {
    // floor rounds toward earlier moments, before 1970 too: half a millisecond before the epoch
    // becomes −1 ms.
    return static_cast<UDate>(floor<milliseconds>(time).time_since_epoch().count());
}

LocalCalendar::TimePoint fromUDate(UDate date) {
    return LocalCalendar::TimePoint(
        duration_cast<LocalCalendar::TimePoint::duration>(milliseconds(static_cast<milliseconds::rep>(date))));
}

// A proleptic Gregorian calendar in `zone` with the wall-time rules of the
// header, or nothing when ICU cannot make one.
std::unique_ptr<icu::GregorianCalendar> makeCalendar(std::unique_ptr<icu::TimeZone> zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the released zone and deletes it.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status)) return nullptr;
    calendar->setGregorianChange(-8.64e15, status);  // no Julian dates before 1582
    // Lenient lets timePoint pass hours of 24 or more: minutes 1500 sets hour 25, which is 01:00
    // on the next day.
    calendar->setLenient(true);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // Also catches a failure of setGregorianChange.
    return U_FAILURE(status) ? nullptr : std::move(calendar);
}

// The zone named `name`, or the system's when it is empty; UTC for a name ICU does not know.
std::unique_ptr<icu::TimeZone> timeZone(const std::string& name) {
    if (!name.empty()) {
        if (auto zone = makeZone(name)) return zone;
        // A named zone ICU rejects goes straight to GMT, without asking the system.
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
    }
    if (auto zone = makeZone(LocalCalendar::systemZoneName())) return zone;
    // A POSIX TZ rule or no zone setting at all: ICU's own guess from the offsets.
    std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
    if (detected && !isUnknown(*detected)) return detected;
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

}  // namespace

LocalCalendar::LocalCalendar(std::string zone) : zone_(std::move(zone)) {}

LocalCalendar::~LocalCalendar() = default;

void LocalCalendar::setZone(std::string zone) {
    zone_ = std::move(zone);
}

std::string LocalCalendar::zoneName() const {
    icu::UnicodeString id;
    // The zone is rebuilt for each call; the GMT fallback's ID is reported as "UTC".
    timeZone(zone_)->getID(id);
    std::string name;
    id.toUTF8String(name);
    return name == "GMT" ? "UTC" : name;
}

int LocalCalendar::minutesOfDay(TimePoint time) const {
    auto calendar = makeCalendar(timeZone(zone_));
    // No calendar, or a failed field read, gives 0.
    if (!calendar) return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(time), status);
    const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    const int minute = calendar->get(UCAL_MINUTE, status);
    return U_FAILURE(status) ? 0 : hour * 60 + minute;
}

std::chrono::year_month_day LocalCalendar::date(TimePoint time) const {
    auto calendar = makeCalendar(timeZone(zone_));
    // With no calendar, the fallback is the UTC date of the moment.
    if (!calendar) return year_month_day(floor<days>(time));
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(time), status);
    const int era = calendar->get(UCAL_ERA, status);
    const int yearOfEra = calendar->get(UCAL_YEAR, status);
    // ICU counts months from 0.
    const int month = calendar->get(UCAL_MONTH, status) + 1;
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return year_month_day(floor<days>(time));
    // ICU counts years within an era; 1 BC becomes year 0 and 2 BC becomes −1.
    const int year = era == icu::GregorianCalendar::BC ? 1 - yearOfEra : yearOfEra;
    return year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                          std::chrono::day(static_cast<unsigned>(day)));
}

LocalCalendar::TimePoint LocalCalendar::timePoint(year_month_day date, int minutes) const {
    auto calendar = makeCalendar(timeZone(zone_));
    // The fallback reads the date and minutes as UTC.
    const auto fallback = sys_days(date) + std::chrono::minutes(minutes);
    if (!calendar) return fallback;
    UErrorCode status = U_ZERO_ERROR;
    // Clearing leaves seconds and milliseconds at zero instead of taking them from the current
    // time.
    calendar->clear();
    // The extended year takes years at or below 0 without an era.
    calendar->set(UCAL_EXTENDED_YEAR, static_cast<int>(date.year()));
    calendar->set(UCAL_MONTH, static_cast<int>(static_cast<unsigned>(date.month())) - 1);
    calendar->set(UCAL_DATE, static_cast<int>(static_cast<unsigned>(date.day())));
    calendar->set(UCAL_HOUR_OF_DAY, minutes / 60);
    calendar->set(UCAL_MINUTE, minutes % 60);
    const UDate result = calendar->getTime(status);
    return U_FAILURE(status) ? fallback : fromUDate(result);
}

LocalCalendar::TimePoint LocalCalendar::nextTimePoint(TimePoint now, int minutes) const {
    // Starts from the local date of now and tries that day, then up to three following days.
    auto day = sys_days(date(now));
    // The first candidate is today's; a zone that drops a whole day may need one more.
    for (int i = 0; i < 4; ++i, day += days(1)) {
        const auto candidate = timePoint(year_month_day(day), minutes);
        if (candidate > now) return candidate;
    }
    // Reached only when all four candidates are at or before now.
    return now + days(1);
}
