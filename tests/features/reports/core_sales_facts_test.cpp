/*
 * Checks how computeCoreSalesFacts turns lists of online orders and counter sales into revenue,
 * cost and refund figures, with a table for refunds and delivered revenue and a single call for
 * the costs.
 */
#include "features/reports/application/core_sales_facts.h"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

struct FactsCase {
    const char *name;
    QList<OnlineOrderFact> online;
    QList<PosSaleFact> pos;
    std::optional<double> returns;
    double refundsUsed;
    double totalRevenue;
    int deliveredCount;
};

TEST(CoreSalesFactsTest, RefundsUsedAndDeliveredRevenue)
{
    // The refunds taken off are the larger of the sales' own sum and the returns total, not both
    // together: 3000 + 1000 = 4000 beats 2500, and 15000 - 4000 leaves 11000.
    const FactsCase cases[] = {
        {"no facts", {}, {}, std::nullopt, 0, 0, 0},
        {"the sales' refunds when larger", {}, {{10000, 0, 3000}, {5000, 0, 1000}}, 2500.0, 4000, 11000, 0},
        {"the returns total when larger", {}, {{10000, 0, 3000}}, 4500.0, 4500, 5500, 0},
        {"without a returns total the sales' refunds", {}, {{10000, 0, 3000}}, std::nullopt, 3000, 7000, 0},
        {"negative refunds count as none", {}, {{10000, 0, -500}}, std::nullopt, 0, 10000, 0},
        {"only delivered orders bring revenue", {{7000, 0, true}, {9000, 0, false}, {1000, 0, true}}, {{2000, 0, 0}},
         std::nullopt, 0, 10000, 2},
        {"a fully refunded sale adds nothing", {}, {{6000, 0, 6000}}, std::nullopt, 6000, 0, 0},
    };
    for (const FactsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CoreSalesFacts facts = computeCoreSalesFacts(c.online, c.pos, c.returns);
        EXPECT_DOUBLE_EQ(facts.refundsUsed, c.refundsUsed);
        EXPECT_DOUBLE_EQ(facts.totalRevenue, c.totalRevenue);
        EXPECT_EQ(facts.deliveredOnlineCount, c.deliveredCount);
        EXPECT_EQ(facts.posSaleCount, c.pos.size());
    }
}

TEST(CoreSalesFactsTest, OnlineCostOnlyFromDeliveredOrders)
{
    // The undelivered order's 9000 and 6000 stay out of both revenue and cost. The returns total
    // is optional and left out here.
    const CoreSalesFacts facts = computeCoreSalesFacts({{7000, 4000, true}, {9000, 6000, false}}, {{3000, 1000, 0}});
    EXPECT_DOUBLE_EQ(facts.onlineRevenue, 7000);
    EXPECT_DOUBLE_EQ(facts.onlineCost, 4000);
    EXPECT_DOUBLE_EQ(facts.posCost, 1000);
}

} // namespace
