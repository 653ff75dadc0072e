#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace norvale {

// One point-of-sale sale as the sales figures read it, in dinars.
struct PosSaleFact {
    double total = 0;
    // The sale's cost as sold: what it cost before any of its goods came back.
    double cost = 0;
    // What has been refunded on the sale so far, whenever. Kept for the sale's own rows; a period's
    // refunds are its returns, never this.
    double refunded = 0;

    friend bool operator==(const PosSaleFact &, const PosSaleFact &) = default;
};

// One online order as the sales figures read it, in dinars.
struct OnlineOrderFact {
    double total = 0;
    // 0 for an order that is not delivered.
    double cost = 0;
    bool delivered = false;

    friend bool operator==(const OnlineOrderFact &, const OnlineOrderFact &) = default;
};

// The one definition of a period's revenue, refunds and cost of goods, in dinars: every screen
// and statement that shows them takes them from here, so two screens of one period show one
// figure. A return belongs to the period in which the goods came back: its refund and its
// returned cost come off that period, and a closed month never changes afterwards.
struct CoreSalesFacts {
    double grossPosRevenue = 0;
    // The period's returns' refunds.
    double refundsUsed = 0;
    double netPosRevenue = 0;
    // The period's sales at their cost as sold, less the cost the period's returns gave back.
    double posCogs = 0;
    // Only delivered orders: an order still on its way may yet be cancelled.
    double onlineRevenue = 0;
    double onlineCogs = 0;
    double netRevenue = 0;
    double totalCogs = 0;
    double grossProfit = 0;
    int posSaleCount = 0;
    int deliveredOnlineOrderCount = 0;
    // The cost the period's returns gave back (0 for a return that recorded none).
    double returnedCogs = 0;
    // Set by the loads when the orders or returns could be read only from this machine: sales or
    // orders of other machines may be missing.
    bool fromThisMachineOnly = false;

    friend bool operator==(const CoreSalesFacts &, const CoreSalesFacts &) = default;
};

// `returnsRefundTotal` and `returnedCogs` are the period's returns' refunds and returned cost. Both
// are required: no caller can leave them out and fall back to the refunds recorded on the sales,
// which would take a return off the month of its sale.
CoreSalesFacts computeCoreSalesFacts(const QList<OnlineOrderFact> &onlineOrders, const QList<PosSaleFact> &posSales,
                                     double returnsRefundTotal, double returnedCogs);

// What a sale's or an order's cost is resolved from.
struct CostResolutionInputs {
    // Every consumed row of the shop summed by its sale (or order) id, whatever the row's date:
    // the period is decided by the sale's date alone.
    QHash<QString, double> consumedCostBySaleId;
    // Each product's cost price in dinars (0 when it has none).
    QHash<QString, double> productCostById;
    // The cost given back by every stored return, summed by its original sale: a return lowers
    // the stored sale's cost and its consumed rows by what it gave back.
    QHash<QString, double> returnedCostBySaleId;
};

// A recorded cost below this is no recorded cost.
inline constexpr double kRecordedCostFloor = 1e-6;

// The sale's cost as sold: its recorded cost when its magnitude is at least kRecordedCostFloor,
// else its consumed rows; plus the cost its returns gave back.
double saleCostAsSold(const QString &saleId, double recordedCost, const CostResolutionInputs &inputs);

} // namespace norvale
