#pragma once
#include <QString>
#include <QTime>
#include <string>

class QTimeEdit;

// Times of day in Qt views, written as TimeOfDayFormat writes them: the
// user's locale for times, one clock for the whole program.
namespace TimeOfDayText {

// `time` as text, without seconds ("19:00", "7:00 PM").
QString text(QTime time);
// An ICU time pattern in QDateTimeEdit's notation ("h:mm a" gives "h:mm AP").
// Seconds and fields a time of day has no use for are left out.
QString editFormat(const std::string& icuPattern);
// Makes `edit` show and read the user's format, in the locale's own AM and PM
// texts, and keeps it at the width its longest time needs.
void setUpEdit(QTimeEdit& edit);

}  // namespace TimeOfDayText
