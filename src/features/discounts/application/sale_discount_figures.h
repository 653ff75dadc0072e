#pragma once

#include "core/base/timestamp.h"
#include "features/sales/domain/sale.h"

#include <QList>
#include <QString>

namespace norvale {

// The discount a recorded sale carries, in dinars. A line's discount is in the line's own currency;
// a dollar line's is converted at the rate stored with the sale (the fallback rate only when the
// sale holds none), so a dollar never joins a dinar figure as a dinar.
struct SaleDiscountFigures {
    double cart = 0;   // cartLevelDiscountInPrimaryCurrency, absent = 0
    double item = 0;   // itemLevelDiscountInPrimaryCurrency, absent = 0
    double lines = 0;  // the lines' discounts (lines that carry one, counted when above 0), in dinars
    int discountedLines = 0;

    // cart + item, else the lines' sum when that is not above 0.
    double amount() const { return cart + item > 0 ? cart + item : lines; }
    bool carriesDiscount() const { return cart + item > 0 || lines > 0; }

    static SaleDiscountFigures of(const Sale &sale, double fallbackRate);
};

// Dinars per dollar stored with the sale ("usdToIqdRate" of exchangeRateUsed, when above 0), else
// `fallbackRate`.
double saleDollarRate(const Sale &sale, double fallbackRate);
// A line's amount in dinars: a "USD" line at the sale's rate, any other as it stands.
double lineAmountInDinars(const Sale &sale, const CartItem &line, double amount, double fallbackRate);

// The start of the Iraq day holding `now`, and the start of the next one (the exclusive end): a sale
// at 00:00:00 and one at 23:59:59.999 belong to the day, whatever the machine's zone.
struct IraqDay {
    Timestamp start;
    Timestamp end;
    static IraqDay of(const Timestamp &now);
    bool contains(const Timestamp &instant) const { return instant >= start && instant < end; }
};

// The overview's list: the sales of the Iraq day of `now` that carry a discount, newest first.
QList<Sale> salesWithDiscountsOn(const QList<Sale> &sales, const Timestamp &now, double fallbackRate);

// The sale card's line: "خصم سلة + منتجات", "خصم على السلة", "خصم مطبق", or the count of discounted
// pieces ("2 قطعة مخفضة"); an online sale counts all its lines.
QString saleDiscountDescription(const Sale &sale, const SaleDiscountFigures &figures);

} // namespace norvale
