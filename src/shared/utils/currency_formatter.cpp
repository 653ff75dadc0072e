/*
 * Writes an amount with two decimals for dollars or none for dinars, then groups its thousands.
 * The shop variant only settles which code applies and passes it on.
 */
#include "shared/utils/currency_formatter.h"

#include "shared/utils/number_text.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString formatAmount(std::optional<double> amount, QStringView currencyCode)
{
    const double value = amount.value_or(0.0);
    if (currencyCode.toString().toUpper() == u"USD")
        return u"$"_s + number_text::groupThousands(number_text::fixed(value, 2));
    return number_text::groupThousands(number_text::fixed(value, 0)) + u" د.ع"_s;
}

QString formatPrimaryCurrency(std::optional<double> amount,
                              const std::optional<QString> &shopPrimaryCurrency)
{
    // An empty code is treated like a missing one, so both end in dinars.
    const QString code = shopPrimaryCurrency && !shopPrimaryCurrency->isEmpty()
        ? *shopPrimaryCurrency : u"IQD"_s;
    return formatAmount(amount, code);
}

} // namespace norvale
