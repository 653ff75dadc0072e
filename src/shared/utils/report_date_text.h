#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace norvale {

// The dates report screens show: Iraq month and weekday names of the locale "ar_IQ" (كانون
// الثاني … كانون الأول), Western digits, one fixed pattern per skeleton, so a report reads the
// same on every machine whatever its locale data. An instant is shown on Iraq's calendar.
class ReportDateText {
public:
    // "كانون الثاني" … "كانون الأول" for 1 … 12; empty outside.
    static QString monthName(int month);
    // "الاثنين" … "الأحد" for 1 (Monday) … 7; empty outside.
    static QString weekdayName(int dayOfWeek);

    // The skeleton "yMMMd": "5 آذار 2026".
    static QString yMMMd(QDate date);
    static QString yMMMd(const QDateTime &instant);
    // The skeleton "yMMMEd": "الخميس، 5 آذار 2026".
    static QString yMMMEd(QDate date);
    static QString yMMMEd(const QDateTime &instant);
    // An instant on Iraq's clock as the cards and dialogs write it: "2026/03/05 - 02:30 م", a
    // 12-hour time with "ص" or "م".
    static QString dateTimeWithMarker(const QDateTime &instant);
};

} // namespace norvale
