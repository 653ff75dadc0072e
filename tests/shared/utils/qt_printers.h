#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <ostream>

// Readable failure output for the Qt values these tests compare.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDateTime &dateTime, std::ostream *os)
{
    *os << dateTime.toString(Qt::ISODateWithMs).toStdString();
}

namespace norvale::test {

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace norvale::test
