/*
 * Sums what stock losses cost in a period: one test decides which movements are losses, and one
 * pass values and counts those inside the window.
 */
#include "features/reports/application/stock_losses.h"

#include "features/inventory/domain/inventory_movement.h"

#include <cmath>

namespace norvale {

bool isStockLoss(const InventoryMovement &movement)
{
    return movement.type == InventoryMovementType::adjustmentOut
           || (movement.type == InventoryMovementType::recount && movement.quantityChange < 0);
}

StockLosses stockLossesOf(const QList<InventoryMovement> &movements, const QHash<QString, double> &productCost,
                          const QDateTime &start, const QDateTime &endExclusive)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp until = Timestamp::fromDateTime(endExclusive);
    StockLosses losses;
    for (const InventoryMovement &movement : movements) {
        // The end is excluded, so a movement exactly on the border of two adjoining periods counts
        // once.
        if (!isStockLoss(movement) || movement.timestamp < from || !(movement.timestamp < until))
            continue;
        // A change of -3 at a cost of 2,000 adds 6,000; an unlisted product adds 0 but is still an
        // incident.
        losses.cost += std::abs(double(movement.quantityChange)) * productCost.value(movement.productId, 0);
        ++losses.incidents;
    }
    return losses;
}

} // namespace norvale
