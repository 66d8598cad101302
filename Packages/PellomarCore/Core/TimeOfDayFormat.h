#pragma once
#include <string>

#include "PellomarCore/Core/Xdg.h"

// How the program writes a time of day for people ("19:00", "7:00 PM",
// "19 h 00"): the short time style of the user's locale for times, without
// seconds. Every view and status line that shows a time of day writes it
// through here, so that the program never shows two clocks side by side.
//
// The locale is the one the C library takes for times: LC_ALL, then LC_TIME,
// then LANG, read from the environment at each use, as Qt reads it. It needs
// no compiled system locale: the patterns come from ICU's own data. The plain
// "C" and "POSIX" locales write the 24-hour clock, as their time format does.
class TimeOfDayFormat {
public:
    // The user's format, from the environment as it is now.
    static TimeOfDayFormat user(const Xdg::Environment& environment = ::getenv);
    // The name of the user's locale for times, as the environment gives it ("nl_NL.UTF-8", "C").
    static std::string userLocaleName(const Xdg::Environment& environment = ::getenv);

    // The format of a locale named the POSIX way ("nl_NL.UTF-8", "en_US", "C").
    explicit TimeOfDayFormat(const std::string& localeName);

    // `minutesOfDay` (taken modulo a day) as text.
    std::string text(int minutesOfDay) const;
    // The pattern, in ICU's notation ("HH:mm", "h:mm a").
    const std::string& pattern() const { return pattern_; }
    // The locale in ICU's notation ("nl_NL", "en_US"); empty for "C" and "POSIX".
    const std::string& localeId() const { return localeId_; }

private:
    std::string localeId_;
    std::string pattern_;
};
