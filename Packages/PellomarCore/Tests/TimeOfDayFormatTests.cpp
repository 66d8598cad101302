/*
 * Checks that TimeOfDayFormat writes a minute count as the locale's short time, without seconds.
 * It also checks that TimeOfDayFormat::user chooses its locale from environment variables in the
 * order the C library ranks them. A map-backed lookup takes the place of the real environment.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PellomarCore/Core/TimeOfDayFormat.h"

namespace {

// An environment of the test's own.
Xdg::Environment environment(std::map<std::string, std::string> variables) {
    // The lambda owns the moved-in map, so each pointer it returns stays valid for as long as the
    // returned environment lives. A name missing from the map gives null.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(TimeOfDayFormat, WritesTheShortTimeOfTheLocaleWithoutSeconds) {
    struct Case {
        const char* locale;
        int minutes;
        const char* expected;
    };
    for (const Case c :
         {Case{"en_US.UTF-8", 19 * 60, "7:00 PM"}, Case{"en_US", 0, "12:00 AM"}, Case{"en_US.UTF-8", 12 * 60 + 44, "12:44 PM"},
          Case{"en_GB.UTF-8", 19 * 60, "19:00"}, Case{"nl_NL.UTF-8@euro", 7 * 60 + 5, "07:05"},
          Case{"fr_CA.UTF-8", 19 * 60, "19 h 00"}, Case{"C.UTF-8", 19 * 60, "19:00"}, Case{"POSIX", 7 * 60, "07:00"},
          Case{"en_US", 1440 + 60, "1:00 AM"}, Case{"en_GB", -60, "23:00"}}) {
        // Minutes outside one day wrap round: 1440 + 60 reads as 1:00 AM and -60 as 23:00.
        EXPECT_EQ(TimeOfDayFormat(c.locale).text(c.minutes), c.expected) << c.locale << " " << c.minutes;
    }
    EXPECT_EQ(TimeOfDayFormat("en_US.UTF-8").pattern(), "h:mm a");  // a plain space, as people type it
    EXPECT_EQ(TimeOfDayFormat("C").localeId(), "");
}

TEST(TimeOfDayFormat, TheLocaleForTimesIsTheOneTheCLibraryWouldTake) {
    struct Case {
        std::map<std::string, std::string> variables;
        const char* expected;
    };
    // An empty LC_ALL is passed over as if unset, so LC_TIME decides. LC_MESSAGES has no say over
    // times. With no variables at all, the result is the 24-hour 19:00.
    for (const Case& c :
         {Case{{{"LANG", "en_US.UTF-8"}}, "7:00 PM"}, Case{{{"LANG", "en_US.UTF-8"}, {"LC_TIME", "nl_NL.UTF-8"}}, "19:00"},
          Case{{{"LC_TIME", "en_US.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, "19:00"},
          Case{{{"LC_ALL", ""}, {"LC_TIME", "en_US.UTF-8"}}, "7:00 PM"}, Case{{{"LC_MESSAGES", "en_US.UTF-8"}}, "19:00"},
          Case{{}, "19:00"}}) {
        EXPECT_EQ(TimeOfDayFormat::user(environment(c.variables)).text(19 * 60), c.expected)
            << TimeOfDayFormat::userLocaleName(environment(c.variables));
    }
}

}  // namespace
