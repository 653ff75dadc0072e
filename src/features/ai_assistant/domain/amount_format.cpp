/*
 * Formats an amount as a whole number with grouped thousands, by rounding first and then copying
 * the digits.
 */
#include "features/ai_assistant/domain/amount_format.h"

#include <cmath>

namespace norvale {

QString fmtPrice(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0");
    const double rounded = std::round(amount);  // halves away from zero
    // Tested after rounding, so -0.4 gives "0" without a minus.
    const bool negative = rounded < 0;
    const QString digits = QString::number(std::fabs(rounded), 'f', 0);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets them with 6
        // and 3 left, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(digits.at(i));
    }
    return negative ? QStringLiteral("-") + grouped : grouped;
}

} // namespace norvale
