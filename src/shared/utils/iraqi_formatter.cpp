/*
 * Rounds an amount to text, groups it where the full form is wanted, and appends the dinar suffix.
 * The compact form first divides by a million or a thousand and adds the unit's word.
 */
#include "shared/utils/iraqi_formatter.h"

#include "shared/utils/number_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// A quotient with no fraction is written whole, any other with exactly one decimal.
QString compactQuotient(double quotient)
{
    return quotient == std::floor(quotient) ? number_text::fixed(quotient, 0)
                                            : number_text::fixed(quotient, 1);
}
} // namespace

QString IraqiFormatter::formatIqd(double value)
{
    return _addCommas(number_text::fixed(value, 0)) + u" د.ع"_s;
}

QString IraqiFormatter::formatIqdCompact(double value)
{
    // The larger unit is tested first, since a million would also pass the thousand test:
    // 1,500,000 gives 1.5 million.
    if (value >= 1'000'000)
        return compactQuotient(value / 1'000'000) + u" مليون د.ع"_s;
    if (value >= 1'000)
        return compactQuotient(value / 1'000) + u" ألف د.ع"_s;
    return number_text::fixed(value, 0) + u" د.ع"_s;
}

QString IraqiFormatter::formatProductPrice(double price)
{
    // Not-a-number fails this comparison too, so it reads as having no price.
    return price > 0 ? formatIqd(price) : u"بدون سعر"_s;
}

QString IraqiFormatter::_addCommas(QStringView digits)
{
    return number_text::groupThousands(digits);
}

} // namespace norvale
