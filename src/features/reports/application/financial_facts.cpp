/*
 * Holds the arithmetic behind the sales figures: saleCostAsSold adds back what returns took off a
 * sale's cost, so that computeCoreSalesFacts can take the period's returned cost off exactly once.
 */
#include "features/reports/application/financial_facts.h"

#include <cmath>

namespace norvale {

CoreSalesFacts computeCoreSalesFacts(const QList<OnlineOrderFact> &onlineOrders, const QList<PosSaleFact> &posSales,
                                     double returnsRefundTotal, double returnedCogs)
{
    CoreSalesFacts facts;
    double cost = 0;
    for (const PosSaleFact &sale : posSales) {
        facts.grossPosRevenue += sale.total;
        cost += sale.cost;
    }
    facts.posSaleCount = static_cast<int>(posSales.size());
    facts.refundsUsed = returnsRefundTotal;
    facts.returnedCogs = returnedCogs;
    facts.netPosRevenue = facts.grossPosRevenue - facts.refundsUsed;
    // A sale that cost 600 and gave back 200 is stored at 400, arrives here as 600 and ends at
    // 400.
    facts.posCogs = cost - facts.returnedCogs;
    for (const OnlineOrderFact &order : onlineOrders) {
        if (!order.delivered)
            continue;
        facts.onlineRevenue += order.total;
        facts.onlineCogs += order.cost;
        ++facts.deliveredOnlineOrderCount;
    }
    facts.netRevenue = facts.netPosRevenue + facts.onlineRevenue;
    facts.totalCogs = facts.posCogs + facts.onlineCogs;
    facts.grossProfit = facts.netRevenue - facts.totalCogs;
    return facts;
}

double saleCostAsSold(const QString &saleId, double recordedCost, const CostResolutionInputs &inputs)
{
    // The magnitude is tested, so a negative recorded cost stands. Without consumed rows the cost
    // falls to 0.
    const double resolved =
        std::abs(recordedCost) >= kRecordedCostFloor ? recordedCost : inputs.consumedCostBySaleId.value(saleId, 0);
    return resolved + inputs.returnedCostBySaleId.value(saleId, 0);
}

} // namespace norvale
