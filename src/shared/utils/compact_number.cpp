/*
 * Shortens a number to about three digits and a unit letter, dividing by 1000 until it is small
 * enough or the units run out.
 */
#include "shared/utils/compact_number.h"

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// `value` (below 1000) rounded to three significant digits, without trailing zeros.
QString significant(double value)
{
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    QString text = QString::number(value, 'f', decimals);
    // Zeros are cut only after a decimal point, otherwise 100 would become 1.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

} // namespace

QString formatCompactNumber(double value)
{
    // NaN and the infinities have no digits to show and read as 0.
    if (!std::isfinite(value))
        return u"0"_s;
    const QString sign = value < 0 ? u"-"_s : QString();
    double magnitude = std::abs(value);
    static const std::array<QString, 5> suffixes{QString(), u"K"_s, u"M"_s, u"B"_s, u"T"_s};
    std::size_t step = 0;
    while (step + 1 < suffixes.size() && magnitude >= 1000) {
        magnitude /= 1000;
        ++step;
    }
    // 999,950 rounds to 1000K: it reads as the next unit.
    const double rounded = significant(magnitude).toDouble();
    // The same step turns 999.6 into 1K. At T there is no next unit, so larger numbers keep all
    // their whole digits.
    if (rounded >= 1000 && step + 1 < suffixes.size()) {
        magnitude = rounded / 1000;
        ++step;
    }
    const QString digits = significant(magnitude);
    // Returned without the sign, so -0.001, which rounds to zero, doesn't read as -0.
    if (digits == u"0"_s)
        return u"0"_s;
    return sign + digits + suffixes[step];
}

} // namespace norvale
