#include "PellomarCore/UI/TimeOfDayText.h"

#include <QLocale>
#include <QTimeEdit>

#include "PellomarCore/Core/TimeOfDayFormat.h"

namespace TimeOfDayText {

QString text(QTime time) {
    const int minutes = time.isValid() ? time.hour() * 60 + time.minute() : 0;
    return QString::fromStdString(TimeOfDayFormat::user().text(minutes));
}

QString editFormat(const std::string& icuPattern) {
    const QString pattern = QString::fromStdString(icuPattern);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Quoted text means the same in both notations, doubled quotes included.
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (!c.isLetter()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        i += run;
        const bool twoDigits = run >= 2;
        switch (c.unicode()) {
            case u'H':
            case u'k':
                out += twoDigits ? QStringLiteral("HH") : QStringLiteral("H");
                break;
            case u'h':
            case u'K':
                out += twoDigits ? QStringLiteral("hh") : QStringLiteral("h");
                break;
            case u'm':
                out += twoDigits ? QStringLiteral("mm") : QStringLiteral("m");
                break;
            case u'a':
            case u'b':
            case u'B':
                out += QStringLiteral("AP");
                break;
            default:
                break;  // seconds, zones and the like: not part of a time of day to pick
        }
    }
    // What separated a field left out at the end ("HH:mm:ss") goes with it.
    while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'') out.chop(1);
    return out.trimmed();
}

void setUpEdit(QTimeEdit& edit) {
    const TimeOfDayFormat format = TimeOfDayFormat::user();
    edit.setLocale(format.localeId().empty() ? QLocale::c() : QLocale(QString::fromStdString(format.localeId())));
    edit.setDisplayFormat(editFormat(format.pattern()));
    // A layout that stretches its fields would give five characters the whole row.
    edit.setSizePolicy(QSizePolicy::Fixed, edit.sizePolicy().verticalPolicy());
}

}  // namespace TimeOfDayText
