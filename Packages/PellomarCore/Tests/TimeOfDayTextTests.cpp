#include <gtest/gtest.h>

#include <QTimeEdit>

#include "PellomarCore/UI/TimeOfDayText.h"
#include "ScopedEnv.h"

namespace {

// Locale patterns in a time field's notation: the hour, the minutes and the
// AM/PM part, quoted text as it is, and nothing a time of day has no use for.
TEST(TimeOfDayText, PatternsBecomeTimeFieldFormats) {
    struct Case {
        const char* icu;
        const char* qt;
    };
    for (const Case c : {Case{"HH:mm", "HH:mm"}, Case{"h:mm a", "h:mm AP"}, Case{"a h:mm", "AP h:mm"}, Case{"Bh:mm", "APh:mm"},
                         Case{"HH 'h' mm", "HH 'h' mm"}, Case{"H.mm", "H.mm"}, Case{"HH:mm:ss", "HH:mm"},
                         Case{"K:mm a", "h:mm AP"}, Case{"h:mm a zzzz", "h:mm AP"}, Case{"HH'h'''mm", "HH'h'''mm"}}) {
        EXPECT_EQ(TimeOfDayText::editFormat(c.icu).toStdString(), c.qt) << c.icu;
    }
}

TEST(TimeOfDayText, AFieldShowsAndReadsTheUsersTimes) {
    for (const auto& [locale, shown] : {std::pair{"en_US.UTF-8", "7:05 PM"}, std::pair{"nl_NL.UTF-8", "19:05"}}) {
        const ScopedEnv env("LC_ALL", locale);
        QTimeEdit field;
        TimeOfDayText::setUpEdit(field);
        field.setTime(QTime(19, 5));
        EXPECT_EQ(field.text().toStdString(), shown) << locale;
        EXPECT_EQ(TimeOfDayText::text(QTime(19, 5)).toStdString(), shown) << locale;
        EXPECT_EQ(field.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed) << locale;
    }
}

}  // namespace
