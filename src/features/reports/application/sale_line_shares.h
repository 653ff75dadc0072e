#pragma once

#include "features/online_store/domain/online_order.h"
#include "features/reports/application/financial_facts.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QList>

#include <vector>

namespace norvale {

// One line's part of its record's figures, in dinars.
struct LineShare {
    double revenue = 0;
    double cost = 0;

    friend bool operator==(const LineShare &, const LineShare &) = default;
};

// The one way a sale's, a return's or an order's figures are broken down by line, and so by
// product, variant, category, size or colour: every report that splits a figure by what was sold
// takes the lines' shares from here, so its parts add up to the record's own figure. The shares
// stand in the order of the record's lines.
class SaleLineShares {
public:
    // Each line's share of the sale's total: its value after its own discount
    // (ReportCurrency::lineValueInPrimaryCurrency at the sale's stored rate, else `currentRate`)
    // less its part of the cart discount, the discount shared by those values; so the shares add
    // up to the total. The cost is `costAsSold` (the sale's cost before any return, as
    // posSaleFactOf resolves it) shared by the lines' own costs, by the revenue shares when the
    // lines carry no cost. A sale with a total of 0 shares no revenue but still its cost.
    static QList<LineShare> ofSale(const Sale &sale, double costAsSold, double currentRate);
    // The same with the cost resolved from `inputs` as posSaleFactOf resolves it.
    static QList<LineShare> ofSale(const Sale &sale, const CostResolutionInputs &inputs, double currentRate);
    // The return's refund shared by its lines' values, its returned cost by their costs.
    static QList<LineShare> ofReturn(const ReturnTransaction &record, double currentRate);
    // The order's total in dinars shared by its items' price × quantity, and its resolved cost the
    // same way (`fact` is onlineOrderFactOf of the order).
    static QList<LineShare> ofOrder(const OnlineOrder &order, const OnlineOrderFact &fact);

    // The revenue part of ofSale alone, appended to `out` (one value per line, none for a sale
    // without lines), for callers that walk many sales.
    static void appendRevenueShares(const Sale &sale, double currentRate, std::vector<double> &out);

    // `amount` shared in proportion to `weights`; evenly when the weights add up to 0, so nothing
    // is lost; nothing when there are no weights.
    static QList<double> shareBy(double amount, const QList<double> &weights);
};

} // namespace norvale
