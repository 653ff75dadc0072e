/*
 * Builds Arabic report dates from fixed name tables rather than the system locale. The overloads
 * that take an instant first turn it into its Iraq calendar day through ShopDateUtils and then
 * share the QDate versions, so both give the same text for the same day.
 */
#include "shared/utils/report_date_text.h"

#include "shared/utils/shop_date_utils.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace norvale {

QString ReportDateText::monthName(int month)
{
    static const QStringList names{u"كانون الثاني"_s, u"شباط"_s,        u"آذار"_s,         u"نيسان"_s,
                                   u"أيار"_s,         u"حزيران"_s,      u"تموز"_s,         u"آب"_s,
                                   u"أيلول"_s,        u"تشرين الأول"_s, u"تشرين الثاني"_s, u"كانون الأول"_s};
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

QString ReportDateText::weekdayName(int dayOfWeek)
{
    // Monday comes first, in the order of QDate::dayOfWeek(): day 4 reads index 3, "الخميس".
    static const QStringList names{u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                   u"الجمعة"_s,  u"السبت"_s,    u"الأحد"_s};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? names.at(dayOfWeek - 1) : QString();
}

QString ReportDateText::yMMMd(QDate date)
{
    // Without this check the parts of an invalid date would still be joined into a text of zeros
    // and blanks.
    if (!date.isValid())
        return {};
    return QString::number(date.day()) + u' ' + monthName(date.month()) + u' ' + QString::number(date.year());
}

QString ReportDateText::yMMMd(const QDateTime &instant)
{
    return yMMMd(ShopDateUtils::iraqDate(instant));
}

QString ReportDateText::yMMMEd(QDate date)
{
    if (!date.isValid())
        return {};
    return weekdayName(date.dayOfWeek()) + u"، "_s + yMMMd(date);
}

QString ReportDateText::yMMMEd(const QDateTime &instant)
{
    return yMMMEd(ShopDateUtils::iraqDate(instant));
}

QString ReportDateText::dateTimeWithMarker(const QDateTime &instant)
{
    const QDateTime iraq = ShopDateUtils::toIraqTime(instant);
    const int hour = iraq.time().hour();
    // Hours 0 and 12 both leave remainder 0 and show as 12, while 14 shows as 2; the marker at the
    // end tells the two halves of the day apart.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return iraq.date().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" - ") +
           QString::number(hour12).rightJustified(2, u'0') + u':' +
           QString::number(iraq.time().minute()).rightJustified(2, u'0') + u' ' +
           (hour < 12 ? QStringLiteral("ص") : QStringLiteral("م"));
}

} // namespace norvale
