/*
 * Folds point-of-sale sales and delivered online orders into one set of revenue and cost figures
 * by plain summation, with refunds taken off the point-of-sale side alone.
 */
#include "features/reports/application/core_sales_facts.h"

#include <algorithm>

namespace norvale {

CoreSalesFacts computeCoreSalesFacts(const QList<OnlineOrderFact> &online, const QList<PosSaleFact> &pos,
                                     std::optional<double> returnsRefundTotal)
{
    CoreSalesFacts facts;
    double refunded = 0;
    for (const PosSaleFact &sale : pos) {
        facts.posGrossRevenue += sale.total;
        facts.posCost += sale.cost;
        refunded += sale.refunded;
    }
    facts.posSaleCount = static_cast<int>(pos.size());
    // Returns of 30 against 20 marked on the sales give 30, not 50; a missing or negative returns
    // total counts as 0.
    facts.refundsUsed = std::max({0.0, returnsRefundTotal.value_or(0), refunded});
    facts.posNetRevenue = facts.posGrossRevenue - facts.refundsUsed;
    for (const OnlineOrderFact &order : online) {
        if (!order.delivered)
            continue;
        facts.onlineRevenue += order.total;
        facts.onlineCost += order.cost;
        ++facts.deliveredOnlineCount;
    }
    facts.totalRevenue = facts.posNetRevenue + facts.onlineRevenue;
    return facts;
}

} // namespace norvale
