/*
 * Turns a cart line or the whole cart state into the dinar and dollar figures the panel shows, and
 * those figures into text. Amounts stay unrounded doubles until a text helper formats them; both
 * `of` functions divide by the rate, so it has to be non-zero.
 */
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"

#include "features/pos/application/cart_state.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"

using namespace Qt::StringLiterals;

namespace norvale {

PosCartLineAmounts PosCartLineAmounts::of(const CartItem &item, double rate)
{
    PosCartLineAmounts a;
    a.dollarLine = item.selectedCurrency == u"USD"_s;
    a.quantity = item.quantity;
    const double unit = item.unitPrice();
    const double discount = item.discountAmount();
    a.unitIqd = a.dollarLine ? unit * rate : unit;
    a.unitUsd = a.dollarLine ? unit : unit / rate;
    a.discountIqd = a.dollarLine ? discount * rate : discount;
    return a;
}

double PosCartLineAmounts::discountedUnitIqd() const
{
    // The discount belongs to the whole line, so it is spread over the quantity: 4 units at 1,000
    // less 2,000 show 500 each.
    return quantity > 0 ? unitIqd - discountIqd / quantity : unitIqd;
}

PosCartPanelTotals PosCartPanelTotals::of(const CartState &state, double rate)
{
    PosCartPanelTotals t;
    t.discountIqd = state.totalDiscountIqd() + state.totalDiscountUsd() * rate + state.cartLevelDiscountIqd()
                    + state.cartLevelDiscountUsd() * rate;
    // At a rate of 1,500, 30,000 dinars plus $10 give 45,000 dinars, and so $30.
    t.totalIqd = state.grandTotalIqd() + state.grandTotalUsd() * rate;
    t.totalUsd = t.totalIqd / rate;
    return t;
}

namespace pos_cart_text {

QString bare(double iqd)
{
    return number_text::wholeGrouped(iqd);
}

QString iqd(double iqd)
{
    return IraqiFormatter::formatIqd(iqd);
}

QString unit(const QString &unit)
{
    const QString plain = unit.trimmed();
    if (plain.compare(u"piece"_s, Qt::CaseInsensitive) == 0 || plain.compare(u"pcs"_s, Qt::CaseInsensitive) == 0)
        return u"قطعة"_s;
    return plain;
}

QString usd(double usd)
{
    return u"$"_s + number_text::fixed(usd, 2);
}

} // namespace pos_cart_text

} // namespace norvale
