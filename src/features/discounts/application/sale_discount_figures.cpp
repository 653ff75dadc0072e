/*
 * Turns the discounts recorded in a sale into dinar figures, then uses them to pick a day's
 * discounted sales and to word a sale's description. SaleDiscountFigures::of is the centre: it
 * converts line discounts through lineAmountInDinars, which takes its rate from saleDollarRate.
 * The list filter computes the figures itself, while the description expects the caller to pass
 * those of the same sale.
 */
#include "features/discounts/application/sale_discount_figures.h"

#include "shared/utils/shop_date_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

double saleDollarRate(const Sale &sale, double fallbackRate)
{
    if (sale.exchangeRateUsed) {
        const QVariant rate = sale.exchangeRateUsed->value(u"usdToIqdRate"_s);
        // A missing or unreadable rate becomes 0 and fails the check below, so it can't wipe out a
        // dollar amount by multiplying it by zero.
        const double value = Sale::getDouble(rate, 0);
        if (value > 0)
            return value;
    }
    return fallbackRate;
}

double lineAmountInDinars(const Sale &sale, const CartItem &line, double amount, double fallbackRate)
{
    // With a stored rate of 1500, a discount of 2 on a "usd" line gives 3000, and a discount of 2
    // on any other line stays 2.
    if (line.selectedCurrency.compare(u"USD"_s, Qt::CaseInsensitive) == 0)
        return amount * saleDollarRate(sale, fallbackRate);
    return amount;
}

SaleDiscountFigures SaleDiscountFigures::of(const Sale &sale, double fallbackRate)
{
    SaleDiscountFigures f;
    f.cart = sale.cartLevelDiscountInPrimaryCurrency.value_or(0);
    f.item = sale.itemLevelDiscountInPrimaryCurrency.value_or(0);
    for (const CartItem &line : sale.items) {
        if (!line.appliedDiscount)
            continue;
        // Counted before the amount is looked at: a line whose discount comes to 0 still counts as
        // a piece but adds nothing to the sum.
        ++f.discountedLines;
        const double discount = line.discountAmount();
        if (discount > 0)
            f.lines += lineAmountInDinars(sale, line, discount, fallbackRate);
    }
    return f;
}

IraqDay IraqDay::of(const Timestamp &now)
{
    const QDateTime instant = now.toDateTime();
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::toIraqTime(instant))),
            Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(instant))};
}

QList<Sale> salesWithDiscountsOn(const QList<Sale> &sales, const Timestamp &now, double fallbackRate)
{
    const IraqDay day = IraqDay::of(now);
    QList<Sale> kept;
    for (const Sale &sale : sales) {
        if (day.contains(sale.createdAt) && SaleDiscountFigures::of(sale, fallbackRate).carriesDiscount())
            kept.append(sale);
    }
    // Sales with the same creation time keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [](const Sale &a, const Sale &b) { return a.createdAt > b.createdAt; });
    return kept;
}

QString saleDiscountDescription(const Sale &sale, const SaleDiscountFigures &figures)
{
    if (figures.cart > 0 && (figures.item > 0 || figures.lines > 0))
        return u"خصم سلة + منتجات"_s;
    if (figures.cart > 0)
        return u"خصم على السلة"_s;
    // An online sale with 3 lines says 3 even when one line carries a discount; any other sale
    // would say 1.
    const int count = sale.saleType == u"online"_s ? static_cast<int>(sale.items.size()) : figures.discountedLines;
    if (count < 1)
        return u"خصم مطبق"_s;
    return QString::number(count) + u" قطعة مخفضة"_s;
}

} // namespace norvale
