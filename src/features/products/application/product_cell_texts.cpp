/*
 * Turns amounts into the product list's cell texts. The two cost methods upper-case the last
 * purchase currency, read a missing one as empty, and choose between a dollar text, a rounded
 * dinar text and the dash. The small formatters beneath them only round or cut the number and add
 * the sign or unit.
 */
#include "features/products/application/product_cell_texts.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

QString ProductCellTexts::integerPart(double amount)
{
    return QString::number(qint64(std::trunc(amount)));
}

QString ProductCellTexts::dinars(double amount)
{
    return integerPart(amount) + u' ' + kDinar;
}

QString ProductCellTexts::wholeDinars(double amount)
{
    // Halves round away from zero, so 1500.5 gives 1501.
    return QString::number(qint64(std::llround(amount))) + u' ' + kDinar;
}

QString ProductCellTexts::dollars(double amount)
{
    return u"$"_s + QString::number(amount, 'f', 2);
}

QString ProductCellTexts::formatLastPurchaseUnitCost(const Product &product)
{
    const QString currency = product.lastPurchaseCurrency.value_or(QString()).toUpper();
    const std::optional<double> last = product.lastUnitCostInPurchaseCurrency;
    const double cost = product.costPriceInPrimaryCurrency.value_or(0);
    if (currency == u"USD"_s) {
        // A last cost of 12.5 with a dinar cost of 18000 gives "$12.50 (18000 د.ع)"; without a
        // dinar cost it gives "$12.50 USD".
        if (last && *last > 0)
            return cost > 0 ? QString(dollars(*last) + u" ("_s + wholeDinars(cost) + u")"_s)
                            : QString(dollars(*last) + u" USD"_s);
        return cost > 0 ? wholeDinars(cost) : kNone;
    }
    if (currency == u"IQD"_s) {
        // A missing, zero or negative unit cost counts as unknown, and the product's dinar cost
        // takes its place.
        const double value = last && *last > 0 ? *last : cost;
        return value > 0 ? wholeDinars(value) : kNone;
    }
    return cost > 0 ? wholeDinars(cost) : kNone;
}

QString ProductCellTexts::variantCurrencyDisplay(const ProductAggregatedData &data)
{
    const QString currency = data.lastPurchaseCurrency.value_or(QString()).toUpper();
    const double last = data.lastUnitCostInPurchaseCurrency.value_or(0);
    if (currency == u"USD"_s && last > 0)
        return dollars(last) + u" ("_s + wholeDinars(data.averageCost) + u")"_s;
    return data.averageCost > 0 ? wholeDinars(data.averageCost) : kNone;
}

} // namespace norvale
