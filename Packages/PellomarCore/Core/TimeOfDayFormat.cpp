#include "PellomarCore/Core/TimeOfDayFormat.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

namespace {

// "nl_NL.UTF-8@euro" as ICU names it: "nl_NL". The plain C locales have no
// language of their own: empty.
std::string icuLocaleId(const std::string& posixName) {
    std::string id = posixName.substr(0, posixName.find_first_of(".@"));
    if (id == "C" || id == "POSIX") return {};
    return id;
}

// The short time pattern of `localeId`; the 24-hour "HH:mm" where ICU has none.
std::string shortPattern(const std::string& localeId) {
    if (localeId.empty()) return "HH:mm";
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(localeId.c_str())));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (!simple) return "HH:mm";
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    // Newer locale data puts a narrow no-break space before "AM"; a plain
    // space is what people type into a time field, and what it reads back.
    pattern.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x202F)), icu::UnicodeString(u' '));
    pattern.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x00A0)), icu::UnicodeString(u' '));
    std::string text;
    pattern.toUTF8String(text);
    return text;
}

}  // namespace

std::string TimeOfDayFormat::userLocaleName(const Xdg::Environment& environment) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = environment(name);
        if (value && *value) return value;
    }
    return "C";
}

TimeOfDayFormat TimeOfDayFormat::user(const Xdg::Environment& environment) {
    return TimeOfDayFormat(userLocaleName(environment));
}

TimeOfDayFormat::TimeOfDayFormat(const std::string& localeName)
    : localeId_(icuLocaleId(localeName)), pattern_(shortPattern(localeId_)) {}

std::string TimeOfDayFormat::text(int minutesOfDay) const {
    const int minutes = ((minutesOfDay % 1440) + 1440) % 1440;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeId_.empty() ? icu::Locale::getRoot() : icu::Locale(localeId_.c_str());
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern_), locale, status);
    if (U_FAILURE(status)) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
        return text;
    }
    // That time of day on the first day in UTC: the zone of the moment it came from plays no part.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString out;
    format.format(static_cast<UDate>(minutes) * 60'000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}
