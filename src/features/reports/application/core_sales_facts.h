#pragma once

#include <QList>

#include <optional>

namespace norvale {

// One point-of-sale sale as the sales figures read it, in the primary currency.
struct PosSaleFact {
    double total = 0;
    double cost = 0;
    double refunded = 0;
};

// One online order as the sales figures read it, in the primary currency.
struct OnlineOrderFact {
    double total = 0;
    double cost = 0;
    bool delivered = false;
};

// The sales figures every screen that shows revenue takes from the same facts, so two screens of
// one period show one figure.
struct CoreSalesFacts {
    // The larger of the returns' refund total and the sales' own refunded amounts: a return is
    // recorded both on its sale and as a return, so adding the two would count it twice.
    double refundsUsed = 0;
    double posGrossRevenue = 0;
    double posNetRevenue = 0;
    double posCost = 0;
    // Only delivered orders: an order still on its way may yet be cancelled.
    double onlineRevenue = 0;
    double onlineCost = 0;
    double totalRevenue = 0;
    int posSaleCount = 0;
    int deliveredOnlineCount = 0;

    friend bool operator==(const CoreSalesFacts &, const CoreSalesFacts &) = default;
};

CoreSalesFacts computeCoreSalesFacts(const QList<OnlineOrderFact> &online, const QList<PosSaleFact> &pos,
                                     std::optional<double> returnsRefundTotal = std::nullopt);

} // namespace norvale
