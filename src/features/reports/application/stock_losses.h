#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace norvale {

struct InventoryMovement;

// The stock a period lost: every stock-out adjustment, whatever its reason, and every recount
// that found less than the books held. Each is valued at the product's cost price now.
struct StockLosses {
    double cost = 0;
    int incidents = 0;

    friend bool operator==(const StockLosses &, const StockLosses &) = default;
};

// Whether the movement is a loss: an `adjustmentOut`, or a `recount` below 0.
bool isStockLoss(const InventoryMovement &movement);

// The losses among `movements` timed from `start` up to (not including) `endExclusive`: each
// |quantityChange| × the product's cost in `productCost` (0 for a product not there).
StockLosses stockLossesOf(const QList<InventoryMovement> &movements, const QHash<QString, double> &productCost,
                          const QDateTime &start, const QDateTime &endExclusive);

} // namespace norvale
